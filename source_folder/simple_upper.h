// The simple upper case of a character, as Windows' file systems fold names
// (each UTF-16 unit to its upper case, never one letter to two): the
// letters of the ranges that names in the code pages hold. Covered: Basic
// Latin, Latin-1, Latin Extended-A and -B, Latin Extended Additional, Greek
// and Coptic, Cyrillic and its supplement, Roman numerals, circled letters
// and the full-width forms. Any other character is its own upper case.
#pragma once

namespace dunmarsh {

char32_t simpleUpperCase(char32_t c);

}  // namespace dunmarsh
