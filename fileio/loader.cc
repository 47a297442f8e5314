#include "fileio/loader.h"

#include <memory>

#include "fileio/pack_file.h"

namespace dunmarsh {
namespace {

IoResult sizeOf(DiskFile& file, uint32_t* size) {
  uint64_t bytes = 0;
  if (!file.size(&bytes)) return IoResult::kUnreadable;
  if (bytes >= static_cast<uint64_t>(kPositionLimit)) return IoResult::kTooLarge;
  *size = static_cast<uint32_t>(bytes);
  return IoResult::kDone;
}

// Reads the file's `length` bytes into `block`; true only when all arrived
// and nothing follows them: a file that changed since it was measured is
// not taken in part.
bool readWhole(DiskFile& file, uint8_t* block, size_t length) {
  size_t got = 0;
  if (!file.readAt(block, length, 0, &got) || got != length) return false;
  uint8_t beyond = 0;
  return file.readAt(&beyond, 1, length, &got) && got == 0;
}

// Measures the file `file` (null: absent) and reads it whole through that
// one handle, so that what is read is the file that was measured and the
// look-up is made once.
LoadedFile loadOpened(std::unique_ptr<DiskFile> file) {
  LoadedFile loaded;
  if (!file) return loaded;
  uint32_t length = 0;
  loaded.result = sizeOf(*file, &length);
  if (loaded.result != IoResult::kDone) return loaded;
  if (length == 0) {
    loaded.result = IoResult::kEmpty;
    return loaded;
  }
  Block block = allocateBlock(length);
  if (!block) {
    loaded.result = IoResult::kNoMemory;
    return loaded;
  }
  const bool whole = readWhole(*file, block.get(), length);
  file->close();
  if (!whole) {
    loaded.result = IoResult::kUnreadable;
    return loaded;
  }
  loaded.bytes = std::move(block);
  loaded.length = length;
  return loaded;
}

}  // namespace

IoResult queryFileSize(const char* path, uint32_t* size, Disk& disk) {
  if (!path) return IoResult::kAbsent;
  std::unique_ptr<DiskFile> file = disk.openForRead(path);
  if (!file) return IoResult::kAbsent;
  const IoResult result = sizeOf(*file, size);
  file->close();
  return result == IoResult::kUnreadable ? IoResult::kAbsent : result;
}

LoadedFile loadFile(const char* path, Disk& disk) {
  if (!path) return LoadedFile();
  return loadOpened(disk.openForRead(path));
}

LoadedFile loadFile(DiskDirectory& directory, const std::string& name) {
  return loadOpened(directory.openForRead(name));
}

}  // namespace dunmarsh
