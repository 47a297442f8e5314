/*
 * Looks for a reason why Windows would refuse a file name in code page 936, and returns it as a
 * phrase, or an empty string when it finds none. Characters are checked first, then the part
 * before the first dot against the device names.
 */
#include "pack/windows_names.h"

#include <cstring>

namespace dunmarsh {
namespace {

// Lead bytes of a double-byte character in code page 936.
bool isLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xfe; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isDeviceName(const std::string& fileName) {
  // The extension doesn't matter: "nul .txt" is cut to "nul ", trimmed to "nul" and matches NUL.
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
  for (size_t i = 0; i < fileName.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(fileName[i]);
    // A second byte can be 0x7C, the code of '|', so 0x81 0x7C must be skipped whole.
    if (isLeadByte(c) && i + 1 < fileName.size()) {
      ++i;  // the second byte belongs to this character
      continue;
    }
    // This also catches a zero byte, which strchr would match as its terminator.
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
