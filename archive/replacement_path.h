// Where the file that replaces an entry is looked up. The entry's name and
// extension come from the archive, so they are outside input: none may steer
// a path out of the source directory.
#pragma once

#include <string>
#include <string_view>

#include "archive/records.h"
#include "platform/disk.h"  // kPathSeparator

namespace dunmarsh {

// Whether a name or extension holds no separator and no drive colon. It is
// read by characters of the code page names are in (platform/code_page.h):
// a "\" that is the second byte of a double-byte character is part of that
// character. Unsafe: a "\" that is a character of its own, and a "/" or ":"
// anywhere (no double-byte code page has them as second bytes, and the
// POSIX file functions take "/" by the byte, whatever came before it).
bool isSafeNamePart(std::string_view part);

// The name of the file that may replace `entry` inside the source
// directory: the name, a dot and the extension, the name's bytes unchanged.
// Empty when the name or extension is not safe (isSafeNamePart), or the
// name or the whole formed name is dots alone ("." or "..", which name a
// directory; an empty name and the extension "." form ".."): such an entry
// is never looked up and is copied from the archive.
std::string replacementName(const PackEntry& entry);

// Whether an entry of the name `name` and the extension `extension` (each
// as its field holds it, up to a NUL) is looked up: replacementName then
// forms `name` "." `extension`, else it is empty.
bool formsFileName(std::string_view name, std::string_view extension);

// The same file as a path: sourceDir, the separator and replacementName;
// empty when that is.
std::string replacementPath(const char* sourceDir, const PackEntry& entry);

}  // namespace dunmarsh
