#include "archive/windows_names.h"

#include <cstring>

#include "platform/code_page.h"

namespace dunmarsh {
namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isDeviceName(const std::string& fileName) {
  std::string base = fileName.substr(0, fileName.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = upper(c);
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (base == device) return true;
  }
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '0' && base[3] <= '9';
}

}  // namespace

std::string whyWindowsCannotHold(const std::string& fileName) {
  // By characters of the code page: a second byte that makes a character
  // with its lead byte is part of it, while a byte that cannot follow the
  // lead byte is a character of its own and is looked at by itself.
  for (size_t i = 0, length = 1; i < fileName.size(); i += length) {
    length = characterLength(fileName.data() + i, fileName.size() - i);
    if (length > 1) continue;
    const unsigned char c = static_cast<unsigned char>(fileName[i]);
    if (c < 0x20) return "it holds a control character";
    if (std::strchr("<>:\"|?*", c)) return std::string("it holds the character ") + char(c);
  }
  if (isDeviceName(fileName)) {
    std::string base = fileName.substr(0, fileName.find('.'));
    return base + " is a device name";
  }
  return std::string();
}

}  // namespace dunmarsh
