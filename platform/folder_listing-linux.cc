// A folder's names straight from the kernel, getdents64() into a large
// buffer: a folder of many thousand files costs a handful of system calls.
// The entry's type comes with its name on most file systems; a symbolic
// link, or a file system that leaves the type out, costs one fstatat().
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "platform/folder_listing.h"

namespace dunmarsh {
namespace {

constexpr size_t kListingBuffer = 256 << 10;

// The record getdents64() fills, as the kernel lays it out.
struct KernelDirent {
  uint64_t inode;
  int64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

FolderItem::Kind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FolderItem::Kind::kFile;
  return S_ISDIR(mode) ? FolderItem::Kind::kFolder : FolderItem::Kind::kOther;
}

// A link is followed to what it names; one that leads nowhere is kOther.
FolderItem::Kind kindOf(int folderFd, const char* name, unsigned char type) {
  switch (type) {
    case DT_REG:
      return FolderItem::Kind::kFile;
    case DT_DIR:
      return FolderItem::Kind::kFolder;
    case DT_LNK:
    case DT_UNKNOWN: {
      struct stat st;
      if (::fstatat(folderFd, name, &st, 0) != 0) return FolderItem::Kind::kOther;
      return kindOfMode(st.st_mode);
    }
    default:
      return FolderItem::Kind::kOther;
  }
}

}  // namespace

// Room for every item of the folder, where its size tells: no record of a
// folder's name takes less than 12 bytes on the usual file systems (ext4's
// is 8 and the name rounded up to 4; others count more), so its size in
// bytes over 12 is more than it holds. Room reserved and never filled costs
// address space only, where growing by doubling would copy every item
// and hold the old room beside the new one while it does. A size that
// tells less only leaves the vector to grow.
void reserveForFolder(int folderFd, std::vector<FolderItem>* items) {
  constexpr off_t kSmallestRecord = 12;
  constexpr size_t kMostReserved = size_t{1} << 20;
  struct stat st;
  if (::fstat(folderFd, &st) != 0 || st.st_size <= 0) return;
  const size_t bound = static_cast<size_t>(st.st_size / kSmallestRecord);
  try {
    items->reserve(bound < kMostReserved ? bound : kMostReserved);
  } catch (const std::bad_alloc&) {
    // Under a limit on address space: grown as it goes instead.
  }
}

DiskResult listFolder(int folderFd, std::vector<FolderItem>* items) {
  items->clear();
  reserveForFolder(folderFd, items);
  // The descriptor's position is the listing's: from the start each time.
  if (::lseek(folderFd, 0, SEEK_SET) != 0) return DiskResult::kFailed;
  std::vector<char> buffer(kListingBuffer);
  for (;;) {
    const long got = ::syscall(SYS_getdents64, folderFd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const bool denied = errno == EACCES || errno == EPERM;
      items->clear();
      return denied ? DiskResult::kDenied : DiskResult::kFailed;
    }
    if (got == 0) return DiskResult::kDone;
    for (long at = 0; at < got;) {
      const KernelDirent* entry = reinterpret_cast<const KernelDirent*>(buffer.data() + at);
      at += entry->length;
      const char* name = entry->name;
      if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
      FolderItem item;
      item.name = name;
      item.kind = kindOf(folderFd, name, entry->type);
      items->push_back(std::move(item));
    }
  }
}

}  // namespace dunmarsh
