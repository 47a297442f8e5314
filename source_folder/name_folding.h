// How names are folded to compare them without regard to the case of ASCII
// letters: by characters of the code page, or by UTF-8 characters.
#pragma once

#include <string>

namespace dunmarsh {

// The name with its ASCII letters in lower case. The second byte of a
// double-byte character is part of that character, never a letter: in
// code page 936 "\x81\x41" and "\x81\x61" are two different characters.
std::string foldCase(const std::string& name);

// A UTF-8 spelling with its ASCII letters in lower case. In UTF-8 every
// byte of a character beyond ASCII is 0x80 or more, so a byte below 0x80 is
// always a character of its own: no walk by the code page's characters,
// which could pair the last byte of one with a letter after it.
std::string foldUtf8Case(const std::string& spelling);

}  // namespace dunmarsh
