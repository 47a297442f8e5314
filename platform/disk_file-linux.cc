// The Linux disk's open file and held folder: transfers at an offset, the
// open for reading that refuses all but regular files, and the look-ups in a
// folder held by its descriptor.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/disk-linux.h"
#include "platform/disk.h"
#include "platform/folder_listing.h"
#include "platform/unique_fd.h"

namespace dunmarsh {
namespace {

// How far the writes to a file run ahead before the finished stretch is
// handed to the device (see PosixFile::startWriteBack).
constexpr uint64_t kWriteBackStep = 8 << 20;

}  // namespace

UniqueFd retryOpen(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

PosixFile::PosixFile(UniqueFd fd) : fd_(std::move(fd)) {}

PosixFile::PosixFile(UniqueFd fd, const struct stat& atOpen)
    : fd_(std::move(fd)), sizeAtOpen_(static_cast<int64_t>(atOpen.st_size)), idKnown_(true) {
  id_.volume = static_cast<uint64_t>(atOpen.st_dev);
  id_.index = static_cast<uint64_t>(atOpen.st_ino);
}

bool PosixFile::readAt(void* buffer, size_t count, uint64_t offset, size_t* got) {
  *got = 0;
  char* out = static_cast<char*>(buffer);
  while (*got < count) {
    ssize_t n = ::pread(fd_.get(), out + *got, count - *got, static_cast<off_t>(offset + *got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;  // end of file
    *got += static_cast<size_t>(n);
  }
  return true;
}

bool PosixFile::writeAt(const void* buffer, size_t count, uint64_t offset) {
  const char* in = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd_.get(), in + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes no byte and reports nothing has met a full disk.
      failure_ = strerror(n < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  startWriteBack(offset + count);
  return true;
}

bool PosixFile::size(uint64_t* bytes) {
  if (sizeAtOpen_ >= 0) {
    *bytes = static_cast<uint64_t>(sizeAtOpen_);
    sizeAtOpen_ = -1;
    return true;
  }
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0) return false;
  *bytes = static_cast<uint64_t>(st.st_size);
  return true;
}

bool PosixFile::sync() {
  if (::fsync(fd_.get()) == 0) return true;
  failure_ = strerror(errno);
  return false;
}

bool PosixFile::identity(FileId* id) {
  if (idKnown_) {
    *id = id_;
    return true;
  }
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0) return false;
  id->volume = static_cast<uint64_t>(st.st_dev);
  id->index = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool PosixFile::attributes(FileAttributes* attributes) {
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0) return false;
  attributes->bits = static_cast<uint32_t>(st.st_mode & 07777);
  attributes->owner = static_cast<uint64_t>(st.st_uid);
  attributes->group = static_cast<uint64_t>(st.st_gid);
  return true;
}

bool PosixFile::setAttributes(const FileAttributes& attributes) {
  // Owner and group first: changing them may clear permission bits.
  bool ok = true;
  if (::geteuid() == 0) {
    ok = ::fchown(fd_.get(), static_cast<uid_t>(attributes.owner),
                  static_cast<gid_t>(attributes.group)) == 0;
  }
  return ::fchmod(fd_.get(), static_cast<mode_t>(attributes.bits & 07777)) == 0 && ok;
}

bool PosixFile::close() { return fd_.close(); }

void PosixFile::startWriteBack(uint64_t end) {
#ifdef SYNC_FILE_RANGE_WRITE
  if (end > writtenTo_) writtenTo_ = end;
  if (writtenTo_ - handedTo_ < kWriteBackStep) return;
  ::sync_file_range(fd_.get(), static_cast<off_t>(handedTo_),
                    static_cast<off_t>(writtenTo_ - handedTo_), SYNC_FILE_RANGE_WRITE);
  handedTo_ = writtenTo_;
#else
  (void)end;
#endif
}

DiskResult reasonOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return DiskResult::kMissing;
    case EACCES:
    case EPERM:
      return DiskResult::kDenied;
    case EROFS:
      return DiskResult::kReadOnly;
    case EISDIR:
      return DiskResult::kDirectory;
    default:
      return DiskResult::kFailed;
  }
}

// O_NONBLOCK: a FIFO planted at the name must not hold the run; it is
// refused next, with directories and devices.
std::unique_ptr<DiskFile> openRegularForRead(int dirFd, const char* path, DiskResult* why,
                                             std::string* systemText, int flags) {
  int opened;
  do {
    opened = ::openat(dirFd, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags);
  } while (opened < 0 && errno == EINTR);
  UniqueFd fd(opened);
  // The loader asks for the length and identity of each replacement file
  // next: the fstat() that refuses directories and devices answers both,
  // saving two system calls per file.
  struct stat st;
  const bool seen = fd && ::fstat(fd.get(), &st) == 0;
  if (seen && S_ISREG(st.st_mode)) {
    *why = DiskResult::kDone;
    systemText->clear();
    return std::unique_ptr<DiskFile>(new PosixFile(std::move(fd), st));
  }
  const int error = errno;
  if (seen) {
    *why = S_ISDIR(st.st_mode) ? DiskResult::kDirectory : DiskResult::kNotRegular;
  } else if (!fd && (error == ENXIO || error == ENODEV)) {
    *why = DiskResult::kNotRegular;  // a socket, a device without a driver
  } else {
    *why = fd ? DiskResult::kFailed : reasonOf(error);
  }
  const bool worded = *why == DiskResult::kDenied || *why == DiskResult::kFailed;
  systemText->assign(worded ? strerror(error) : "");
  errno = error;
  return nullptr;
}

PosixDirectory::PosixDirectory(UniqueFd fd) : fd_(std::move(fd)) {}

std::unique_ptr<DiskFile> PosixDirectory::openForRead(const std::string& name, DiskResult* why,
                                                      std::string* systemText) {
  DiskResult ignoredWhy;
  std::string ignoredText;
  if (!why) why = &ignoredWhy;
  if (!systemText) systemText = &ignoredText;
  // One component only: a name with a separator would walk on from here.
  if (name.find('/') != std::string::npos) {
    *why = DiskResult::kMissing;
    systemText->clear();
    return nullptr;
  }
  // Not followed here: a link is told by the open's refusal (ELOOP), at no
  // cost to the names that are no links, and judged on its own.
  std::unique_ptr<DiskFile> file =
      openRegularForRead(fd_.get(), name.c_str(), why, systemText, O_NOFOLLOW);
  if (file || errno != ELOOP) return file;
  return openLink(name, why, systemText);
}

std::unique_ptr<DiskFile> PosixDirectory::openLink(const std::string& name, DiskResult* why,
                                                   std::string* systemText) {
  struct stat link, folder;
  if (::fstatat(fd_.get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::fstat(fd_.get(), &folder) != 0) {
    *why = reasonOf(errno);
    systemText->assign(strerror(errno));
    return nullptr;
  }
  const uid_t self = ::geteuid();
  if (link.st_uid == self && folder.st_uid == self)
    return openRegularForRead(fd_.get(), name.c_str(), why, systemText);
  FileId target;
  if (userCouldRead(link.st_uid, link.st_gid, fd_.get(), name.c_str(), &target)) {
    std::unique_ptr<DiskFile> file = openRegularForRead(fd_.get(), name.c_str(), why, systemText);
    if (!file) return nullptr;  // gone meanwhile: the system's reason
    // The file opened must be the one judged: the link may have been
    // changed in between.
    FileId opened;
    if (file->identity(&opened) && opened == target) return file;
  }
  *why = DiskResult::kForeignLink;
  systemText->clear();
  return nullptr;
}

DiskResult PosixDirectory::list(std::vector<FolderItem>* items) { return listEach(items, nullptr); }

DiskResult PosixDirectory::listEach(std::vector<FolderItem>* items, const ItemListed& listed) {
  if (ahead_.started()) return ahead_.take(items, listed);
  return listFolder(fd_.get(), items, listed);
}

void PosixDirectory::startListing() { ahead_.start(fd_.get()); }

std::unique_ptr<DiskFile> wrap(UniqueFd fd) {
  if (!fd) return nullptr;
  return std::unique_ptr<DiskFile>(new PosixFile(std::move(fd)));
}

bool isRegular(const UniqueFd& fd, struct stat* st) {
  return ::fstat(fd.get(), st) == 0 && S_ISREG(st->st_mode);
}

bool isRegular(const UniqueFd& fd) {
  struct stat st;
  return isRegular(fd, &st);
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace dunmarsh
