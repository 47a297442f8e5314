/*
 * Loads an archive's header and entry table into memory and turns the first damage found into a
 * message and an exit status. read must succeed before the other methods are used, since they work
 * on the header and table it fills. checkPieces then walks the entries in table order, taking gap
 * lengths from gapAfter and names for its messages from fileName.
 */
#include "pack/archive_table.h"

#include <new>

#include "app/exit_status.h"

namespace dunmarsh {

int ArchiveTable::read(PackFile& archive, const std::string& path, std::string* message) {
  const std::string file = "File: " + path;
  auto damaged = [&](const std::string& what) {
    *message = file + " is damaged: " + what;
    return kExitDamaged;
  };
  auto unreadable = [&]() {
    *message = file + " can't be read";
    return kExitDamaged;
  };
  if (!archive.size(&fileSize_)) return unreadable();
  if (fileSize_ < kHeaderLength) return damaged("it is shorter than its header");
  if (!archive.readHead(header_.bytes, kHeaderLength)) return unreadable();

  const uint64_t length = dunmarsh::tableLength(header_.entryCount());
  // Tested in 64 bits before the length is narrowed: a length that passes is below 2 GiB, so the
  // cast to uint32_t loses nothing.
  if (tableStart() + length >= static_cast<uint64_t>(kPositionLimit))
    return damaged("its entry table reaches 2 GiB");
  if (tableStart() + length > fileSize_) return damaged("its entry table lies outside the file");
  tableLength_ = static_cast<uint32_t>(length);
  table_.reset(new (std::nothrow) uint8_t[tableLength_]);
  if (!table_) {
    *message =
        "Not enough memory for the entry table of " + std::to_string(tableLength_) + " bytes";
    return kExitNoMemory;
  }
  uint8_t* block = table_.get();
  // readAt takes the address of a pointer, so it gets a local copy and table_ keeps ownership.
  if (archive.readAt(&block, tableStart(), tableLength_) != kTransferDone) return unreadable();
  return kExitDone;
}

int ArchiveTable::checkPieces(const std::string& path, std::string* message) const {
  auto check = [&](uint32_t index, bool gap, int64_t position, uint32_t length) {
    const char* fault = nullptr;
    if (position + length > static_cast<int64_t>(fileSize_)) {
      fault = " lies outside the file";
    } else if (position + length >= kPositionLimit) {
      fault = " reaches 2 GiB";
    }
    if (!fault) return true;
    *message = "File: " + path + " is damaged: " + (gap ? "the gap after " : "") + "entry " +
               std::to_string(index) + " (" + fileName(index) + ")" + fault;
    return false;
  };
  for (uint32_t i = 0; i < count(); ++i) {
    const PackEntry record = entry(i);
    const int64_t start = int64_t{kDataBase} + record.offset();
    // An entry without stored bytes has nothing to read, so its own range is not tested, though a
    // gap after it still is.
    if (record.storedSize() > 0 && !check(i, false, start, record.storedSize()))
      return kExitDamaged;
    const int32_t gap = gapAfter(i);
    if (gap > 0 && !check(i, true, start + record.storedSize(), static_cast<uint32_t>(gap)))
      return kExitDamaged;
  }
  return kExitDone;
}

std::string ArchiveTable::fileName(uint32_t index) const {
  const PackEntry record = entry(index);
  return record.name() + "." + record.extension();
}

int32_t ArchiveTable::gapAfter(uint32_t index) const {
  const PackEntry record = entry(index);
  const uint32_t next = index + 1 < count() ? entry(index + 1).offset() : header_.dataSize();
  // The subtraction is unsigned and the cast restores the sign. With offset 100 and 40 stored
  // bytes, a next offset of 150 gives 10, and 130 gives -10.
  return static_cast<int32_t>(next - (record.offset() + record.storedSize()));
}

}  // namespace dunmarsh
