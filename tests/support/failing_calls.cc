// Loaded with LD_PRELOAD into a run of the tool, this makes one kind of
// system call fail as some file systems and devices make it fail, so that
// an end-to-end test can see what a run leaves behind then:
//   DUNMARSH_FAIL=flock      every flock() fails with ENOLCK, as on a
//                            network file system without a lock service;
//   DUNMARSH_FAIL=flockbusy  every flock() on a file named pack.tmp fails
//                            with EWOULDBLOCK, as when another run opened
//                            it and took the lock first;
//   DUNMARSH_FAIL=ftruncate  every ftruncate() fails with EIO;
//   DUNMARSH_FAIL=tmpfile    every open() of an unnamed file (O_TMPFILE)
//                            fails with EOPNOTSUPP, as on a file system
//                            that keeps none;
//   DUNMARSH_FAIL=linkat     every linkat() fails as where /proc is not
//                            mounted (ENOENT) and the process may not link
//                            a descriptor itself (EPERM);
//   DUNMARSH_FAIL=fchown     every fchown() fails with EPERM, as where the
//                            file system keeps no owners (or root is
//                            squashed on a network file system);
//   DUNMARSH_FAIL=fchmod     every fchmod() fails with EPERM, as on a file
//                            system whose permission bits are fixed.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool failing(const char* call) {
  const char* which = std::getenv("DUNMARSH_FAIL");
  return which != nullptr && std::strcmp(which, call) == 0;
}

template <typename Call>
Call real(const char* name) {
  return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

// Whether the open file `fd` is named pack.tmp.
bool isPackTmp(int fd) {
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length < 0) return false;
  path[length] = '\0';
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(slash ? slash + 1 : path, "pack.tmp") == 0;
}

}  // namespace

extern "C" int flock(int fd, int operation) {
  if (failing("flock")) {
    errno = ENOLCK;
    return -1;
  }
  if (failing("flockbusy") && isPackTmp(fd)) {
    errno = EWOULDBLOCK;
    return -1;
  }
  static const auto call = real<int (*)(int, int)>("flock");
  return call(fd, operation);
}

extern "C" int ftruncate(int fd, off_t length) {
  if (failing("ftruncate")) {
    errno = EIO;
    return -1;
  }
  static const auto call = real<int (*)(int, off_t)>("ftruncate");
  return call(fd, length);
}

extern "C" int open(const char* path, int flags, ...) {
  int mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, int);
    va_end(arguments);
  }
  if ((flags & O_TMPFILE) == O_TMPFILE && failing("tmpfile")) {
    errno = EOPNOTSUPP;
    return -1;
  }
  static const auto call = real<int (*)(const char*, int, ...)>("open");
  return call(path, flags, mode);
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  if (failing("linkat")) {
    errno = (flags & AT_EMPTY_PATH) != 0 ? EPERM : ENOENT;
    return -1;
  }
  static const auto call = real<int (*)(int, const char*, int, const char*, int)>("linkat");
  return call(fromDir, from, toDir, to, flags);
}

extern "C" int fchown(int fd, uid_t owner, gid_t group) {
  if (failing("fchown")) {
    errno = EPERM;
    return -1;
  }
  static const auto call = real<int (*)(int, uid_t, gid_t)>("fchown");
  return call(fd, owner, group);
}

extern "C" int fchmod(int fd, mode_t mode) {
  if (failing("fchmod")) {
    errno = EPERM;
    return -1;
  }
  static const auto call = real<int (*)(int, mode_t)>("fchmod");
  return call(fd, mode);
}
