#include "fileio/loader.h"

#include <memory>
#include <new>

#include "fileio/pack_file.h"

namespace dunmarsh {
namespace {

int32_t sizeOf(DiskFile& file) {
  uint64_t bytes = 0;
  if (!file.size(&bytes)) return kFileUnreadable;
  if (bytes >= static_cast<uint64_t>(kPositionLimit)) return kFileTooLarge;
  return static_cast<int32_t>(bytes);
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

// Opens the file with `open`, measures it and reads it whole through that
// one handle, so that what is read is the file that was measured and the
// look-up is made once.
template <typename Open>
bool loadOpened(Open open, uint8_t** buffer, int32_t* size) {
  *size = kFileAbsent;
  std::unique_ptr<DiskFile> file;
  try {
    file = open();
  } catch (const std::bad_alloc&) {
    *size = kFileNoMemory;
    return false;
  }
  if (!file) return false;
  *size = sizeOf(*file);
  if (*size < 1) return false;

  const size_t length = static_cast<size_t>(*size);
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[length]);
  if (!block) {
    *size = kFileNoMemory;
    return false;
  }
  const bool whole = readWhole(*file, block.get(), length);
  file->close();
  if (!whole) {
    *size = kFileUnreadable;
    return false;
  }
  *buffer = block.release();
  return true;
}

}  // namespace

int32_t queryFileSize(const char* path, Disk& disk) {
  if (!path) return kFileAbsent;
  std::unique_ptr<DiskFile> file = disk.openForRead(path);
  if (!file) return kFileAbsent;
  int32_t size = sizeOf(*file);
  file->close();
  return size == kFileUnreadable ? kFileAbsent : size;
}

bool loadFile(const char* path, uint8_t** buffer, int32_t* size, Disk& disk) {
  if (*buffer) return false;
  if (!path) {
    *size = kFileAbsent;
    return false;
  }
  return loadOpened([&] { return disk.openForRead(path); }, buffer, size);
}

bool loadFile(DiskDirectory& directory, const std::string& name, uint8_t** buffer, int32_t* size) {
  if (*buffer) return false;
  return loadOpened([&] { return directory.openForRead(name); }, buffer, size);
}

}  // namespace dunmarsh
