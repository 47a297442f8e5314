// Names as UTF-8 text, for output that must be UTF-8 whatever the code page
// (dunpak's JSON). The name's exact bytes travel beside it elsewhere; the
// text is for reading, so it never fails: a character that does not convert
// becomes U+FFFD.
#pragma once

#include <string>

namespace dunmarsh {

// An entry's name (bytes in the code page names are read in,
// platform/code_page.h) as UTF-8.
std::string entryNameText(const std::string& bytes);

// A path or file name as the system gave it (a command-line argument, a
// name listed in a folder) as UTF-8: on Windows bytes of the active ANSI
// code page; elsewhere kept as it is when it is UTF-8 already, else read
// as an entry's name.
std::string systemNameText(const std::string& bytes);

// True when `text` is well-formed UTF-8 (no overlong form, no surrogate,
// nothing above U+10FFFF).
bool isUtf8(const std::string& text);

// The UTF-8 spelling of a name of characters in the names' code page,
// false when it does not convert (an ASCII name converts to itself).
// One definition for each system: name_text-posix.cc, name_text-win32.cc.
bool codePageToUtf8(const std::string& bytes, std::string* utf8);

}  // namespace dunmarsh
