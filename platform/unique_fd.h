// A POSIX file descriptor owned by one object: closed when the object goes,
// so that no early return can leak it. POSIX only (the Linux disk and its
// test); the Windows counterpart is platform/unique_handle.h.
#pragma once

#include <errno.h>
#include <unistd.h>

namespace dunmarsh {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { close(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }

  // Gives the descriptor up without closing it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

  // Closes the descriptor, if any. False when the system reported an
  // error. Linux releases the descriptor even when close reports one, so
  // retrying after EINTR could close someone else's descriptor: EINTR
  // counts as closed.
  bool close() {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 || errno == EINTR;
  }

 private:
  int fd_ = -1;
};

}  // namespace dunmarsh
