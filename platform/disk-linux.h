// What the files of the Linux disk share, internal to it: disk-linux.cc (the
// Disk), disk_file-linux.cc (the open file and the held folder) and
// disk_create-linux.cc (the opens that write: a file a run creates, the
// archive it updates, the copy). Nothing outside those files includes it.
#pragma once

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "platform/folder_listing.h"
#include "platform/unique_fd.h"

namespace dunmarsh {

// open() with O_CLOEXEC, tried again when a signal interrupts it.
UniqueFd retryOpen(const char* path, int flags, mode_t mode = 0);

class PosixFile : public DiskFile {
 public:
  explicit PosixFile(UniqueFd fd);
  // `atOpen` is what the opener has just seen of the file: the first size()
  // answers with its length, and identity() with its device and inode,
  // which an open file keeps for good, instead of asking again.
  PosixFile(UniqueFd fd, const struct stat& atOpen);

  bool readAt(void* buffer, size_t count, uint64_t offset, size_t* got) override;
  bool writeAt(const void* buffer, size_t count, uint64_t offset) override;
  bool size(uint64_t* bytes) override;
  bool sync() override;
  bool identity(FileId* id) override;
  bool attributes(FileAttributes* attributes) override;
  bool setAttributes(const FileAttributes& attributes) override;
  bool close() override;
  std::string failureText() const override { return failure_; }
  // disk_clone-linux.cc
  bool setSize(uint64_t bytes) override;
  uint32_t shareableBlockSize() override;
  bool cloneFrom(DiskFile& source, uint64_t fromOffset, uint64_t toOffset,
                 uint64_t length) override;

  int descriptor() const { return fd_.get(); }

 private:
  // Left to itself, the system starts writing a new file's pages to the
  // device only when sync() asks (or when dirty pages pass a threshold far
  // above an archive's size), and sync() then waits for all of them. Each
  // stretch of kWriteBackStep bytes that the writes have passed is handed
  // to the device at once instead, so that the device works while the
  // caller goes on reading and copying, and sync() finds little left to
  // do. Only a hint: it neither waits nor reports, and sync() still writes
  // and waits for everything.
  void startWriteBack(uint64_t end);

  UniqueFd fd_;
  int64_t sizeAtOpen_ = -1;
  bool idKnown_ = false;
  FileId id_;
  uint64_t writtenTo_ = 0;  // end of the furthest write
  uint64_t handedTo_ = 0;   // end of the stretch last handed to the device
  std::string failure_;     // strerror of the last write or sync that failed
};

// The failures of an open that a person can act on.
DiskResult reasonOf(int error);

// An existing regular file at `path`, relative to the directory `dirFd`,
// for reading only, opened with `flags` besides; on failure *why and
// *systemText say why (see DiskDirectory::openForRead), and errno is the
// error the open returned.
std::unique_ptr<DiskFile> openRegularForRead(int dirFd, const char* path, DiskResult* why,
                                             std::string* systemText, int flags = 0);

class PosixDirectory : public DiskDirectory {
 public:
  explicit PosixDirectory(UniqueFd fd);

  std::unique_ptr<DiskFile> openForRead(const std::string& name, DiskResult* why,
                                        std::string* systemText) override;
  DiskResult list(std::vector<FolderItem>* items) override;
  DiskResult listEach(std::vector<FolderItem>* items, const ItemListed& listed) override;
  void startListing() override;

 private:
  // The link `name`, opened where this run may follow it
  // (DiskDirectory::openForRead); kForeignLink otherwise.
  std::unique_ptr<DiskFile> openLink(const std::string& name, DiskResult* why,
                                     std::string* systemText);

  UniqueFd fd_;
  ListingAhead ahead_;  // gone before the descriptor it reads
};

// Whether the user `uid` could read the regular file that the link `name`
// in the folder `dirFd` leads to, walking the link as the kernel would
// with that user's permissions (disk_link-linux.cc); its identity then in
// *target. `linkGroup` stands for the user's groups when the user is
// unknown to the system.
bool userCouldRead(uid_t uid, gid_t linkGroup, int dirFd, const char* name, FileId* target);

// The opened file, or none when `fd` holds nothing.
std::unique_ptr<DiskFile> wrap(UniqueFd fd);

bool isRegular(const UniqueFd& fd, struct stat* st);
bool isRegular(const UniqueFd& fd);
bool sameFile(const struct stat& a, const struct stat& b);

// Opens `path` for openForCreate: a descriptor to a regular file that this
// process alone holds locked and that `path` still names, emptied; or none
// with *why set (and *systemText, as Disk::openForCreate gives it), or none
// with *why left kDone when the open should be tried again. A file this
// call created is removed when it fails.
UniqueFd openForCreateOnce(const char* path, DiskResult* why, std::string* systemText);

// Opens the existing regular file `path` for openForUpdate and takes the
// run's lock on it; none with *why set, or none with *why left kDone when
// the name no longer named the locked file and the open should be tried
// again.
UniqueFd openForUpdateOnce(const char* path, DiskResult* why);

// Disk::createCopy: the copy of `from` made at `to`, locked.
std::unique_ptr<DiskFile> createCopyFile(const char* from, const char* to, DiskResult* result);

}  // namespace dunmarsh
