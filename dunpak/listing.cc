/*
 * Computes the totals of an archive's entry table and formats its rows, either as aligned text or
 * as CSV. The functions keep no state between calls: each reads the layout or the totals it is
 * given and returns a string or a struct. Headings and rows are separate calls that must agree on
 * column order, and the caller adds the line feed after each. The hex helper also serves the JSON
 * output.
 */
#include "dunpak/listing.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/display_name.h"

namespace dunmarsh {
namespace {

const char kHexDigits[] = "0123456789abcdef";

// Takes an unsigned char so that the shift cannot give a negative index; 0x4e gives "4e".
std::string hexByte(unsigned char c) { return std::string{kHexDigits[c >> 4], kHexDigits[c & 15]}; }

// Numbers right-aligned in columns; the name comes last, so that a long or
// double-byte name never shifts the columns.
std::string columns(const std::string& index, const std::string& offset, const std::string& stored,
                    const std::string& unpacked, const std::string& packed, const std::string& gap,
                    const std::string& name) {
  // The widths and spaces come to 61 characters. Widths are minimums, so a longer number pushes
  // its row wider and is not cut; the name is appended outside the buffer and may have any length.
  char text[128];
  std::snprintf(text, sizeof text, "%7s %10s %10s %10s %6s %11s  ", index.c_str(), offset.c_str(),
                stored.c_str(), unpacked.c_str(), packed.c_str(), gap.c_str());
  return text + name;
}

}  // namespace

ListingTotals totalsOf(const ArchiveLayout& layout) {
  ListingTotals totals;
  totals.entries = layout.entryCount();
  totals.dataSize = layout.header.dataSize();
  totals.tableSize = layout.tableLength;
  // Goes by the first entry in the table, even when a later one has a lower offset.
  totals.droppedLead = layout.entryCount() > 0 ? layout.entry(0).offset() : totals.dataSize;
  totals.afterTable = layout.bytesAfterTable();

  // Sorted by offset, an entry overlaps one before it exactly when it starts
  // before the furthest end so far; that entry overlaps it too.
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < layout.entryCount(); ++i) {
    // Compares direct neighbours only: offsets 0, 50, 10, 20 count one entry, the one at 10.
    if (i > 0 && layout.entry(i).offset() < layout.entry(i - 1).offset()) ++totals.outOfOrder;
    // An entry with no stored bytes cannot share any, so it stays out of the overlap search.
    if (layout.entry(i).storedSize() > 0) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&layout](uint32_t a, uint32_t b) {
    return layout.entry(a).offset() < layout.entry(b).offset();
  });
  // One flag per entry, so an entry that overlaps several others is still counted once. With byte
  // ranges 0-10, 4-6 and 8-12, ends excluded, the second and third each start before 10, and all
  // three are marked.
  std::vector<bool> overlaps(layout.entryCount(), false);
  uint64_t furthestEnd = 0;
  uint32_t furthest = 0;
  for (uint32_t i : order) {
    const PackEntry entry = layout.entry(i);
    // Added in 64 bits, since two 32-bit values could wrap around and hide an overlap.
    const uint64_t end = uint64_t{entry.offset()} + entry.storedSize();
    // An entry that starts exactly at the furthest end only touches it and is not marked. The
    // first entry never passes this test, as no offset is below 0.
    if (entry.offset() < furthestEnd) overlaps[i] = overlaps[furthest] = true;
    if (end > furthestEnd) {
      furthestEnd = end;
      furthest = i;
    }
  }
  totals.overlapping = static_cast<uint32_t>(std::count(overlaps.begin(), overlaps.end(), true));
  return totals;
}

std::string listingHeading() {
  return columns("index", "offset", "stored", "unpacked", "packed", "gap", "name");
}

std::string listingRow(const ArchiveLayout& layout, uint32_t index) {
  const PackEntry entry = layout.entry(index);
  return columns(std::to_string(index), std::to_string(entry.offset()),
                 std::to_string(entry.storedSize()), std::to_string(entry.unpackedSize()),
                 std::to_string(entry.packedFlag()), std::to_string(layout.gap(index)),
                 entryNameForConsole(layout.entry(index).fileName()));
}

// The last line has no line feed; runList adds it.
std::string totalsText(const ListingTotals& totals) {
  return "entries:              " + std::to_string(totals.entries) +
         "\ndata size:            " + std::to_string(totals.dataSize) +
         "\ntable size:           " + std::to_string(totals.tableSize) +
         "\nlead bytes (dropped): " + std::to_string(totals.droppedLead) +
         "\nbytes after table:    " + std::to_string(totals.afterTable) +
         "\noverlapping entries:  " + std::to_string(totals.overlapping) +
         "\nout-of-order entries: " + std::to_string(totals.outOfOrder);
}

std::string csvHeading() {
  return "index,name,name_hex,offset,stored_size,unpacked_size,packed,gap";
}

// The field order must match csvHeading(). Only the name is quoted, as the hex and the numbers can
// hold neither a comma nor a quote.
std::string csvRow(const ArchiveLayout& layout, uint32_t index) {
  const PackEntry entry = layout.entry(index);
  const std::string name = layout.entry(index).fileName();
  return std::to_string(index) + "," + csvQuoted(entryNameAsUtf8(name)) + "," + hexOf(name) + "," +
         std::to_string(entry.offset()) + "," + std::to_string(entry.storedSize()) + "," +
         std::to_string(entry.unpackedSize()) + "," + std::to_string(entry.packedFlag()) + "," +
         std::to_string(layout.gap(index));
}

// Commas and line breaks may stay as they are inside the quotes; only a quote is doubled, so a"b
// becomes "a""b".
std::string csvQuoted(const std::string& bytes) {
  std::string quoted = "\"";
  for (char c : bytes) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string hexOf(const std::string& bytes) {
  std::string hex;
  for (char c : bytes) hex += hexByte(static_cast<unsigned char>(c));
  return hex;
}

}  // namespace dunmarsh
