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
  *size = queryFileSize(path, disk);
  if (*size < 1) return false;

  // The file was closed after measuring it; it may have changed since.
  std::unique_ptr<DiskFile> file = disk.openForRead(path);
  if (!file) return false;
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

}  // namespace dunmarsh
