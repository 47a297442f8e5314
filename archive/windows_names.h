// File names that Windows cannot hold. dunpak refuses them on every
// platform, so that an extracted directory copies to Windows whole and a
// name never opens a device (CON, NUL) in place of a file.
#pragma once

#include <string>

namespace dunmarsh {

// Why Windows cannot hold `fileName` ("name.ext", the bytes as stored, read
// in the code page of platform/code_page.h): empty when it can. Refused: the characters < > : " | ?
// *, control characters, and a device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, in
// any case) before the first dot, also with an extension or trailing spaces. The second byte of a
// double-byte character is never taken for a character of its own; a byte after a lead byte that
// makes no character with it always is.
std::string whyWindowsCannotHold(const std::string& fileName);

}  // namespace dunmarsh
