// The file system on Linux: POSIX calls, plus Linux's own renameat2() for a
// rename that refuses to replace (hence <linux/fs.h>). POSIX has no sharing
// modes: another process may always delete or rename a file that this one
// holds open, and nothing here can prevent it.
//
// This file holds the Disk; the open file and the held folder are in
// disk_file-linux.cc, the opens that write in disk_create-linux.cc, and
// disk-linux.h declares what the three share.
#include "platform/disk-linux.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/disk.h"
#include "platform/interrupts.h"
#include "platform/unique_fd.h"

namespace dunmarsh {
namespace {

std::string directoryOf(const char* path) {
  const char* slash = strrchr(path, '/');
  if (!slash) return ".";
  if (slash == path) return "/";
  return std::string(path, slash);
}

// The umask, read where reading leaves it alone (Linux 4.7 and later);
// else set and set back, which a file made by another thread in between
// would take unmasked: read once, before dunpak makes any file.
mode_t processUmask() {
  if (FILE* status = ::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && ::fgets(line, sizeof line, status) != nullptr)
      found = ::sscanf(line, "Umask: %o", &mask) == 1;
    ::fclose(status);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

int renameNoReplaceCall(const char* from, const char* to) {
#ifdef SYS_renameat2
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
#else
  errno = ENOSYS;
  return -1;
#endif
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

// A file made by createUnnamed: the one kind of open file that can be
// given a name.
class UnnamedFile : public PosixFile {
 public:
  using PosixFile::PosixFile;

  bool nameUnnamed(const char* path) override {
    // linkat() fails with EEXIST on any name already there, a symbolic link
    // included. Through /proc any user may link the file; the call on the
    // descriptor itself needs CAP_DAC_READ_SEARCH, so it is the way left
    // where /proc is not mounted.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    return ::linkat(descriptor(), "", AT_FDCWD, path, AT_EMPTY_PATH) == 0;
  }
};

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

  std::unique_ptr<DiskFile> openForCreate(const char* path, DiskResult* why,
                                          std::string* systemText) override {
    DiskResult ignored;
    std::string ignoredText;
    if (!why) why = &ignored;
    if (!systemText) systemText = &ignoredText;
    *why = DiskResult::kDone;
    systemText->clear();
    // A run that has just renamed its pack.tmp away and let it go may be
    // what this open found; the name is opened afresh then, a few times at
    // most.
    for (int attempt = 0; attempt < 4; ++attempt) {
      UniqueFd fd = openForCreateOnce(path, why, systemText);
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
    return createCopyFile(from, to, result);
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

  std::unique_ptr<DiskFile> createUnnamed(const char* dir) override {
#ifdef O_TMPFILE
    // Refused (EOPNOTSUPP, EISDIR, EINVAL) where the file system keeps no
    // unnamed files. The mode is taken as an open with O_CREAT takes it:
    // 0666 less the umask.
    UniqueFd fd = retryOpen(dir, O_TMPFILE | O_WRONLY, 0666);
    if (!fd) return nullptr;
    return std::unique_ptr<DiskFile>(new UnnamedFile(std::move(fd)));
#else
    (void)dir;
    return nullptr;
#endif
  }

  bool syncDirectoryOf(const char* path) override {
    UniqueFd fd = retryOpen(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    return fd && ::fsync(fd.get()) == 0;
  }

  void removeOnInterrupt(const char* path) override { interruptRemoves(path); }

  bool usualFileBits(uint32_t* bits) override {
    static const mode_t mask = processUmask();
    *bits = 0666 & ~static_cast<uint32_t>(mask);
    return true;
  }
};

}  // namespace

Disk& realDisk() {
  static PosixDisk disk;
  return disk;
}

std::string currentFolderForConsole() {
  std::string path(256, '\0');
  while (::getcwd(&path[0], path.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    path.resize(path.size() * 2);
  }
  path.resize(strlen(path.c_str()));
  return path;
}

}  // namespace dunmarsh
