#include "fileio/pack_file.h"

#include <algorithm>
#include <cstring>

namespace dunmarsh {
namespace {

// Transfers shorter than this go through the object's buffers. Longer ones
// cost little per byte in system calls, and copying them would cost more.
constexpr uint32_t kSmallTransfer = 16 * 1024;
// Room for held writes: the file sees one write per megabyte of small ones.
// The buffer starts smaller and doubles each time a run of writes fills it,
// so that a file that sees few small writes never pays for the largest.
constexpr size_t kWriteBehindFirst = 64 * 1024;
constexpr size_t kWriteBehind = 1024 * 1024;
// A refill of the read-ahead window starts small, so that a lone small
// read among large ones costs little, and doubles while small reads keep
// following one another, up to the largest.
constexpr size_t kReadAheadFirst = 16 * 1024;
constexpr size_t kReadAheadMost = 256 * 1024;

}  // namespace

bool PackFile::open(const char* name, Mode mode, DiskResult* why, std::string* systemText) {
  if (!name) return false;
  close();
  fileName_ = name;
  switch (mode) {
    case Mode::kUpdate:
      fileStream_ = disk_.openForUpdate(name, why);
      break;
    case Mode::kCreate:
      fileStream_ = disk_.openForCreate(name, why, systemText);
      break;
    case Mode::kRead:
      fileStream_ = disk_.openForRead(name);
      break;
  }
  open_ = fileStream_ != nullptr;
  return open_;
}

bool PackFile::openForUpdate(const char* name, DiskResult* why) {
  return open(name, Mode::kUpdate, why, nullptr);
}

bool PackFile::openForCreate(const char* name, DiskResult* why, std::string* systemText) {
  return open(name, Mode::kCreate, why, systemText);
}

bool PackFile::openForRead(const char* name) { return open(name, Mode::kRead, nullptr, nullptr); }

bool PackFile::createCopyOf(const char* from, const char* name, DiskResult* why) {
  if (!from || !name) return false;
  close();
  fileName_ = name;
  fileStream_ = disk_.createCopy(from, name, why);
  open_ = fileStream_ != nullptr;
  return open_;
}

bool PackFile::inRange(int64_t offset, uint32_t count) const {
  return offset >= 0 && offset + int64_t{count} < kPositionLimit;
}

IoResult PackFile::readHead(uint8_t* buffer, uint32_t count) {
  if (!buffer || count == 0) return IoResult::kBadArguments;
  if (!open_) return IoResult::kNotOpen;
  if (!inRange(0, count) || !writePending()) return IoResult::kReadFailed;
  size_t got = 0;
  if (!fileStream_->readAt(buffer, count, 0, &got) || got != count) return IoResult::kReadFailed;
  return IoResult::kDone;
}

IoResult PackFile::readAt(uint8_t** buffer, int64_t offset, uint32_t count) {
  if (!buffer || !*buffer || count == 0) return IoResult::kBadArguments;
  if (!open_) return IoResult::kNotOpen;
  if (!inRange(offset, count) || !writePending()) return IoResult::kReadFailed;
  if (count < kSmallTransfer) return readThroughWindow(*buffer, offset, count);
  readAhead_ = 0;  // small reads that come after this one start afresh
  size_t got = 0;
  if (!fileStream_->readAt(*buffer, count, static_cast<uint64_t>(offset), &got) || got != count)
    return IoResult::kReadFailed;
  return IoResult::kDone;
}

IoResult PackFile::readThroughWindow(uint8_t* buffer, int64_t offset, uint32_t count) {
  const int64_t windowEnd = windowStart_ + static_cast<int64_t>(windowLength_);
  if (offset < windowStart_ || offset + count > windowEnd) {
    const bool sequential = windowLength_ > 0 && offset >= windowStart_ && offset <= windowEnd;
    readAhead_ =
        sequential && readAhead_ > 0 ? std::min(readAhead_ * 2, kReadAheadMost) : kReadAheadFirst;
    const size_t wanted =
        static_cast<size_t>(std::min<int64_t>(int64_t(readAhead_), kPositionLimit - offset));
    if (windowCapacity_ < readAhead_) {
      windowLength_ = 0;
      window_.reset();  // the old window goes first: less memory at once
      windowCapacity_ = 0;
      window_.reset(new uint8_t[readAhead_]);
      windowCapacity_ = readAhead_;
    }
    windowLength_ = 0;
    size_t got = 0;
    if (!fileStream_->readAt(window_.get(), wanted, static_cast<uint64_t>(offset), &got))
      return IoResult::kReadFailed;
    windowStart_ = offset;
    windowLength_ = got;
    if (got < count) return IoResult::kReadFailed;  // the file ends before count bytes
  }
  std::memcpy(buffer, window_.get() + (offset - windowStart_), count);
  return IoResult::kDone;
}

IoResult PackFile::writeAt(const uint8_t* buffer, int64_t offset, uint32_t count) {
  if (!open_) return IoResult::kNotOpen;
  if (count == 0 || !buffer) return IoResult::kBadArguments;
  if (!inRange(offset, count) || writeLost_) return IoResult::kWriteFailed;
  // What was read ahead of this stretch is stale now.
  if (offset < windowStart_ + static_cast<int64_t>(windowLength_) &&
      windowStart_ < offset + int64_t{count})
    windowLength_ = 0;
  if (count < kSmallTransfer)
    return holdWrite(buffer, offset, count) ? IoResult::kDone : IoResult::kWriteFailed;
  if (!writePending()) return IoResult::kWriteFailed;
  if (!fileStream_->writeAt(buffer, count, static_cast<uint64_t>(offset)))
    return IoResult::kWriteFailed;
  return IoResult::kDone;
}

// Keeps a small write with those held before it when it continues them and
// there is room; otherwise writes those out first and starts afresh.
bool PackFile::holdWrite(const uint8_t* buffer, int64_t offset, uint32_t count) {
  const bool follows =
      pendingLength_ > 0 && offset == pendingStart_ + static_cast<int64_t>(pendingLength_);
  if (!follows || count > pendingCapacity_ - pendingLength_) {
    if (!writePending()) return false;
    if (!pending_ || (follows && pendingCapacity_ < kWriteBehind)) {
      const size_t capacity =
          pending_ ? std::min(pendingCapacity_ * 2, kWriteBehind) : kWriteBehindFirst;
      // Should the larger block not be had, the held writes are out and the
      // object is as it was.
      pending_.reset(new uint8_t[capacity]);
      pendingCapacity_ = capacity;
    }
    pendingStart_ = offset;
  }
  std::memcpy(pending_.get() + pendingLength_, buffer, count);
  pendingLength_ += count;
  return true;
}

// False when held writes were there and could not be written.
bool PackFile::writePending() {
  if (pendingLength_ == 0) return true;
  const size_t length = pendingLength_;
  pendingLength_ = 0;
  if (fileStream_->writeAt(pending_.get(), length, static_cast<uint64_t>(pendingStart_)))
    return true;
  writeLost_ = true;
  return false;
}

bool PackFile::flush() { return open_ && writePending() && !writeLost_; }

void PackFile::forgetBuffers() {
  pending_.reset();
  pendingCapacity_ = 0;
  pendingLength_ = 0;
  writeLost_ = false;
  window_.reset();
  windowCapacity_ = 0;
  windowLength_ = 0;
  readAhead_ = 0;
}

bool PackFile::close() {
  bool ok = true;
  if (fileStream_) {
    if (open_) ok = flush();
    ok = fileStream_->close() && ok;
    fileStream_.reset();
  }
  forgetBuffers();
  fileName_.clear();
  open_ = false;
  return ok;
}

bool PackFile::size(uint64_t* bytes) { return open_ && writePending() && fileStream_->size(bytes); }

bool PackFile::identity(FileId* id) { return open_ && fileStream_->identity(id); }

bool PackFile::attributes(FileAttributes* attributes) {
  return open_ && fileStream_->attributes(attributes);
}

bool PackFile::setAttributes(const FileAttributes& attributes) {
  return open_ && fileStream_->setAttributes(attributes);
}

bool PackFile::sync() { return flush() && fileStream_->sync(); }

uint32_t PackFile::shareableBlockSize() { return open_ ? fileStream_->shareableBlockSize() : 0; }

bool PackFile::cloneFrom(PackFile& source, int64_t fromOffset, int64_t toOffset, int64_t length) {
  if (!source.open_ || !flush()) return false;
  windowLength_ = 0;  // what it read ahead may be cloned over
  if (fileStream_->cloneFrom(*source.fileStream_, static_cast<uint64_t>(fromOffset),
                             static_cast<uint64_t>(toOffset), static_cast<uint64_t>(length)))
    return true;
  fileStream_->setSize(static_cast<uint64_t>(toOffset));
  return false;
}

}  // namespace dunmarsh
