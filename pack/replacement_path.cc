/*
 * Joins the source directory and an entry's two name parts into a path, once both parts have
 * passed a walk, character by character, for separators.
 */
#include "pack/replacement_path.h"

#include "platform/code_page.h"

namespace dunmarsh {

bool isSafeNamePart(const std::string& part) {
  if (part.find_first_of("/:") != std::string::npos) return false;
  const char* text = part.data();
  size_t left = part.size();
  while (left > 0) {
    // Must lie between 1 and `left`: 0 would loop forever, and more would wrap the unsigned
    // `left`.
    const size_t length = characterLength(text, left);
    if (length == 1 && *text == '\\') return false;
    text += length;
    left -= length;
  }
  return true;
}

std::string replacementPath(const char* sourceDir, const PackEntry& entry) {
  const std::string name = entry.name();
  const std::string extension = entry.extension();
  if (name == "." || name == ".." || !isSafeNamePart(name) || !isSafeNamePart(extension))
    return std::string();
  std::string path(sourceDir);
  path += kPathSeparator;
  path += name;
  path += '.';
  path += extension;
  return path;
}

}  // namespace dunmarsh
