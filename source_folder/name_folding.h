// How names are folded to compare them without regard to case, as Windows'
// file systems compare them: character by character, each in its simple
// upper case (source_folder/simple_upper.h says which letters that
// covers). A name read in the code page and a name read as UTF-8 fold to
// the same key when they hold the same characters.
#pragma once

#include <string>

#include "platform/name_text.h"  // isUtf8

namespace dunmarsh {

// The key of `name`, bytes in the code page names are read in: its
// characters in UTF-8, each upper-cased. A name that does not convert keeps
// its bytes with only ASCII letters upper-cased, walked by characters of
// the code page (in code page 936 "\x81\x41" and "\x81\x61" are two
// different characters, not one letter in two cases), behind a byte no
// UTF-8 text holds, so that it meets no name that converts.
std::string foldCase(const std::string& name);

// The key of a name read as UTF-8: the key foldCase gives the name in the
// code page that converts to it, whether or not the code page has one.
// Text that is not UTF-8 folds as foldCase folds a name that does not
// convert.
std::string foldUtf8Case(const std::string& spelling);

// `c` upper-cased when it is an ASCII letter: an ASCII name's key
// (foldCase) is its bytes so changed.
char upperAscii(char c);

// The name with its ASCII letters alone upper-cased, walked by characters
// of the code page: bytes that stay bytes, for measuring how many bytes
// apart two names are (source_folder/nearest_name.h).
std::string foldAsciiCase(std::string name);

// Whether `name` holds a byte beyond ASCII.
bool hasHighByte(const std::string& name);

// Windows drops the dots and spaces that end the last part of a path:
// "hero." (an entry with no extension) opens the file "hero".
std::string withoutTrailingDots(const std::string& name);

}  // namespace dunmarsh
