#include "platform/code_page.h"
#include "platform/name_text.h"

namespace dunmarsh {

bool codePageToUtf8(const std::string& bytes, std::string* utf8) {
  if (utf8SpellingOf(bytes, utf8)) return true;
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  *utf8 = bytes;
  return true;
}

// File names here are bytes; in a UTF-8 system most are UTF-8 already.
std::string systemNameText(const std::string& bytes) {
  return isUtf8(bytes) ? bytes : entryNameText(bytes);
}

}  // namespace dunmarsh
