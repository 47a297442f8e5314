// The code page that entry names are read in. An entry's name and extension
// are bytes in a double-byte code page as often as not (code page 936 above
// all), where the second byte of a character can be 0x5C, the byte of "\".
// Walking a name by characters keeps such a byte from being taken for a
// separator.
//
// On Windows the active ANSI code page is the one, as it is for the file
// functions taking narrow names. Elsewhere it is code page 936 (GBK), or the
// one the environment variable DUNMARSH_CODEPAGE names by its number: 932
// (Shift-JIS), 936, 949 (Korean), 950 (Big5), or a single-byte Windows code
// page (874, 1250 to 1258). It is read once, at the first use; a value that
// is none of these is named on standard error then, and 936 is used.
#pragma once

#include <cstddef>
#include <string>

namespace dunmarsh {

// The environment variable that chooses the code page of names where no
// ANSI code page is (not on Windows).
inline constexpr char kCodePageVariable[] = "DUNMARSH_CODEPAGE";

// Bytes of the character that begins at text[0], `length` (at least 1)
// bytes being left: 2 for a double-byte character whose second byte is
// there and makes a character with the first, else 1.
size_t characterLength(const char* text, size_t length);

// The same in code page `codePage`: on Windows any installed code page;
// elsewhere one of those DUNMARSH_CODEPAGE may name (any other reads every
// byte as a character of its own).
size_t characterLengthIn(unsigned codePage, const char* text, size_t length);

// The UTF-8 spelling of `name` (bytes in the code page names are read in),
// for a system whose file names are UTF-8: true with *utf8 set when the name
// has a byte >= 0x80 and converts whole; false when it is plain ASCII, does
// not convert, or on Windows (names go to the file functions as they are).
bool utf8SpellingOf(const std::string& name, std::string* utf8);

// True when the locale (LC_ALL, LC_CTYPE or LANG) reads text, and so shows
// file names, as UTF-8; false on Windows, whose file functions take names in
// the ANSI code page.
bool fileNamesAreUtf8();

// The characters of `name` (bytes in the code page names are read in),
// written in UTF-8 on every system, for comparing names by their
// characters: true with *utf8 set when the name converts whole (a name of
// ASCII alone is its own), false when it does not.
bool charactersOf(const std::string& name, std::string* utf8);

// The other way: the name in the code page names are read in whose UTF-8
// spelling is `utf8`, a name with a character beyond ASCII. False when the
// code page has no such name, and on Windows.
bool codePageSpellingOf(const std::string& utf8, std::string* name);

// The same from code page `codePage` (one DUNMARSH_CODEPAGE may name);
// false on Windows.
bool utf8SpellingIn(unsigned codePage, const std::string& name, std::string* utf8);

}  // namespace dunmarsh
