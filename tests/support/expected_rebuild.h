// What a rebuild of an archive must produce, computed from the bytes of the
// archive alone: a second reading of the format, which uses none of the
// tool's archive/ or rebuild/ code and measures the gaps its own way
// (positions in the file compared as 64-bit numbers, not the format's
// signed 32-bit difference), so that a test comparing the two catches a
// fault on either side. Archives to feed it are written with
// tools/archive_writer.h.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dunmarsh {

// What rebuilding `archive` with the replacement files `replacements`
// (keyed "name.ext", as looked up in the directory) must produce.
struct ExpectedRebuild {
  std::string archive;                // the whole rebuilt file
  std::vector<std::string> replaced;  // "name.ext" of each replaced entry, in table order
  std::vector<bool> entryReplaced;    // for each entry in table order: replaced or copied
};

// Empty replacement files count as absent, and entries whose name or
// extension holds '/', '\\' or ':', or whose name is "." or "..", are never
// looked up. Names are read as GBK (as on Linux, and on Windows in code page
// 936): a '\\' that is the second byte of a two-byte character is no
// separator. Returns nothing when the archive is damaged: too short for its
// header or table, or an entry's stored bytes or its gap reaching past the
// end of the file or to 2 GiB.
std::optional<ExpectedRebuild> expectedRebuild(
    const std::string& archive, const std::map<std::string, std::string>& replacements);

// Standard error without the line a successful run ends it with, "Replaced
// N of M entries; ARCHIVE is now X bytes." (ended by "\n" or, from a
// Windows console stream, "\r\n"), when it ends with one: for checks that
// are about everything else.
std::string withoutClosingLine(const std::string& errors);

}  // namespace dunmarsh
