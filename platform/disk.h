// The tool's one door to the file system. The rebuild run, the file object,
// the loader and the replace step all go through a Disk, so that tests can
// put an in-memory disk in its place and fail any operation they like.
// realDisk() is the operating system's: disk-posix.cc or disk-win32.cc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace dunmarsh {

// Identity of a file: two names denote the same file exactly when their ids
// are equal (device and inode; volume serial and file index).
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId& other) const {
    return volume == other.volume && index == other.index;
  }
  bool operator!=(const FileId& other) const { return !(*this == other); }
};

// One open file. Every transfer names its absolute offset; nothing depends on
// a current position. Destroying an open file closes it without reporting.
class DiskFile {
 public:
  virtual ~DiskFile() = default;

  // Reads up to `count` bytes at `offset` and stores in *got how many
  // arrived: fewer than `count` only at the end of the file. False on an
  // I/O error.
  virtual bool readAt(void* buffer, size_t count, uint64_t offset, size_t* got) = 0;

  // Writes all `count` bytes at `offset`. False when the system takes fewer
  // (a full disk) or reports an error.
  virtual bool writeAt(const void* buffer, size_t count, uint64_t offset) = 0;

  // The file's current length.
  virtual bool size(uint64_t* bytes) = 0;

  // Puts everything written so far on stable storage.
  virtual bool sync() = 0;

  virtual bool identity(FileId* id) = 0;

  // Closes the file. False when the system reports an error; the file is
  // closed afterwards either way, and a second call does nothing.
  virtual bool close() = 0;
};

class Disk {
 public:
  virtual ~Disk() = default;

  // Each open shares the file with other processes for reading and writing,
  // not for deletion or renaming (where the system has sharing modes), and
  // returns null when it fails.

  // An existing file, for reading and writing; never creates one.
  virtual std::unique_ptr<DiskFile> openForUpdate(const char* path) = 0;

  // Creates the file, or empties an existing one, for writing. Refuses a
  // symbolic link at `path`, and a file with more than one name (a hard
  // link), rather than emptying another file through it.
  virtual std::unique_ptr<DiskFile> openForCreate(const char* path) = 0;

  // An existing regular file, for reading only. A directory, a device or a
  // missing file all fail.
  virtual std::unique_ptr<DiskFile> openForRead(const char* path) = 0;

  // Identity of the file that `path` names, following symbolic links.
  // False when nothing is there.
  virtual bool identityOf(const char* path, FileId* id) = 0;

  // Removes a file. False when there is none or it cannot be removed.
  virtual bool removeFile(const char* path) = 0;

  // Gives the file `from` the name `to`, which may lie on another file
  // system (the file is then copied and the original removed). Never
  // replaces: fails when `to` already exists. On failure `from` is left in
  // place and no partial `to` remains.
  virtual bool renameNoReplace(const char* from, const char* to) = 0;

  // Makes changes to the directory entry of `path` (a rename, a removal)
  // durable. Best effort; a no-op where the system has nothing to do.
  virtual bool syncDirectoryOf(const char* path) = 0;

  // --- Extraction (dunpak). A disk that does not offer these refuses them.

  // True when `path` names a directory (following symbolic links).
  virtual bool directoryExists(const char* path) {
    (void)path;
    return false;
  }

  // Makes one directory; its parent must exist. False when it cannot be
  // made or anything already stands at `path`.
  virtual bool createDirectory(const char* path) {
    (void)path;
    return false;
  }

  // Creates a new, empty file for writing, exclusively: fails when anything
  // at all stands at `path`, a symbolic link included (dangling or not), so
  // that nothing outside the caller's intent is ever written through it.
  virtual std::unique_ptr<DiskFile> createNew(const char* path) {
    (void)path;
    return nullptr;
  }
};

// The operating system's file system.
Disk& realDisk();

}  // namespace dunmarsh
