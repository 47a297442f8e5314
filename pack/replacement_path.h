// Where the file that replaces an entry is looked up. The entry's name and
// extension come from the archive, so they are outside input: none may steer
// a path out of the source directory.
#pragma once

#include <string>

#include "pack/records.h"

namespace dunmarsh {

// Separator between the source directory and a file name.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// Whether a name or extension holds no separator and no drive colon. It is
// read by characters of the code page names are in (platform/code_page.h):
// a "\" that is the second byte of a double-byte character is part of that
// character. Unsafe: a "\" that is a character of its own, and a "/" or ":"
// anywhere (no double-byte code page has them as second bytes, and the
// POSIX file functions take "/" by the byte, whatever came before it).
bool isSafeNamePart(const std::string& part);

// The file that may replace `entry`: sourceDir, the separator, the name, a
// dot and the extension, the name's bytes unchanged. Empty when the name or
// extension is not safe (isSafeNamePart) or the name is "." or "..": such
// an entry is never looked up and is copied from the archive.
std::string replacementPath(const char* sourceDir, const PackEntry& entry);

}  // namespace dunmarsh
