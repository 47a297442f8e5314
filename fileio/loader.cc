#include "fileio/loader.h"

#include <memory>

#include "fileio/pack_file.h"

namespace dunmarsh {
namespace {

int32_t sizeOf(DiskFile& file) {
  uint64_t bytes = 0;
  if (!file.size(&bytes)) return kFileAbsent;
  if (bytes >= static_cast<uint64_t>(kPositionLimit)) return kFileTooLarge;
  return static_cast<int32_t>(bytes);
}

// Measures the file and reads it through the one handle, so that what is
// read is the file that was measured, and the look-up is made once.
bool loadOpened(std::unique_ptr<DiskFile> file, uint8_t** buffer, int32_t* size) {
  *size = file ? sizeOf(*file) : kFileAbsent;
  if (*size < 1) return false;
  const size_t length = static_cast<size_t>(*size);
  // Should this throw std::bad_alloc, unwinding closes the file.
  std::unique_ptr<uint8_t[]> block(new uint8_t[length]);
  size_t got = 0;
  bool whole = file->readAt(block.get(), length, 0, &got) && got == length;
  file->close();
  // A half-read file never replaces an entry.
  if (!whole) return false;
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
  return size;
}

bool loadFile(const char* path, uint8_t** buffer, int32_t* size, Disk& disk) {
  if (*buffer) return false;
  if (!path) {
    *size = kFileAbsent;
    return false;
  }
  return loadOpened(disk.openForRead(path), buffer, size);
}

bool loadFile(DiskDirectory& directory, const std::string& name, uint8_t** buffer, int32_t* size) {
  if (*buffer) return false;
  return loadOpened(directory.openForRead(name), buffer, size);
}

}  // namespace dunmarsh
