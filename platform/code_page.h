// The code page that entry names are read in. An entry's name and extension
// are bytes in a double-byte code page as often as not (code page 936 above
// all), where the second byte of a character can be 0x5C, the byte of "\".
// Walking a name by characters keeps such a byte from being taken for a
// separator.
#pragma once

#include <cstddef>

namespace dunmarsh {

// Bytes of the character that begins at text[0], `length` (at least 1)
// bytes being left: 2 for a double-byte character whose second byte is
// there and makes a character with the first, else 1. On Windows the active
// ANSI code page decides, as it does for the file functions taking narrow
// names; elsewhere names are read as GBK (a byte 0x81 to 0xFE begins a
// two-byte character whose second byte is 0x40 to 0x7E or 0x80 to 0xFE).
size_t characterLength(const char* text, size_t length);

#ifdef _WIN32
// The same in code page `codePage`, for any installed code page.
size_t characterLengthIn(unsigned codePage, const char* text, size_t length);
#endif

}  // namespace dunmarsh
