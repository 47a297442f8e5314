// The Linux file's length and its shared blocks: FICLONERANGE, only on the
// file systems where cloning is known to be sound.
#include <errno.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/disk-linux.h"

namespace dunmarsh {

bool PosixFile::setSize(uint64_t bytes) {
  sizeAtOpen_ = -1;
  int result;
  do {
    result = ::ftruncate(fd_.get(), static_cast<off_t>(bytes));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// XFS (made with reflink, the default since xfsprogs 5.1) and btrfs only.
// Others accept the call and pass it on (NFS, SMB, overlayfs, FUSE) or
// clone with rules of their own (ZFS): there a clone is not trusted.
uint32_t PosixFile::shareableBlockSize() {
  if (cloningTurnedOff()) return 0;
  struct statfs fs;
  if (::fstatfs(fd_.get(), &fs) != 0) return 0;
  const auto type = static_cast<unsigned long>(fs.f_type);
  if (type != XFS_SUPER_MAGIC && type != BTRFS_SUPER_MAGIC) return 0;
  const auto block = static_cast<unsigned long>(fs.f_bsize);
  // A block of 512 bytes to 1 MiB, a power of two: anything else is not
  // a block size to align to.
  if (block < 512 || block > (1u << 20) || (block & (block - 1)) != 0) return 0;
  return static_cast<uint32_t>(block);
}

bool PosixFile::cloneFrom(DiskFile& source, uint64_t fromOffset, uint64_t toOffset,
                          uint64_t length) {
  auto* from = dynamic_cast<PosixFile*>(&source);
  if (from == nullptr) return false;  // not a file of this disk
  sizeAtOpen_ = -1;
  struct file_clone_range range = {};
  range.src_fd = from->descriptor();
  range.src_offset = fromOffset;
  range.src_length = length;
  range.dest_offset = toOffset;
  int result;
  do {
    result = ::ioctl(fd_.get(), FICLONERANGE, &range);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace dunmarsh
