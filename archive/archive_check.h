// The one check of an archive's layout, made before anything is written: the
// header, the entry table and every entry's stored bytes and gap must lie
// inside the file and below 2 GiB. The rebuild refuses an archive that fails
// it before "pack.tmp" is touched, and `dunpak test` reports the same
// findings with the same words. Bytes after the entry table are no damage,
// but a rebuild does not keep them: checkBytesAfterTable says so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/pack_result.h"
#include "archive/records.h"
#include "fileio/pack_file.h"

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

struct ArchiveCheck {
  PackResult verdict = PackResult::kDone;
  // What is wrong, as a message says it, without a closing full stop:
  // "File: game.pak is damaged: entry 1 (b.txt) lies outside the file".
  std::string problem;
  // The file cannot be a pack archive the game could load (its verdict is
  // kDamaged): shorter than a header, a table that cannot lie where the
  // header puts it, most entries outside the file, or no entries and
  // bytes after the table. The problem then reads "game.pak is not a pack
  // archive (REASON): check that you gave the right file".
  bool notPackArchive = false;

  bool sound() const { return verdict == PackResult::kDone; }
};

// Reads the header and table of `archive` (open) into `layout` and checks
// every piece; first of all, whether the file can be a pack archive at all
// (ArchiveCheck::notPackArchive), also when a backup would keep its bytes. The table block stays in
// `layout` whenever it could be read, also when a piece then failed the check. `packPath` is the
// name messages give the archive.
ArchiveCheck checkArchive(PackFile& archive, const char* packPath, ArchiveLayout* layout);

// For a sound archive whose rebuilt form would lose bytes after its table,
// and no backup is made to keep them: kDamaged, saying how many and that a
// backup keeps them. Else sound.
ArchiveCheck checkBytesAfterTable(const ArchiveLayout& layout, const char* packPath);

// What a rebuild with a backup says of the bytes after the table, which
// it goes on without: a note, or empty when there are none.
std::string bytesAfterTableNote(const ArchiveLayout& layout, const char* packPath);

}  // namespace dunmarsh
