// An in-memory Disk for tests: files, directories and hard links kept in a
// map, with Windows-like sharing and fault injection. A file held open by
// openForUpdate or openForRead can be neither removed, replaced nor renamed;
// one held only by handles that share deletion (openForCreate's and
// createCopy's) can, and openForCreate refuses a file that any handle holds,
// as busy. Every call through the Disk and DiskFile
// interfaces is one numbered operation, logged with its kind and path, so a
// test can fail exactly the Nth one and then tell which file it hit.
//
// A directory held open (openDirectory) looks its names up by path, and
// lists the names the map holds right below it.
//
// Paths are normalised simply: '\\' and '/' are both separators, repeated
// separators and "." components drop out, ".." removes the component before
// it. "./x", "x" and ".\\x" name the same file; names are case-sensitive.
// The current directory is the root: relative and absolute paths share it.
//
// openForUpdate takes a run's lock, as the real disks do: a second
// openForUpdate of a file that one holds is refused as busy.
//
// Like the real disks, openForCreate refuses a file that has another name
// (a hard link) rather than empty it under both. One directory may be
// declared another volume: renames and links between it and the rest fail
// as between file systems. Hard links can be switched off, as on FAT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk.h"

namespace dunmarsh {

// Every operation of a Disk, a DiskDirectory and a DiskFile, named as the
// method it stands for. A look-up in a directory held open counts as the
// openForRead of its whole path.
enum class DiskOp {
  kOpenForUpdate,
  kOpenForCreate,
  kOpenForRead,
  kOpenDirectory,
  kList,  // DiskDirectory::list
  kIdentityOf,
  kNameIdentityOf,
  kRemoveFile,
  kRenameNoReplace,
  kReplaceFile,
  kLinkFile,
  kCreateCopy,
  kSyncDirectoryOf,
  kDirectoryExists,
  kCreateDirectory,
  kCreateNew,
  kCreateUnnamed,
  kNameUnnamed,
  kReadAt,
  kWriteAt,
  kSize,
  kSync,
  kIdentity,
  kAttributes,
  kSetAttributes,
  kClose,
  kSetSize,
  kShareableBlockSize,
  kCloneFrom,
};

// The method's name: "openForRead", "readAt"...
const char* diskOpName(DiskOp op);

// One operation as the disk saw it. For a replace, a link and a copy,
// `path` is the source and `otherPath` the target; for operations on an
// open file, `path` is the name the file was opened under.
struct DiskOpRecord {
  uint64_t number = 0;  // 1-based, across all kinds
  DiskOp op = DiskOp::kOpenForRead;
  std::string path;
  std::string otherPath;
  bool faulted = false;  // an injected fault hit this operation
};

// What happens to the operation a fault selects.
enum class FaultEffect {
  kFail,   // the operation reports failure and changes nothing
  kShort,  // reads: half the bytes arrive and the call succeeds;
           // writes: half the bytes are written and the call fails;
           // clones: the first half of the blocks is cloned and the call
           // fails
};

struct Fault {
  uint64_t number = 0;           // which operation, 1-based; 0 means none
  std::optional<DiskOp> onlyOf;  // when set, `number` counts only this kind
  FaultEffect effect = FaultEffect::kFail;
};

class MemoryDisk : public Disk {
 public:
  MemoryDisk() = default;
  // A copy has the same files, directories and links (files linked in the
  // original are linked in the copy) and the same choices of links and
  // unnamed files and of shared blocks, but no open files, no log, no
  // fault and no quota.
  MemoryDisk(const MemoryDisk& other);
  MemoryDisk& operator=(const MemoryDisk&) = delete;
  ~MemoryDisk() override;

  // --- Setting up and inspecting; none of these counts as an operation.

  // Creates or overwrites a file, making its parent directories.
  void putFile(const std::string& path, const std::string& bytes);
  // Puts a new file at `path` in place of whatever stood there, open or
  // not, as another program does where the system has no sharing modes.
  void putNewFile(const std::string& path, const std::string& bytes);
  void makeDirectory(const std::string& path);
  // Something that is neither a file nor a directory (a FIFO, a socket):
  // every open refuses it.
  void putSpecial(const std::string& path);
  // Takes away the permission to read the file or folder at `path`: its
  // opens, openDirectory and listing are refused as kDenied.
  void denyReading(const std::string& path);
  // Gives the file at `existing` a second name, as a hard link does.
  bool link(const std::string& existing, const std::string& newName);
  // Files under `directory` lie on a volume of their own.
  void setOtherVolume(const std::string& directory) { otherVolume_ = normalise(directory); }
  // Whether linkFile can give a file a second name.
  void setHardLinks(bool supported) { hardLinks_ = supported; }
  // Whether createUnnamed makes files with no name (as Linux does on most
  // file systems); by default it makes none, as on Windows.
  void setUnnamedFiles(bool supported) { unnamedFiles_ = supported; }
  // The block size its files report as shareable, as XFS and btrfs do:
  // cloneFrom then shares bytes between files of one volume at offsets and
  // lengths aligned to it. 0 (the default): no file shares blocks.
  void setShareableBlockSize(uint32_t bytes) { shareableBlockSize_ = bytes; }
  // Bytes cloneFrom has put in files so far, faulted calls' half included.
  uint64_t bytesCloned() const { return bytesCloned_; }
  // Bytes writeAt has put in files so far.
  uint64_t bytesWritten() const { return bytesWritten_; }
  // A file's attributes (permission bits, say); 0 for a new file.
  void setAttributes(const std::string& path, uint32_t attributes);
  std::optional<uint32_t> attributes(const std::string& path) const;

  bool exists(const std::string& path) const;
  bool isFile(const std::string& path) const;
  bool isDirectory(const std::string& path) const;
  // The file's bytes; nothing when there is no file of that name.
  std::optional<std::string> file(const std::string& path) const;
  // Every file, by normalised name, with its bytes.
  std::map<std::string, std::string> files() const;
  // Files (not directories) directly or indirectly under `directory`.
  std::map<std::string, std::string> filesUnder(const std::string& directory) const;

  static std::string normalise(const std::string& path);

  // The name removeOnInterrupt was last given; empty when forgotten.
  const std::string& removedOnInterrupt() const { return removedOnInterrupt_; }
  // What an interrupt that ends the process does to the files: the one
  // removeOnInterrupt named goes, while the name still names the file it
  // named then.
  void interrupt();

  // Files open through this disk right now.
  size_t openFileCount() const { return openFiles_; }
  // Bytes held in all files (each linked file counted once).
  uint64_t bytesStored() const;

  // --- Faults. Operations are counted from 1 for the life of the disk.

  void setFault(const Fault& fault) { fault_ = fault; }
  // Fails the `number`th operation (of kind `onlyOf`, when given).
  void failOperation(uint64_t number, std::optional<DiskOp> onlyOf = std::nullopt) {
    setFault(Fault{number, onlyOf, FaultEffect::kFail});
  }
  // Writes that would make bytesStored() exceed `bytes` write what fits and
  // fail, as on a full disk.
  void setQuota(uint64_t bytes) { quota_ = bytes; }

  uint64_t operationCount() const { return log_.size(); }
  const std::vector<DiskOpRecord>& log() const { return log_; }
  // The operation the fault hit, if it did.
  std::optional<DiskOpRecord> faultedOperation() const;

  // --- Disk.
  std::unique_ptr<DiskFile> openForUpdate(const char* path, DiskResult* why = nullptr) override;
  // An injected fault fails it as kFailed, "Input/output error".
  std::unique_ptr<DiskFile> openForCreate(const char* path, DiskResult* why = nullptr,
                                          std::string* systemText = nullptr) override;
  std::unique_ptr<DiskFile> openForRead(const char* path) override;
  std::unique_ptr<DiskDirectory> openDirectory(const char* path, DiskResult* why) override;
  bool identityOf(const char* path, FileId* id) override;
  bool nameIdentityOf(const char* path, FileId* id) override;
  // No symbolic links here: every path names itself.
  std::string resolveLink(const char* path) override { return path; }
  bool removeFile(const char* path) override;
  bool renameNoReplace(const char* from, const char* to) override;
  DiskResult replaceFile(const char* from, const char* to) override;
  bool linkFile(const char* existing, const char* newName) override;
  std::unique_ptr<DiskFile> createCopy(const char* from, const char* to,
                                       DiskResult* result) override;
  bool syncDirectoryOf(const char* path) override;
  // No process's end reaches these files: the name and the file it names
  // are noted for interrupt(), and that counts as no operation.
  void removeOnInterrupt(const char* path) override;
  bool directoryExists(const char* path) override;
  bool createDirectory(const char* path) override;
  std::unique_ptr<DiskFile> createNew(const char* path) override;
  std::unique_ptr<DiskFile> createUnnamed(const char* dir) override;

 private:
  friend class MemoryFile;
  friend class MemoryDirectory;

  struct Node {
    bool directory = false;
    bool special = false;
    bool denied = false;  // no permission to read it
    std::string bytes;
    uint64_t index = 0;
    uint32_t attributes = 0;
    int openCount = 0;
    int deleteDenied = 0;  // open handles that do not share deletion
    int runLocks = 0;      // openForUpdate's handles, each holding a run's lock
  };
  using NodePtr = std::shared_ptr<Node>;

  // Logs the operation and tells whether an injected fault selects it.
  std::optional<FaultEffect> begin(DiskOp op, const std::string& path,
                                   const std::string& otherPath = std::string());
  NodePtr find(const std::string& normalised) const;
  // The file at `path` for reading, or why not (DiskDirectory::openForRead).
  std::unique_ptr<DiskFile> openReadable(const std::string& path, DiskResult* why,
                                         std::string* systemText);
  DiskResult listBelow(const std::string& folder, std::vector<FolderItem>* items);
  size_t nameCount(const Node& node) const;
  bool parentIsDirectory(const std::string& normalised) const;
  NodePtr newNode(bool directory);
  std::unique_ptr<DiskFile> openFile(const NodePtr& node, const std::string& path, bool writable,
                                     bool sharesDelete = false, bool locksRun = false);
  // 1 for most names, 2 under the other volume.
  uint64_t volumeOf(const std::string& normalised) const;
  // How many of `wanted` bytes at `offset` the quota lets `node` take.
  size_t writableBytes(const Node& node, uint64_t offset, size_t wanted) const;

  std::map<std::string, NodePtr> names_;
  uint64_t nextIndex_ = 1;
  size_t openFiles_ = 0;
  std::vector<DiskOpRecord> log_;
  std::map<DiskOp, uint64_t> countOf_;
  Fault fault_;
  std::optional<uint64_t> quota_;
  std::string otherVolume_;
  bool hardLinks_ = true;
  bool unnamedFiles_ = false;
  std::string removedOnInterrupt_;
  NodePtr removedNode_;  // the file removedOnInterrupt_ named when it was given
  uint32_t shareableBlockSize_ = 0;
  uint64_t bytesCloned_ = 0;
  uint64_t bytesWritten_ = 0;
};

}  // namespace dunmarsh
