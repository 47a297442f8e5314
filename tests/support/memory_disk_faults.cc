// The memory disk's log and faults: each operation numbered and logged,
// the one a fault selects failed or cut short, and the quota that makes
// writes fail as on a full disk.
#include <algorithm>
#include <optional>
#include <string>

#include "tests/support/memory_disk.h"

namespace dunmarsh {

const char* diskOpName(DiskOp op) {
  switch (op) {
    case DiskOp::kOpenForUpdate:
      return "openForUpdate";
    case DiskOp::kOpenForCreate:
      return "openForCreate";
    case DiskOp::kOpenForRead:
      return "openForRead";
    case DiskOp::kOpenDirectory:
      return "openDirectory";
    case DiskOp::kList:
      return "list";
    case DiskOp::kIdentityOf:
      return "identityOf";
    case DiskOp::kNameIdentityOf:
      return "nameIdentityOf";
    case DiskOp::kRemoveFile:
      return "removeFile";
    case DiskOp::kRenameNoReplace:
      return "renameNoReplace";
    case DiskOp::kReplaceFile:
      return "replaceFile";
    case DiskOp::kLinkFile:
      return "linkFile";
    case DiskOp::kCreateCopy:
      return "createCopy";
    case DiskOp::kSyncDirectoryOf:
      return "syncDirectoryOf";
    case DiskOp::kDirectoryExists:
      return "directoryExists";
    case DiskOp::kCreateDirectory:
      return "createDirectory";
    case DiskOp::kCreateNew:
      return "createNew";
    case DiskOp::kCreateUnnamed:
      return "createUnnamed";
    case DiskOp::kNameUnnamed:
      return "nameUnnamed";
    case DiskOp::kReadAt:
      return "readAt";
    case DiskOp::kWriteAt:
      return "writeAt";
    case DiskOp::kSize:
      return "size";
    case DiskOp::kSync:
      return "sync";
    case DiskOp::kIdentity:
      return "identity";
    case DiskOp::kAttributes:
      return "attributes";
    case DiskOp::kSetAttributes:
      return "setAttributes";
    case DiskOp::kClose:
      return "close";
    case DiskOp::kSetSize:
      return "setSize";
    case DiskOp::kShareableBlockSize:
      return "shareableBlockSize";
    case DiskOp::kCloneFrom:
      return "cloneFrom";
  }
  return "?";
}

// Every operation passes through here before it takes effect. An empty result lets it go on; a
// returned effect is what the caller must act out.
std::optional<FaultEffect> MemoryDisk::begin(DiskOp op, const std::string& path,
                                             const std::string& otherPath) {
  DiskOpRecord record;
  // Numbers start at 1, so a fault number of 0 can mean that no fault is set.
  record.number = log_.size() + 1;
  record.op = op;
  record.path = normalise(path);
  if (!otherPath.empty()) record.otherPath = normalise(otherPath);
  // Counted even while no fault is set, so a fault within one kind counts from the disk's first
  // operation of that kind.
  const uint64_t ofKind = ++countOf_[op];
  if (fault_.number != 0) {
    if (fault_.onlyOf) {
      // With a fault on the second writeAt, the run open, read, write, read, write is hit at
      // record number 5, where ofKind is 2.
      record.faulted = *fault_.onlyOf == op && fault_.number == ofKind;
    } else {
      record.faulted = fault_.number == record.number;
    }
  }
  // The log keeps a copy, so the faulted mark has to be settled before this.
  log_.push_back(record);
  if (!record.faulted) return std::nullopt;
  // Only operations that move bytes can be cut short; for the others even kShort becomes a plain
  // failure.
  const bool transfer = op == DiskOp::kReadAt || op == DiskOp::kWriteAt || op == DiskOp::kCloneFrom;
  return transfer ? fault_.effect : FaultEffect::kFail;
}

std::optional<DiskOpRecord> MemoryDisk::faultedOperation() const {
  for (const DiskOpRecord& record : log_) {
    if (record.faulted) return record;
  }
  return std::nullopt;
}

// With a quota of 10, 8 bytes stored and 3 of them in this file, room is 2 and the limit 5: a
// write of 4 bytes at offset 3 gets 2.
size_t MemoryDisk::writableBytes(const Node& node, uint64_t offset, size_t wanted) const {
  if (!quota_) return wanted;
  const uint64_t stored = bytesStored();
  // Test set-up ignores the quota, so more may be stored than it allows; the comparison keeps the
  // unsigned subtraction from wrapping.
  const uint64_t room = stored < *quota_ ? *quota_ - stored : 0;
  // Overwriting costs nothing; only growth past the file's end takes room.
  const uint64_t limit = node.bytes.size() + room;
  // Also guards the subtraction below, which would wrap for an offset beyond the limit.
  if (offset >= limit) return 0;
  return static_cast<size_t>(std::min<uint64_t>(wanted, limit - offset));
}

}  // namespace dunmarsh
