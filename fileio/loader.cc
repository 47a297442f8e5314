#include "fileio/loader.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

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

// Measures the file `file` (null: absent) through its open handle, so that
// what is read later is the file that was measured and the look-up is
// made once.
OpenedFile measureOpened(std::unique_ptr<DiskFile> file) {
  OpenedFile opened;
  if (!file) return opened;
  uint32_t length = 0;
  opened.result = sizeOf(*file, &length);
  if (opened.result == IoResult::kDone && length == 0) opened.result = IoResult::kEmpty;
  if (opened.result != IoResult::kDone) {
    file->close();
    return opened;
  }
  opened.file = std::move(file);
  opened.length = length;
  return opened;
}

// The reading itself: each read asks for up to one byte more than is left,
// so that the read that brings the last bytes also shows that nothing
// follows them.
IoResult readAll(DiskFile& file, uint32_t length, uint8_t* block, size_t room,
                 const BlockSink& take) {
  uint64_t done = 0;
  for (;;) {
    const uint64_t left = length - done;
    const size_t ask = static_cast<size_t>(std::min<uint64_t>(left + 1, room));
    size_t got = 0;
    if (!file.readAt(block, ask, done, &got) || got > left) return IoResult::kUnreadable;
    if (got < ask && got < left) return IoResult::kUnreadable;  // it shrank
    if (got > 0 && !take(block, static_cast<uint32_t>(got))) return IoResult::kWriteFailed;
    done += got;
    if (got < ask) return IoResult::kDone;  // the end, right where it was measured
  }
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

OpenedFile openFile(const char* path, Disk& disk) {
  if (!path) return OpenedFile();
  return measureOpened(disk.openForRead(path));
}

OpenedFile openFile(DiskDirectory& directory, const std::string& name) {
  DiskResult refusal = DiskResult::kDone;
  std::string reason;
  std::unique_ptr<DiskFile> file = directory.openForRead(name, &refusal, &reason);
  OpenedFile opened = measureOpened(std::move(file));
  if (opened.result == IoResult::kAbsent) {
    opened.refusal = refusal;
    opened.reason = std::move(reason);
  }
  return opened;
}

IoResult readInBlocks(OpenedFile& opened, uint8_t* block, size_t room, const BlockSink& take) {
  if (!opened.file) return IoResult::kNotOpen;
  const IoResult result = readAll(*opened.file, opened.length, block, room, take);
  opened.file->close();
  opened.file.reset();
  return result;
}

}  // namespace dunmarsh
