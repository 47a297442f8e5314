#include "archive/replacement_path.h"

#include "platform/code_page.h"

namespace dunmarsh {

bool isSafeNamePart(const std::string& part) {
  if (part.find_first_of("/:") != std::string::npos) return false;
  const char* text = part.data();
  size_t left = part.size();
  while (left > 0) {
    const size_t length = characterLength(text, left);
    if (length == 1 && *text == '\\') return false;
    text += length;
    left -= length;
  }
  return true;
}

std::string replacementName(const PackEntry& entry) {
  const std::string name = entry.name();
  const std::string extension = entry.extension();
  if (name == "." || name == ".." || !isSafeNamePart(name) || !isSafeNamePart(extension))
    return std::string();
  // The dot between them can make "." or ".." of an empty or one-dot name
  // and extension: the directory itself or its parent, never a file in it.
  std::string formed = entry.fileName();
  if (formed.find_first_not_of('.') == std::string::npos) return std::string();
  return formed;
}

std::string replacementPath(const char* sourceDir, const PackEntry& entry) {
  const std::string name = replacementName(entry);
  if (name.empty()) return name;
  return std::string(sourceDir) + kPathSeparator + name;
}

}  // namespace dunmarsh
