// What the files of the Windows disk share, internal to it: disk-win32.cc
// (the Disk), disk_file-win32.cc (the open file and the held folder) and
// disk_create-win32.cc (the opens that write: the run's lock, a file a run
// creates, the copy). Nothing outside those files includes it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "platform/folder_listing.h"
#include "platform/unique_handle.h"
#include "platform/windows_api.h"

namespace dunmarsh {

constexpr DWORD kShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;

FileId idOf(const BY_HANDLE_FILE_INFORMATION& info);

// Opens `path` and returns the handle only when it is a regular file: not a
// directory or a device, and, for the opens that do not follow links
// (FILE_FLAG_OPEN_REPARSE_POINT), not a reparse point either. An open that
// follows links sees the target's attributes; a target may carry a reparse
// point of its own (a compressed or cloud file) and is still a file.
UniqueHandle openRegular(const char* path, DWORD access, DWORD disposition, DWORD flags,
                         DWORD share = kShareMode);

class Win32File : public DiskFile {
 public:
  explicit Win32File(UniqueHandle handle);

  bool readAt(void* buffer, size_t count, uint64_t offset, size_t* got) override;
  bool writeAt(const void* buffer, size_t count, uint64_t offset) override;
  bool size(uint64_t* bytes) override;
  bool sync() override;
  bool identity(FileId* id) override;
  bool attributes(FileAttributes* attributes) override;
  bool setAttributes(const FileAttributes& attributes) override;
  bool close() override;
  std::string failureText() const override { return failure_; }
  // disk_clone-win32.cc
  bool setSize(uint64_t bytes) override;
  uint32_t shareableBlockSize() override;
  bool cloneFrom(DiskFile& source, uint64_t fromOffset, uint64_t toOffset,
                 uint64_t length) override;

  HANDLE get() const { return handle_.get(); }

 private:
  UniqueHandle handle_;
  std::string failure_;  // the system's message for the last write or flush that failed
};

DiskResult reasonOf(DWORD error);

// The system's message for `error`, without the line break it ends with.
std::string systemWords(DWORD error);

// Look-ups in a directory, by whole paths: the Win32 calls open nothing
// relative to a directory handle. Most names a run asks about are not there;
// a query of the attributes tells that without creating a handle (under
// wine, without a request to its server), and only a name that is there, or
// whose query failed for another reason, is opened.
class Win32Directory : public DiskDirectory {
 public:
  // A separator always follows the path: its last byte may be the second
  // of a double-byte character, and the system takes a doubled separator
  // as one.
  explicit Win32Directory(const char* path);

  std::unique_ptr<DiskFile> openForRead(const std::string& name, DiskResult* why,
                                        std::string* systemText) override;
  DiskResult list(std::vector<FolderItem>* items) override;
  void startListing() override;

 private:
  // The path of `name` in lookedUp_, and what its attributes say: kMissing
  // or kDirectory, or kDone for anything that is to be opened to tell.
  DiskResult lookUp(const std::string& name);

  std::string path_;
  std::string prefix_;    // the path and a separator
  std::string lookedUp_;  // one string for all look-ups
  ListingAhead ahead_;
};

// The opened file, or none when `handle` holds nothing.
std::unique_ptr<DiskFile> wrap(UniqueHandle handle);

// Takes the run's lock; kBusy when another run holds it. A file system
// that keeps no locks lets the run go on.
DiskResult lockForRun(HANDLE handle);

// What stands at `path`, asked through a handle with no access at all,
// which reads only metadata and never touches a device: kDone for a
// regular file on a disk.
DiskResult kindAt(const char* path);

// Creates `path` (*created) or opens the file there, for openForCreate;
// on failure *why and *systemText say why, as Disk::openForCreate gives them.
UniqueHandle createOrOpen(const char* path, bool* created, DiskResult* why,
                          std::string* systemText);

// A file with more than one name, a hard link, is refused before it is
// emptied; then it is emptied. On failure *why and *systemText say why.
bool takeForCreate(HANDLE handle, DiskResult* why, std::string* systemText);

// Disk::createCopy: the copy of `from` made at `to`, held so that no one
// else writes it.
std::unique_ptr<DiskFile> createCopyFile(const char* from, const char* to, DiskResult* result);

}  // namespace dunmarsh
