// The file system through POSIX calls. POSIX has no sharing modes: another
// process may always delete or rename a file that this one holds open, and
// nothing here can prevent it.
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/disk.h"

namespace dunmarsh {
namespace {

// How far the writes to a file run ahead before the finished stretch is
// handed to the device (see PosixFile::startWriteBack).
constexpr uint64_t kWriteBackStep = 8 << 20;

int retryOpen(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

class PosixFile : public DiskFile {
 public:
  // `sizeAtOpen`, when not negative, is the length the opener has just
  // seen: the first size() answers with it instead of asking again.
  explicit PosixFile(int fd, int64_t sizeAtOpen = -1) : fd_(fd), sizeAtOpen_(sizeAtOpen) {}
  ~PosixFile() override { close(); }

  bool readAt(void* buffer, size_t count, uint64_t offset, size_t* got) override {
    *got = 0;
    char* out = static_cast<char*>(buffer);
    while (*got < count) {
      ssize_t n = ::pread(fd_, out + *got, count - *got, static_cast<off_t>(offset + *got));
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
      ssize_t n = ::pwrite(fd_, in + done, count - done, static_cast<off_t>(offset + done));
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
    if (::fstat(fd_, &st) != 0) return false;
    *bytes = static_cast<uint64_t>(st.st_size);
    return true;
  }

  bool sync() override { return ::fsync(fd_) == 0; }

  bool identity(FileId* id) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return false;
    id->volume = static_cast<uint64_t>(st.st_dev);
    id->index = static_cast<uint64_t>(st.st_ino);
    return true;
  }

  bool close() override {
    if (fd_ < 0) return true;
    // Linux releases the descriptor even when close reports an error, so
    // retrying after EINTR could close someone else's descriptor.
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 || errno == EINTR;
  }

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
    ::sync_file_range(fd_, static_cast<off_t>(handedTo_),
                      static_cast<off_t>(writtenTo_ - handedTo_), SYNC_FILE_RANGE_WRITE);
    handedTo_ = writtenTo_;
#else
    (void)end;
#endif
  }

  int fd_;
  int64_t sizeAtOpen_;
  uint64_t writtenTo_ = 0;  // end of the furthest write
  uint64_t handedTo_ = 0;   // end of the stretch last handed to the device
};

std::unique_ptr<DiskFile> wrap(int fd) {
  if (fd < 0) return nullptr;
  return std::unique_ptr<DiskFile>(new PosixFile(fd));
}

bool isRegular(int fd, struct stat* st) { return ::fstat(fd, st) == 0 && S_ISREG(st->st_mode); }

bool isRegular(int fd) {
  struct stat st;
  return isRegular(fd, &st);
}

std::string directoryOf(const char* path) {
  const char* slash = strrchr(path, '/');
  if (!slash) return ".";
  if (slash == path) return "/";
  return std::string(path, slash);
}

// Copies an open file into a new file created exclusively at `to`, flushed
// to disk. A copy that fails removes what it created.
bool copyToNewFile(int from, const char* to) {
  struct stat st;
  if (::fstat(from, &st) != 0) return false;
  int out = retryOpen(to, O_WRONLY | O_CREAT | O_EXCL, st.st_mode & 0777);
  if (out < 0) return false;
  PosixFile source(from), target(out);
  std::vector<char> block(1 << 20);
  uint64_t offset = 0;
  bool ok = true;
  for (;;) {
    size_t got = 0;
    if (!source.readAt(block.data(), block.size(), offset, &got)) ok = false;
    if (!ok || got == 0) break;
    if (!target.writeAt(block.data(), got, offset)) ok = false;
    if (!ok) break;
    offset += got;
  }
  ok = ok && target.sync();
  ok = target.close() && ok;
  source.close();
  if (!ok) ::unlink(to);
  return ok;
}

int renameNoReplaceCall(const char* from, const char* to) {
#ifdef SYS_renameat2
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
#else
  errno = ENOSYS;
  return -1;
#endif
}

class PosixDisk : public Disk {
 public:
  std::unique_ptr<DiskFile> openForUpdate(const char* path) override {
    int fd = retryOpen(path, O_RDWR);
    if (fd >= 0 && !isRegular(fd)) {
      ::close(fd);
      return nullptr;
    }
    return wrap(fd);
  }

  std::unique_ptr<DiskFile> openForCreate(const char* path) override {
    // A link planted at the name must not make us empty another file: a
    // symbolic link is not followed (O_NOFOLLOW), and a file with more than
    // one name, a hard link, is refused before it is emptied.
    int fd = retryOpen(path, O_WRONLY | O_CREAT | O_NOFOLLOW, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    if (!isRegular(fd, &st) || st.st_nlink > 1 || ::ftruncate(fd, 0) != 0) {
      ::close(fd);
      return nullptr;
    }
    return wrap(fd);
  }

  std::unique_ptr<DiskFile> openForRead(const char* path) override {
    int fd = retryOpen(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return nullptr;
    // The loader opens each replacement file to measure it and asks for
    // its length next: the look that refuses directories and devices
    // answers that too, saving a system call per file.
    struct stat st;
    if (!isRegular(fd, &st)) {
      ::close(fd);
      return nullptr;
    }
    return std::unique_ptr<DiskFile>(new PosixFile(fd, static_cast<int64_t>(st.st_size)));
  }

  bool identityOf(const char* path, FileId* id) override {
    struct stat st;
    if (::stat(path, &st) != 0) return false;
    id->volume = static_cast<uint64_t>(st.st_dev);
    id->index = static_cast<uint64_t>(st.st_ino);
    return true;
  }

  bool removeFile(const char* path) override {
    struct stat st;
    if (::lstat(path, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(path) == 0;
  }

  bool renameNoReplace(const char* from, const char* to) override {
    if (renameNoReplaceCall(from, to) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS) {
      // The file system cannot rename without replacing: a hard link
      // fails on an existing name, then the old name goes.
      if (::link(from, to) == 0) {
        ::unlink(from);
        return true;
      }
    }
    if (errno != EXDEV) return false;
    // Another file system: copy, then remove the original.
    struct stat st;
    if (::lstat(to, &st) == 0) return false;
    int source = retryOpen(from, O_RDONLY);
    if (source < 0) return false;
    if (!isRegular(source)) {
      ::close(source);
      return false;
    }
    if (!copyToNewFile(source, to)) return false;
    syncDirectoryOf(to);
    if (::unlink(from) != 0) {
      ::unlink(to);
      return false;
    }
    return true;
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
    int fd = retryOpen(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
  }
};

}  // namespace

Disk& realDisk() {
  static PosixDisk disk;
  return disk;
}

}  // namespace dunmarsh
