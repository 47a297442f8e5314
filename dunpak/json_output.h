// dunpak's JSON forms: `list --json`, `test --json` and `plan --json` each
// print one JSON document (UTF-8), holding every number the text shows.
// A name is given twice: "name", its text (the characters of the code page
// names are read in, as UTF-8; a byte that makes no character there shows
// as U+FFFD), and "name_hex", its exact bytes in lower-case hex, as in the
// CSV forms. Member names are those of the CSV headings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_check.h"

namespace dunmarsh {

// `text` (UTF-8) as a JSON string: quotes, backslashes and control
// characters escaped.
std::string jsonString(const std::string& text);

// list: {"archive", "entries": [{"index", "name", "name_hex", "offset",
// "stored_size", "unpacked_size", "packed", "gap"}...], "totals": {...}}.
std::string listingJson(const std::string& archive, const ArchiveLayout& layout);

// test of a sound archive: {"archive", "sound": true, "entries",
// "lead_bytes_dropped", "overlapping_entries", "out_of_order_entries",
// "notes": [{"index", "name", "name_hex", "note", ...}...]}, a note being
// "unsafe_name", "windows_cannot_hold" (with "why"), "duplicate_name"
// (with "first_index"), "sizes_differ" (with "unpacked_size",
// "stored_size") or "packed" (with "packed", the flag).
std::string soundTestJson(const std::string& archive, const ArchiveLayout& layout);
// test of an archive a rebuild would refuse: {"archive", "sound": false,
// "status"}; the reason is on standard error, as in the text form.
std::string refusedTestJson(const std::string& archive, int status);

// plan: what the CSV rows say, grouped.
struct PlanReplacement {
  uint32_t index = 0;
  std::string file;     // as the folder lists it
  uint32_t length = 0;  // the entry's stored size after the rebuild
  std::string why;      // a note on the entry (packed), or empty
};
struct PlanUnused {
  std::string file;
  std::string why;
};
struct PlanJson {
  std::string archive;
  std::string folder;
  std::vector<PlanReplacement> replacements;
  std::vector<PlanUnused> unused;
  uint64_t sizeBefore = 0;
  uint64_t sizeAfter = 0;
};
// {"archive", "folder", "entries", "replaced", "old_size", "new_size",
// "replace": [{"index", "name", "name_hex", "old_size", "new_size", "file",
// "file_hex", "why"}...], "unused": [{"file", "file_hex", "why"}...]}.
std::string planJson(const PlanJson& plan, const ArchiveLayout& layout);

}  // namespace dunmarsh
