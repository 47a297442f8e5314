#include "archive/replacement_path.h"

#include "platform/code_page.h"

namespace dunmarsh {

bool isSafeNamePart(const std::string& part) {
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

std::string replacementName(const PackEntry& entry) {
  std::string formed = entry.name();
  const std::string extension = entry.extension();
  if (formed == "." || formed == ".." || !isSafeNamePart(formed) || !isSafeNamePart(extension))
    return std::string();
  // The dot between them can make "." or ".." of an empty or one-dot name
  // and extension: the directory itself or its parent, never a file in it.
  formed += '.';
  formed += extension;
  if (formed.find_first_not_of('.') == std::string::npos) return std::string();
  return formed;
}

std::string replacementPath(const char* sourceDir, const PackEntry& entry) {
  const std::string name = replacementName(entry);
  if (name.empty()) return name;
  return std::string(sourceDir) + kPathSeparator + name;
}

}  // namespace dunmarsh
