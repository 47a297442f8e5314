#include "pack/replacement_path.h"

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
  return name + '.' + extension;
}

std::string replacementPath(const char* sourceDir, const PackEntry& entry) {
  const std::string name = replacementName(entry);
  if (name.empty()) return name;
  return std::string(sourceDir) + kPathSeparator + name;
}

}  // namespace dunmarsh
