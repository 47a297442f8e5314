// The one check of an archive's layout, made before anything is written: the
// header, the entry table and every entry's stored bytes and gap must lie
// inside the file and below 2 GiB. The rebuild refuses an archive that fails
// it before "pack.tmp" is touched, and `dunpak test` reports the same
// findings with the same words. Bytes after the entry table are no damage,
// but a rebuild does not keep them: checkBytesAfterTable says so.
#pragma once

#include <string>

#include "archive/archive_layout.h"
#include "archive/pack_result.h"
#include "fileio/pack_file.h"

namespace dunmarsh {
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
// (ArchiveCheck::notPackArchive), also when a backup would keep its bytes.
// The table block stays in `layout` whenever it could be read, also when a
// piece then failed the check. `packPath` is the name messages give the
// archive.
ArchiveCheck checkArchive(PackFile& archive, const char* packPath, ArchiveLayout* layout);

// For a sound archive whose rebuilt form would lose bytes after its table,
// and no backup is made to keep them: kDamaged, saying how many and that a
// backup keeps them. Else sound.
ArchiveCheck checkBytesAfterTable(const ArchiveLayout& layout, const char* packPath);

// What a rebuild with a backup says of the bytes after the table, which
// it goes on without: a note, or empty when there are none.
std::string bytesAfterTableNote(const ArchiveLayout& layout, const char* packPath);

}  // namespace dunmarsh
