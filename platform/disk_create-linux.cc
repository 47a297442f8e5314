// The Linux disk's opens that write: the file a run creates (openForCreate,
// createCopy) and the archive it updates (openForUpdate). Each takes the
// run's lock, an flock() on the file, so that a second run finds it busy.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/disk-linux.h"
#include "platform/disk.h"
#include "platform/unique_fd.h"

namespace dunmarsh {
namespace {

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
// appear at the name after the check, its open fails or returns at once.
UniqueFd createOrOpen(const char* path, bool* created, DiskResult* why, std::string* systemText) {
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
  const int error = errno;
  const bool special =
      error == ELOOP || error == EISDIR || error == ENXIO || error == ENODEV || error == EOPNOTSUPP;
  if (special) {
    *why = DiskResult::kNotRegular;
    return fd;
  }
  *why = reasonOf(error);
  systemText->assign(strerror(error));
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
bool takeForCreate(const UniqueFd& fd, const char* path, DiskResult* why, std::string* systemText) {
  struct stat st;
  if (!isRegular(fd, &st)) {
    *why = DiskResult::kNotRegular;
    return false;
  }
  // Taken before anything is emptied; never waited for.
  if (!lockAlone(fd.get())) {
    if (errno == EWOULDBLOCK) {
      *why = DiskResult::kBusy;
    } else {
      // No locks on this file system (ENOLCK), say.
      *why = DiskResult::kFailed;
      systemText->assign(strerror(errno));
    }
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
    systemText->assign(strerror(errno));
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

}  // namespace

UniqueFd openForCreateOnce(const char* path, DiskResult* why, std::string* systemText) {
  if (refuseSpecial(path, false, why)) return UniqueFd();
  bool created = false;
  UniqueFd fd = createOrOpen(path, &created, why, systemText);
  if (!fd || takeForCreate(fd, path, why, systemText)) return fd;
  // Between our create and our lock another run may have opened the file
  // and locked it first: it is that run's now, and so is the name.
  if (created && *why != DiskResult::kBusy) removeCreated(path, fd);
  return UniqueFd();
}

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

std::unique_ptr<DiskFile> createCopyFile(const char* from, const char* to, DiskResult* result) {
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

}  // namespace dunmarsh
