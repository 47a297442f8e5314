// The memory disk's open file and held folder, internal to it: made by
// MemoryDisk (memory_disk.cc) and defined in memory_file.cc. Every call is
// one of the disk's numbered operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "tests/support/memory_disk.h"

namespace dunmarsh {

// An open file. It keeps its node alive, as an open handle keeps a removed
// file's data, and must not outlive the disk that opened it.
class MemoryFile : public DiskFile {
 public:
  MemoryFile(MemoryDisk& disk, MemoryDisk::NodePtr node, std::string path, bool writable,
             bool sharesDelete, bool locksRun);
  ~MemoryFile() override;

  bool readAt(void* buffer, size_t count, uint64_t offset, size_t* got) override;
  bool writeAt(const void* buffer, size_t count, uint64_t offset) override;
  bool size(uint64_t* bytes) override;
  bool sync() override;
  bool identity(FileId* id) override;
  bool attributes(FileAttributes* attributes) override;
  bool setAttributes(const FileAttributes& attributes) override;
  // An unnamed file (its path is its directory) takes a free name there.
  bool nameUnnamed(const char* path) override;
  bool setSize(uint64_t bytes) override;
  uint32_t shareableBlockSize() override;
  // Refuses, as the real disks do, a file of another disk or volume, a
  // range not aligned to the disk's block size, a source range past the
  // source's end, and a target opened without writing.
  bool cloneFrom(DiskFile& source, uint64_t fromOffset, uint64_t toOffset,
                 uint64_t length) override;

  // The file and the name it was opened under (for an unnamed file, its
  // directory).
  const MemoryDisk::NodePtr& node() const { return node_; }
  const std::string& path() const { return path_; }

  // A failed close still closes, as the interface promises.
  bool close() override;
  // A write the quota stops: "No space left on device"; a write or sync a
  // fault fails: "Input/output error".
  std::string failureText() const override { return failure_; }

 private:
  void release();

  MemoryDisk& disk_;
  MemoryDisk::NodePtr node_;
  std::string path_;
  uint64_t volume_;
  bool writable_;
  bool sharesDelete_;
  bool locksRun_;
  std::string failure_;
};

// A directory held open: its path, looked up anew at each call.
class MemoryDirectory : public DiskDirectory {
 public:
  MemoryDirectory(MemoryDisk& disk, std::string path);

  std::unique_ptr<DiskFile> openForRead(const std::string& name, DiskResult* why,
                                        std::string* systemText) override;
  DiskResult list(std::vector<FolderItem>* items) override;

 private:
  MemoryDisk& disk_;
  std::string path_;    // normalised; empty for the root
  std::string prefix_;  // the path and a separator
};

}  // namespace dunmarsh
