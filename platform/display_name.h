// Names as a person reads them: on the console, and in the CSV files dunpak
// writes. Standard output's legacy text ("Get File:" and the like) never goes
// through here: it keeps the bytes as stored.
//
// Two kinds of name reach a reader. An entry's name is bytes in the code page
// names are read in (platform/code_page.h). A file's name, or a path, is
// bytes as the file system takes them: UTF-8 where the locale is UTF-8,
// elsewhere the code page's bytes, as the rebuild looks them up.
//
// A byte that cannot be shown as a character is written as \xNN, two
// lower-case hex digits: a control byte (below 0x20, or 0x7f), which could
// steer a terminal; and, where the text is UTF-8, a byte that begins no
// character the code page (or UTF-8, for a file's name) can convert. The
// CSV files keep control bytes, inside their quotes, and give every name's
// exact bytes in hex beside it.
#pragma once

#include <string>

namespace dunmarsh {

// An entry's name for a console line. Under a UTF-8 locale, its characters
// turned into UTF-8: the spelling dunpak extracts it under. Elsewhere the
// bytes as stored.
std::string entryNameForConsole(const std::string& bytes);

// A file's name or a path for a console line: as it is, but under a UTF-8
// locale a byte that is no part of a UTF-8 character escaped.
std::string fileNameForConsole(const std::string& bytes);

// An entry's name as UTF-8 text, whatever the locale.
std::string entryNameAsUtf8(const std::string& bytes);

// A file's name or a path as UTF-8 text, whatever the locale.
std::string fileNameAsUtf8(const std::string& bytes);

}  // namespace dunmarsh
