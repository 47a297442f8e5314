// An archive's header and entry table, read whole from an open archive, for
// the tools that read an archive without rebuilding it (dunpak).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fileio/pack_file.h"
#include "pack/records.h"

namespace dunmarsh {

class ArchiveTable {
 public:
  // Reads the header and the table of `archive`, opened under `path`.
  // Returns kExitDone, or kExitDamaged / kExitNoMemory with the rebuild's
  // message for the same fault in *message.
  int read(PackFile& archive, const std::string& path, std::string* message);

  // Every entry's stored bytes and every positive gap must lie inside the
  // file and below 2 GiB, as a rebuild that replaces nothing reads them.
  // Returns kExitDone, or kExitDamaged with the rebuild's message.
  int checkPieces(const std::string& path, std::string* message) const;

  const PackHeader& header() const { return header_; }
  uint32_t count() const { return header_.entryCount(); }
  uint64_t fileSize() const { return fileSize_; }
  uint32_t tableLength() const { return tableLength_; }
  int64_t tableStart() const { return int64_t{kDataBase} + header_.dataSize(); }

  // Record `index`; the table is only read through it.
  PackEntry entry(uint32_t index) const {
    return PackEntry(table_.get() + uint64_t{index} * kEntryLength);
  }
  // "name.ext" of entry `index`, its bytes as stored.
  std::string fileName(uint32_t index) const;
  // The bytes from the end of entry `index`'s stored bytes to the next
  // entry's start (the end of the data area for the last one), as the
  // rebuild computes it: negative when the next entry starts earlier.
  int32_t gapAfter(uint32_t index) const;

 private:
  PackHeader header_;
  std::unique_ptr<uint8_t[]> table_;
  uint32_t tableLength_ = 0;
  uint64_t fileSize_ = 0;
};

}  // namespace dunmarsh
