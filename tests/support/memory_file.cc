/*
 * Implements an open file and a held folder on top of a disk kept in memory. File operations
 * report themselves to the disk through begin, which may hand back a fault to act out, and then
 * work directly on the bytes of the node that the handle shares with the disk. Opening raises
 * counters on the node and the disk; release lowers them again exactly once, whether close or the
 * destructor gets there first. An empty node pointer marks a closed handle, and calls on it fail,
 * except that closing again succeeds.
 */
#include "tests/support/memory_file.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace dunmarsh {
namespace {

// The words a Linux system gives for the failures this disk makes.
const char kDiskFull[] = "No space left on device";
const char kInjectedFailure[] = "Input/output error";

}  // namespace

// Both parameters are moved from here, so the volume is worked out from path_ and the body uses
// node_. That depends on path_ being declared before volume_.
MemoryFile::MemoryFile(MemoryDisk& disk, MemoryDisk::NodePtr node, std::string path, bool writable,
                       bool sharesDelete, bool locksRun)
    : disk_(disk),
      node_(std::move(node)),
      path_(std::move(path)),
      volume_(disk.volumeOf(MemoryDisk::normalise(path_))),
      writable_(writable),
      sharesDelete_(sharesDelete),
      locksRun_(locksRun) {
  ++node_->openCount;
  // Each opener that does not share deletion adds one, so the node counts its objectors. The flag
  // is kept because release must take back the same amounts.
  if (!sharesDelete_) ++node_->deleteDenied;
  if (locksRun_) ++node_->runLocks;
  ++disk_.openFiles_;
}

MemoryFile::~MemoryFile() { release(); }

// A read at or past the end succeeds with *got at 0. With 10 bytes stored, asking for 8 at offset
// 6 gives 4, and a short fault halves that to 2.
bool MemoryFile::readAt(void* buffer, size_t count, uint64_t offset, size_t* got) {
  *got = 0;
  std::optional<FaultEffect> fault = disk_.begin(DiskOp::kReadAt, path_);
  if (!node_ || fault == FaultEffect::kFail) return false;
  const std::string& bytes = node_->bytes;
  // The comparison guards the unsigned subtraction, which would wrap for an offset past the end.
  if (offset < bytes.size()) *got = std::min<uint64_t>(count, bytes.size() - offset);
  if (fault == FaultEffect::kShort) *got /= 2;
  if (*got > 0) std::copy_n(bytes.data() + offset, *got, static_cast<char*>(buffer));
  return true;
}

// A write that is cut short returns false but keeps the bytes that did fit, so false does not mean
// the file is unchanged.
bool MemoryFile::writeAt(const void* buffer, size_t count, uint64_t offset) {
  std::optional<FaultEffect> fault = disk_.begin(DiskOp::kWriteAt, path_);
  if (!node_ || !writable_) return false;
  if (fault == FaultEffect::kFail) {
    failure_ = kInjectedFailure;
    return false;
  }
  size_t length = disk_.writableBytes(*node_, offset, count);
  if (length < count) failure_ = kDiskFull;
  // The fault only shortens further. Of 10 bytes with room for 7, 5 are stored and the text
  // becomes the injected failure; with room for 3, those 3 are stored and the text stays disk
  // full.
  if (fault == FaultEffect::kShort && length > count / 2) {
    length = count / 2;
    failure_ = kInjectedFailure;
  }
  if (length > 0) {
    std::string& bytes = node_->bytes;
    // A write beyond the end fills the gap with zeros. A write of no bytes never gets here, so it
    // cannot lengthen the file.
    if (bytes.size() < offset + length) bytes.resize(offset + length, '\0');
    std::copy_n(static_cast<const char*>(buffer), length, &bytes[offset]);
    disk_.bytesWritten_ += length;
  }
  return length == count;
}

bool MemoryFile::size(uint64_t* bytes) {
  // Any fault fails this call, a short one included. A closed handle returns before begin, so it
  // does not report an operation.
  if (!node_ || disk_.begin(DiskOp::kSize, path_)) return false;
  *bytes = node_->bytes.size();
  return true;
}

bool MemoryFile::sync() {
  if (!node_) return false;
  if (!disk_.begin(DiskOp::kSync, path_)) return true;
  failure_ = kInjectedFailure;
  return false;
}

bool MemoryFile::identity(FileId* id) {
  if (!node_ || disk_.begin(DiskOp::kIdentity, path_)) return false;
  *id = FileId{volume_, node_->index};
  return true;
}

bool MemoryFile::attributes(FileAttributes* attributes) {
  if (!node_ || disk_.begin(DiskOp::kAttributes, path_)) return false;
  *attributes = FileAttributes();
  attributes->bits = node_->attributes;
  return true;
}

bool MemoryFile::setAttributes(const FileAttributes& attributes) {
  if (!node_ || disk_.begin(DiskOp::kSetAttributes, path_)) return false;
  node_->attributes = attributes.bits;
  return true;
}

// The fault is looked up under the new name, not under path_, which for an unnamed file is its
// directory.
bool MemoryFile::nameUnnamed(const char* path) {
  if (disk_.begin(DiskOp::kNameUnnamed, path)) return false;
  const std::string target = MemoryDisk::normalise(path);
  if (!node_ || target.empty() || disk_.find(target) || !disk_.parentIsDirectory(target))
    return false;
  const size_t slash = target.rfind('/');
  // For "a/b" the directory is "a"; a name without a slash lies in the root, written as the empty
  // string.
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash);
  if (dir != MemoryDisk::normalise(path_)) return false;
  // The name and this handle now share one node, so later writes through the handle show under the
  // name.
  disk_.names_[target] = node_;
  return true;
}

bool MemoryFile::setSize(uint64_t bytes) {
  if (!node_ || !writable_ || disk_.begin(DiskOp::kSetSize, path_)) return false;
  node_->bytes.resize(bytes, '\0');
  return true;
}

uint32_t MemoryFile::shareableBlockSize() {
  if (!node_ || disk_.begin(DiskOp::kShareableBlockSize, path_)) return 0;
  return cloningTurnedOff() ? 0 : disk_.shareableBlockSize_;
}

bool MemoryFile::cloneFrom(DiskFile& source, uint64_t fromOffset, uint64_t toOffset,
                           uint64_t length) {
  const std::optional<FaultEffect> fault = disk_.begin(DiskOp::kCloneFrom, path_);
  auto* from = dynamic_cast<MemoryFile*>(&source);
  const uint64_t block = disk_.shareableBlockSize_;
  // The block size is tested for zero before it is used as a divisor, and the cast result for null
  // before it is followed.
  if (!node_ || !writable_ || fault == FaultEffect::kFail || from == nullptr || !from->node_ ||
      &from->disk_ != &disk_ || from->volume_ != volume_ || block == 0 || fromOffset % block != 0 ||
      toOffset % block != 0 || length % block != 0 ||
      fromOffset + length > from->node_->bytes.size()) {
    return false;
  }
  // Half the blocks, then the failure, as a clone cut short by the system.
  if (fault == FaultEffect::kShort) length = length / block / 2 * block;
  // Through a copy: the source may be this very file.
  const std::string bytes = from->node_->bytes.substr(fromOffset, length);
  std::string& target = node_->bytes;
  // The target grows to hold the cloned range, with zeros in any gap before it.
  if (target.size() < toOffset + length) target.resize(toOffset + length, '\0');
  std::copy(bytes.begin(), bytes.end(), target.begin() + static_cast<std::ptrdiff_t>(toOffset));
  disk_.bytesCloned_ += length;
  // A short fault has copied its part by now and still reports failure. With blocks of 4096, a
  // length of 12288 is 3 blocks, so one block is copied.
  return !fault;
}

bool MemoryFile::close() {
  if (!node_) return true;
  bool failed = disk_.begin(DiskOp::kClose, path_).has_value();
  release();
  return !failed;
}

// Safe to repeat: the node pointer is cleared last, and the counters are touched only while it is
// set.
void MemoryFile::release() {
  if (!node_) return;
  --node_->openCount;
  if (!sharesDelete_) --node_->deleteDenied;
  if (locksRun_) --node_->runLocks;
  --disk_.openFiles_;
  node_.reset();
}

MemoryDirectory::MemoryDirectory(MemoryDisk& disk, std::string path)
    : disk_(disk), path_(std::move(path)), prefix_(path_.empty() ? "" : path_ + "/") {}

std::unique_ptr<DiskFile> MemoryDirectory::openForRead(const std::string& name, DiskResult* why,
                                                       std::string* systemText) {
  DiskResult ignoredWhy;
  std::string ignoredText;
  if (!why) why = &ignoredWhy;
  if (!systemText) systemText = &ignoredText;
  // A separator would walk on from here; so would "." and "..".
  if (name.find_first_of("/\\") != std::string::npos || name.empty() || name == "." ||
      name == "..") {
    // A refused name still counts as an operation on the disk, and its fault, if any, is dropped
    // because the call fails anyway.
    disk_.begin(DiskOp::kOpenForRead, prefix_ + name);
    *why = DiskResult::kMissing;
    systemText->clear();
    return nullptr;
  }
  return disk_.openReadable(prefix_ + name, why, systemText);
}

DiskResult MemoryDirectory::list(std::vector<FolderItem>* items) {
  return disk_.listBelow(path_, items);
}

}  // namespace dunmarsh
