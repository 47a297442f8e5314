// An archive's layout as read: its header and its entry table, and what
// follows from them (where each piece lies, the gaps, the size a rebuild
// writes). archive/archive_check.h reads and checks it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/records.h"

namespace dunmarsh {

// An archive's header and entry table as read.
struct ArchiveLayout {
  uint64_t fileSize = 0;
  PackHeader header;
  std::unique_ptr<uint8_t[]> table;
  uint32_t tableLength = 0;  // entryCount * 48 + 2

  uint32_t entryCount() const { return header.entryCount(); }
  // Record `index` inside the table block; changes go to the block.
  PackEntry entry(uint32_t index) const {
    return PackEntry(table.get() + uint64_t{index} * kEntryLength);
  }
  // Where the piece after entry `index` starts, relative to the data area:
  // the next entry's offset, or the end of the data area after the last.
  uint32_t nextStart(uint32_t index) const;
  // The gap after entry `index` (archive/gap.h), from the offsets as read.
  int32_t gap(uint32_t index) const;
  // Bytes of the file after the end of the entry table, once the table is
  // read: a rebuilt archive ends with its table, so it does not keep them.
  uint64_t bytesAfterTable() const {
    return fileSize - (uint64_t{kDataBase} + header.dataSize() + tableLength);
  }
  // Length of the archive a rebuild writes from this layout when entry i
  // then holds storedSizes[i] bytes (its stored size, or its replacement's
  // length): the header, then in table order each entry's bytes and the
  // gap after it when positive (archive/gap.h, measured from the table as
  // read), then the table. Lead bytes before the first entry and bytes
  // after the table are not written; overlapping entries are written once
  // each.
  uint64_t rebuiltSize(const std::vector<uint32_t>& storedSizes) const;
  // "entry 3 (name.ext)", or with `afterEntry` "the gap after entry 3
  // (name.ext)": how messages name a piece.
  std::string pieceLabel(uint32_t index, bool afterEntry) const;
};

}  // namespace dunmarsh
