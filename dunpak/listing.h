// What `dunpak list` prints: one row per entry in table order, then totals;
// or the same rows as CSV for scripts.
#pragma once

#include <cstdint>
#include <string>

#include "archive/archive_layout.h"

namespace dunmarsh {

struct ListingTotals {
  uint32_t entries = 0;
  uint32_t dataSize = 0;
  uint32_t tableSize = 0;  // records and trailer
  // Bytes of the data area before entry 0's offset (all of the data area
  // when there is no entry): a rebuild does not keep them.
  uint32_t droppedLead = 0;
  // Bytes of the file after the entry table: a rebuild does not keep them.
  uint64_t afterTable = 0;
  // Entries whose stored bytes share at least one byte with another's.
  uint32_t overlapping = 0;
  // Entries whose offset is lower than the entry's before them in the table.
  uint32_t outOfOrder = 0;
};

ListingTotals totalsOf(const ArchiveLayout& layout);

// The text listing: a heading, one row per entry, the totals.
std::string listingHeading();
std::string listingRow(const ArchiveLayout& layout, uint32_t index);
std::string totalsText(const ListingTotals& totals);

// The CSV listing (RFC 4180, one line per row):
//   index,name,name_hex,offset,stored_size,unpacked_size,packed,gap
// `name` is "name.ext" as UTF-8 text whatever the locale (a byte the code
// page does not convert as \xNN: platform/display_name.h), always in double
// quotes, a quote doubled; `name_hex` the bytes as stored in lower-case hex;
// the numbers in decimal, `gap` signed.
std::string csvHeading();
std::string csvRow(const ArchiveLayout& layout, uint32_t index);

// The CSV forms of a name, shared by every CSV dunpak writes: the text in
// double quotes, a quote doubled; and the stored bytes in lower-case hex.
std::string csvQuoted(const std::string& bytes);
std::string hexOf(const std::string& bytes);

}  // namespace dunmarsh
