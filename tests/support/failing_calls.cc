// Loaded with LD_PRELOAD into a run of the tool, this makes one kind of
// system call fail as some file systems and devices make it fail, so that
// an end-to-end test can see what a run leaves behind then:
//   DUNMARSH_FAIL=flock      every flock() fails with ENOLCK, as on a
//                            network file system without a lock service;
//   DUNMARSH_FAIL=ftruncate  every ftruncate() fails with EIO.
#include <dlfcn.h>
#include <errno.h>
#include <sys/types.h>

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

}  // namespace

extern "C" int flock(int fd, int operation) {
  if (failing("flock")) {
    errno = ENOLCK;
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
