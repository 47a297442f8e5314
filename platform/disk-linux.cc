// The file system on Linux: POSIX calls, plus Linux's own renameat2() for a
// rename that refuses to replace (hence <linux/fs.h>). POSIX has no sharing
// modes: another process may always delete or rename a file that this one
// holds open, and nothing here can prevent it.
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/disk.h"
#include "platform/folder_listing.h"
#include "platform/interrupts.h"
#include "platform/unique_fd.h"

namespace dunmarsh {
namespace {

// How far the writes to a file run ahead before the finished stretch is
// handed to the device (see PosixFile::startWriteBack).
constexpr uint64_t kWriteBackStep = 8 << 20;

UniqueFd retryOpen(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

class PosixFile : public DiskFile {
 public:
  // `sizeAtOpen`, when not negative, is the length the opener has just
  // seen: the first size() answers with it instead of asking again.
  explicit PosixFile(UniqueFd fd, int64_t sizeAtOpen = -1)
      : fd_(std::move(fd)), sizeAtOpen_(sizeAtOpen) {}

  bool readAt(void* buffer, size_t count, uint64_t offset, size_t* got) override {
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

  bool writeAt(const void* buffer, size_t count, uint64_t offset) override {
    const char* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
      ssize_t n = ::pwrite(fd_.get(), in + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    startWriteBack(offset + count);
    return true;
  }

  bool size(uint64_t* bytes) override {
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

  bool sync() override { return ::fsync(fd_.get()) == 0; }

  bool identity(FileId* id) override {
    struct stat st;
    if (::fstat(fd_.get(), &st) != 0) return false;
    id->volume = static_cast<uint64_t>(st.st_dev);
    id->index = static_cast<uint64_t>(st.st_ino);
    return true;
  }

  bool attributes(FileAttributes* attributes) override {
    struct stat st;
    if (::fstat(fd_.get(), &st) != 0) return false;
    attributes->bits = static_cast<uint32_t>(st.st_mode & 07777);
    attributes->owner = static_cast<uint64_t>(st.st_uid);
    attributes->group = static_cast<uint64_t>(st.st_gid);
    return true;
  }

  bool setAttributes(const FileAttributes& attributes) override {
    // Owner and group first: changing them may clear permission bits.
    bool ok = true;
    if (::geteuid() == 0) {
      ok = ::fchown(fd_.get(), static_cast<uid_t>(attributes.owner),
                    static_cast<gid_t>(attributes.group)) == 0;
    }
    return ::fchmod(fd_.get(), static_cast<mode_t>(attributes.bits & 07777)) == 0 && ok;
  }

  bool close() override { return fd_.close(); }

 private:
  // Left to itself, the system starts writing a new file's pages to the
  // device only when sync() asks (or when dirty pages pass a threshold far
  // above an archive's size), and sync() then waits for all of them. Each
  // stretch of kWriteBackStep bytes that the writes have passed is handed
  // to the device at once instead, so that the device works while the
  // caller goes on reading and copying, and sync() finds little left to
  // do. Only a hint: it neither waits nor reports, and sync() still writes
  // and waits for everything.
  void startWriteBack(uint64_t end) {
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

  UniqueFd fd_;
  int64_t sizeAtOpen_;
  uint64_t writtenTo_ = 0;  // end of the furthest write
  uint64_t handedTo_ = 0;   // end of the stretch last handed to the device
};

// The failures of an open that a person can act on.
DiskResult reasonOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return DiskResult::kMissing;
    case EACCES:
    case EPERM:
    case EROFS:
      return DiskResult::kDenied;
    case EISDIR:
      return DiskResult::kDirectory;
    default:
      return DiskResult::kFailed;
  }
}

// An existing regular file at `path`, relative to the directory `dirFd`,
// for reading only; on failure *why and *systemText say why (see
// DiskDirectory::openForRead). O_NONBLOCK: a FIFO planted at the name must
// not hold the run; it is refused next, with directories and devices.
std::unique_ptr<DiskFile> openRegularForRead(int dirFd, const char* path, DiskResult* why,
                                             std::string* systemText) {
  int opened;
  do {
    opened = ::openat(dirFd, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (opened < 0 && errno == EINTR);
  UniqueFd fd(opened);
  // The loader asks for the length of each replacement file next: the
  // look that refuses directories and devices answers that too, saving a
  // system call per file.
  struct stat st;
  const bool seen = fd && ::fstat(fd.get(), &st) == 0;
  if (seen && S_ISREG(st.st_mode)) {
    *why = DiskResult::kDone;
    systemText->clear();
    return std::unique_ptr<DiskFile>(
        new PosixFile(std::move(fd), static_cast<int64_t>(st.st_size)));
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
  return nullptr;
}

class PosixDirectory : public DiskDirectory {
 public:
  explicit PosixDirectory(UniqueFd fd) : fd_(std::move(fd)) {}

  std::unique_ptr<DiskFile> openForRead(const std::string& name, DiskResult* why,
                                        std::string* systemText) override {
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
    return openRegularForRead(fd_.get(), name.c_str(), why, systemText);
  }

  DiskResult list(std::vector<FolderItem>* items) override { return listFolder(fd_.get(), items); }

 private:
  UniqueFd fd_;
};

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

std::string directoryOf(const char* path) {
  const char* slash = strrchr(path, '/');
  if (!slash) return ".";
  if (slash == path) return "/";
  return std::string(path, slash);
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes a file left at `path` by a run that was killed, unless a live run
// holds it (its lock). A name that the lock's file no longer owns, or a
// file that is gone already, counts as removed.
DiskResult removeLeftover(const char* path) {
  UniqueFd fd = retryOpen(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!fd) {
    if (errno == ENOENT) return DiskResult::kDone;
    // A symbolic link at the name: removing it touches no other file.
    return ::unlink(path) == 0 ? DiskResult::kDone : DiskResult::kFailed;
  }
  struct stat held, named;
  DiskResult result = DiskResult::kFailed;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    result = errno == EWOULDBLOCK ? DiskResult::kBusy : DiskResult::kFailed;
  } else if (!isRegular(fd, &held)) {
    result = DiskResult::kFailed;
  } else if (::lstat(path, &named) != 0 || !sameFile(held, named) || ::unlink(path) == 0) {
    result = DiskResult::kDone;
  }
  return result;
}

int renameNoReplaceCall(const char* from, const char* to) {
#ifdef SYS_renameat2
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// Anything but a regular file is refused before it is opened: opening a
// FIFO could block, and opening a device could do anything. `follow`:
// whether a symbolic link at the name is looked through.
bool refuseSpecial(const char* path, bool follow, DiskResult* why) {
  struct stat seen;
  if ((follow ? ::stat(path, &seen) : ::lstat(path, &seen)) != 0 || S_ISREG(seen.st_mode))
    return false;
  *why = S_ISDIR(seen.st_mode) && follow ? DiskResult::kDirectory : DiskResult::kNotRegular;
  return true;
}

// Creates `path` afresh (*created), or opens the file already there. A
// link planted at the name must not make us empty another file: a
// symbolic link is not followed (O_NOFOLLOW). O_NONBLOCK: should a FIFO
// appear at the name after the look, its open fails or returns at once.
UniqueFd createOrOpen(const char* path, bool* created, DiskResult* why) {
  const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK;
  UniqueFd fd = retryOpen(path, flags | O_CREAT | O_EXCL, 0600);
  *created = static_cast<bool>(fd);
  if (fd) return fd;
  if (errno == EEXIST) {
    fd = retryOpen(path, flags);
    // Gone between the two opens: *why stays kDone, and the open is tried
    // again. (A missing folder fails the first open with ENOENT too, and
    // is reported.)
    if (fd || errno == ENOENT) return fd;
  }
  const bool special =
      errno == ELOOP || errno == EISDIR || errno == ENXIO || errno == ENODEV || errno == EOPNOTSUPP;
  *why = special ? DiskResult::kNotRegular : reasonOf(errno);
  return fd;
}

bool lockAlone(int fd) {
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  return locked == 0;
}

bool namesFile(const char* path, const struct stat& held, bool follow) {
  struct stat named;
  return (follow ? ::stat(path, &named) : ::lstat(path, &named)) == 0 && sameFile(held, named);
}

// Makes the opened `fd` this process's own: a regular file with one name,
// locked, still named `path`, private and empty. False with *why set, or
// with *why left kDone when the name no longer named the locked file.
bool takeForCreate(const UniqueFd& fd, const char* path, DiskResult* why) {
  struct stat st;
  if (!isRegular(fd, &st)) {
    *why = DiskResult::kNotRegular;
    return false;
  }
  // Taken before anything is emptied; never waited for.
  if (!lockAlone(fd.get())) {
    *why = errno == EWOULDBLOCK ? DiskResult::kBusy : DiskResult::kFailed;
    return false;
  }
  // The lock holds the file, not the name: the run that held it may have
  // renamed it over its archive and let it go between our open and our
  // lock. Emptying it then would empty that archive.
  if (!namesFile(path, st, false)) return false;
  // A file with more than one name, a hard link, is refused before it is
  // emptied.
  if (::fstat(fd.get(), &st) != 0 || st.st_nlink > 1) {
    *why = DiskResult::kNotRegular;
    return false;
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0 ||
      ::ftruncate(fd.get(), 0) != 0) {
    *why = DiskResult::kFailed;
    return false;
  }
  // A leftover may be readable by others; what this run writes is not,
  // until the rebuilt archive takes the archive's own bits. Best effort:
  // some file systems keep no permission bits.
  ::fchmod(fd.get(), 0600);
  return true;
}

// Removes the file this process created at `path`, while the name still
// names it.
void removeCreated(const char* path, const UniqueFd& fd) {
  struct stat held;
  if (::fstat(fd.get(), &held) == 0 && namesFile(path, held, false)) ::unlink(path);
}

// Opens `path` for openForCreate: a descriptor to a regular file that this
// process alone holds locked and that `path` still names, emptied; or none
// with *why set, or none with *why left kDone when the open should be tried
// again. A file this call created is removed when it fails.
UniqueFd openForCreateOnce(const char* path, DiskResult* why) {
  if (refuseSpecial(path, false, why)) return UniqueFd();
  bool created = false;
  UniqueFd fd = createOrOpen(path, &created, why);
  if (!fd || takeForCreate(fd, path, why)) return fd;
  if (created) removeCreated(path, fd);
  return UniqueFd();
}

// Opens the existing regular file `path` for openForUpdate and takes the
// run's lock on it; none with *why set, or none with *why left kDone when
// the name no longer named the locked file and the open should be tried
// again.
UniqueFd openForUpdateOnce(const char* path, DiskResult* why) {
  if (refuseSpecial(path, true, why)) return UniqueFd();
  UniqueFd fd = retryOpen(path, O_RDWR | O_NONBLOCK);
  struct stat st;
  if (!fd) {
    *why = errno == ENXIO || errno == ENODEV ? DiskResult::kNotRegular : reasonOf(errno);
  } else if (!isRegular(fd, &st)) {
    *why = DiskResult::kNotRegular;
  } else if (!lockAlone(fd.get()) && errno != ENOLCK && errno != EOPNOTSUPP) {
    // A file system that keeps no locks (ENOLCK, EOPNOTSUPP) lets the run
    // go on: the archive is still checked before the swap.
    *why = errno == EWOULDBLOCK ? DiskResult::kBusy : DiskResult::kFailed;
  } else if (namesFile(path, st, true)) {
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0 && ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
    *why = DiskResult::kFailed;
  }
  return UniqueFd();
}

// Follows a symbolic link at `path` one step; false when there is none.
bool followOnce(std::string* path) {
  char target[4096];
  const ssize_t length = ::readlink(path->c_str(), target, sizeof target);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return false;
  std::string next(target, static_cast<size_t>(length));
  const size_t slash = path->rfind('/');
  if (next[0] != '/' && slash != std::string::npos) next = path->substr(0, slash + 1) + next;
  *path = next;
  return true;
}

class PosixDisk : public Disk {
 public:
  std::unique_ptr<DiskFile> openForUpdate(const char* path, DiskResult* why) override {
    DiskResult ignored;
    if (!why) why = &ignored;
    *why = DiskResult::kDone;
    // A run that has just renamed its rebuilt archive over this name may
    // be what this open found and locked; the name is opened afresh then.
    for (int attempt = 0; attempt < 4; ++attempt) {
      UniqueFd fd = openForUpdateOnce(path, why);
      if (fd) return wrap(std::move(fd));
      if (*why != DiskResult::kDone) return nullptr;
    }
    *why = DiskResult::kBusy;
    return nullptr;
  }

  std::unique_ptr<DiskFile> openForCreate(const char* path, DiskResult* why) override {
    DiskResult ignored;
    if (!why) why = &ignored;
    *why = DiskResult::kDone;
    // A run that has just renamed its pack.tmp away and let it go may be
    // what this open found; the name is opened afresh then, a few times at
    // most.
    for (int attempt = 0; attempt < 4; ++attempt) {
      UniqueFd fd = openForCreateOnce(path, why);
      if (fd) return wrap(std::move(fd));
      if (*why != DiskResult::kDone) return nullptr;
    }
    *why = DiskResult::kBusy;
    return nullptr;
  }

  std::unique_ptr<DiskFile> openForRead(const char* path) override {
    DiskResult why;
    std::string text;
    return openRegularForRead(AT_FDCWD, path, &why, &text);
  }

  std::unique_ptr<DiskDirectory> openDirectory(const char* path, DiskResult* why) override {
    DiskResult ignored;
    if (!why) why = &ignored;
    // Opened for reading, not just for look-ups (O_PATH): the folder is
    // listed through the same descriptor.
    UniqueFd fd = retryOpen(path, O_RDONLY | O_DIRECTORY);
    if (fd) {
      *why = DiskResult::kDone;
      return std::unique_ptr<DiskDirectory>(new PosixDirectory(std::move(fd)));
    }
    const int error = errno;
    // ENOTDIR: the name itself, or a name on the way to it, is no folder.
    struct stat st;
    if (error == ENOTDIR && ::stat(path, &st) == 0) {
      *why = DiskResult::kNotFolder;
    } else {
      *why = error == EISDIR ? DiskResult::kFailed : reasonOf(error);
    }
    return nullptr;
  }

  bool identityOf(const char* path, FileId* id) override {
    struct stat st;
    if (::stat(path, &st) != 0) return false;
    id->volume = static_cast<uint64_t>(st.st_dev);
    id->index = static_cast<uint64_t>(st.st_ino);
    return true;
  }

  bool nameIdentityOf(const char* path, FileId* id) override {
    struct stat st;
    if (::lstat(path, &st) != 0) return false;
    id->volume = static_cast<uint64_t>(st.st_dev);
    id->index = static_cast<uint64_t>(st.st_ino);
    return true;
  }

  std::string resolveLink(const char* path) override {
    std::string resolved = path;
    struct stat st;
    // As many steps as the system itself follows before it gives up.
    for (int step = 0; step < 40; ++step) {
      if (::lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return resolved;
      if (!followOnce(&resolved)) return path;
    }
    return path;
  }

  bool removeFile(const char* path) override {
    struct stat st;
    if (::lstat(path, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(path) == 0;
  }

  bool renameNoReplace(const char* from, const char* to) override {
    if (renameNoReplaceCall(from, to) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // The file system cannot rename without replacing: a hard link fails
    // on an existing name, then the old name goes.
    if (::link(from, to) == 0) {
      ::unlink(from);
      return true;
    }
    // Nor has it hard links: a plain rename onto a name just seen free.
    struct stat st;
    if (::lstat(to, &st) == 0 || errno != ENOENT) return false;
    return ::rename(from, to) == 0;
  }

  DiskResult replaceFile(const char* from, const char* to) override {
    // rename() replaces in one step on every file system that has it; the
    // flag-taking renameat2() is not needed and not everywhere.
    struct stat source, target;
    const bool targetExists = ::lstat(to, &target) == 0;
    if (targetExists && S_ISDIR(target.st_mode)) return DiskResult::kFailed;
    // Two names of one file (the backup left as a second name of the
    // archive by a killed run): rename() would do nothing and keep both.
    if (targetExists && ::lstat(from, &source) == 0 && sameFile(source, target))
      return ::unlink(from) == 0 ? DiskResult::kDone : DiskResult::kFailed;
    if (::rename(from, to) == 0) return DiskResult::kDone;
    return errno == EXDEV ? DiskResult::kOtherVolume : DiskResult::kFailed;
  }

  bool linkFile(const char* existing, const char* newName) override {
    return ::link(existing, newName) == 0;
  }

  std::unique_ptr<DiskFile> createCopy(const char* from, const char* to,
                                       DiskResult* result) override {
    *result = DiskResult::kFailed;
    // Every early return below closes the source through its owner.
    UniqueFd in = retryOpen(from, O_RDONLY | O_NONBLOCK);
    if (!in || !isRegular(in)) return nullptr;
    PosixFile source(std::move(in));
    *result = removeLeftover(to);
    if (*result != DiskResult::kDone) return nullptr;
    *result = DiskResult::kFailed;
    UniqueFd out = retryOpen(to, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (!out) return nullptr;
    const int outFd = out.get();
    std::unique_ptr<PosixFile> target(new PosixFile(std::move(out)));
    // Taken at once, so that another run finds the copy busy, not left over.
    if (::flock(outFd, LOCK_EX | LOCK_NB) != 0 || !copyAll(source, *target)) {
      target.reset();
      ::unlink(to);
      return nullptr;
    }
    *result = DiskResult::kDone;
    return target;
  }

  bool directoryExists(const char* path) override {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
  }

  bool createDirectory(const char* path) override { return ::mkdir(path, 0777) == 0; }

  std::unique_ptr<DiskFile> createNew(const char* path) override {
    // O_EXCL with O_CREAT fails on any existing name and never follows a
    // symbolic link, dangling or not.
    return wrap(retryOpen(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
  }

  bool syncDirectoryOf(const char* path) override {
    UniqueFd fd = retryOpen(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    return fd && ::fsync(fd.get()) == 0;
  }

  void removeOnInterrupt(const char* path) override { interruptRemoves(path); }
};

}  // namespace

Disk& realDisk() {
  static PosixDisk disk;
  return disk;
}

}  // namespace dunmarsh
