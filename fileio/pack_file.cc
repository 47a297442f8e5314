#include "fileio/pack_file.h"

namespace dunmarsh {

bool PackFile::open(const char* name, bool create) {
  if (!name) return false;
  close();
  fileName_ = name;
  fileStream_ = create ? disk_.openForCreate(name) : disk_.openForUpdate(name);
  open_ = fileStream_ != nullptr;
  return open_;
}

bool PackFile::openForUpdate(const char* name) { return open(name, false); }

bool PackFile::openForCreate(const char* name) { return open(name, true); }

bool PackFile::inRange(int64_t offset, uint32_t count) const {
  return offset >= 0 && offset + int64_t{count} < kPositionLimit;
}

bool PackFile::readHead(uint8_t* buffer, uint32_t count) {
  if (!buffer || count == 0 || !open_) return false;
  if (!inRange(0, count)) return false;
  size_t got = 0;
  return fileStream_->readAt(buffer, count, 0, &got) && got == count;
}

int32_t PackFile::readAt(uint8_t** buffer, int64_t offset, uint32_t count) {
  if (!buffer || !*buffer || count == 0) return kBadArguments;
  if (!open_) return kNotOpen;
  if (!inRange(offset, count)) return kReadFailed;
  size_t got = 0;
  if (!fileStream_->readAt(*buffer, count, static_cast<uint64_t>(offset), &got) || got != count)
    return kReadFailed;
  return kTransferDone;
}

int32_t PackFile::writeAt(const uint8_t* buffer, int64_t offset, uint32_t count) {
  if (!open_) return kNotOpen;
  if (count == 0 || !buffer) return kBadArguments;
  if (!inRange(offset, count)) return kWriteFailed;
  if (!fileStream_->writeAt(buffer, count, static_cast<uint64_t>(offset))) return kWriteFailed;
  return kTransferDone;
}

bool PackFile::close() {
  bool ok = true;
  if (fileStream_) {
    ok = fileStream_->close();
    fileStream_.reset();
  }
  fileName_.clear();
  open_ = false;
  return ok;
}

bool PackFile::size(uint64_t* bytes) { return open_ && fileStream_->size(bytes); }

bool PackFile::identity(FileId* id) { return open_ && fileStream_->identity(id); }

bool PackFile::sync() { return open_ && fileStream_->sync(); }

}  // namespace dunmarsh
