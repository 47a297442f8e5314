#include "archive/replacement_path.h"

#include "platform/code_page.h"

namespace dunmarsh {

bool isSafeNamePart(std::string_view part) {
  const char* text = part.data();
  size_t left = part.size();
  while (left > 0) {
    // A byte below 0x80 is a character of its own in every code page; only
    // a higher one needs the code page to say how long its character is.
    // A slash or colon is refused wherever it stands, a backslash only as
    // a character of its own: in a double-byte code page it can be the
    // second byte of another.
    const size_t length =
        static_cast<unsigned char>(*text) < 0x80 ? 1 : characterLength(text, left);
    if (length == 1 && (*text == '\\' || *text == '/' || *text == ':')) return false;
    for (size_t k = 1; k < length; ++k)
      if (text[k] == '/' || text[k] == ':') return false;
    text += length;
    left -= length;
  }
  return true;
}

bool formsFileName(std::string_view name, std::string_view extension) {
  if (name == "." || name == ".." || !isSafeNamePart(name) || !isSafeNamePart(extension))
    return false;
  // The dot between them can make "." or ".." of an empty or one-dot name
  // and extension: the directory itself or its parent, never a file in it.
  constexpr auto npos = std::string_view::npos;
  return name.find_first_not_of('.') != npos || extension.find_first_not_of('.') != npos;
}

std::string replacementName(const PackEntry& entry) {
  const std::string_view name = entry.nameView();
  const std::string_view extension = entry.extensionView();
  if (!formsFileName(name, extension)) return std::string();
  std::string formed;
  formed.reserve(name.size() + 1 + extension.size());
  formed.append(name).append(1, '.').append(extension);
  return formed;
}

std::string replacementPath(const char* sourceDir, const PackEntry& entry) {
  const std::string name = replacementName(entry);
  if (name.empty()) return name;
  return std::string(sourceDir) + kPathSeparator + name;
}

}  // namespace dunmarsh
