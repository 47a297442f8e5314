// PackFile: one named file at a time, opened for update or created, with
// whole-block reads and writes at absolute offsets. The archive and the
// temporary file of a rebuild are both PackFiles.
//
// Small transfers are buffered, so that an archive of many small entries
// costs a few system calls per megabyte rather than two per entry: small
// writes that follow one another are held and reach the file as one write
// (before any transfer elsewhere, a read, sync, size or close), and small
// reads are served from a stretch of the file read ahead in one go. Large
// transfers go straight between the caller's block and the file, with no
// copy in between.
//
// Memory for the buffers and the name comes from operator new: when there is
// none, std::bad_alloc leaves the object as it was before the call, and
// close() still works.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fileio/io_result.h"
#include "platform/disk.h"

namespace dunmarsh {

// Positions and lengths in archives and temporary files stay below 2 GiB.
constexpr int64_t kPositionLimit = int64_t{1} << 31;

class PackFile {
 public:
  explicit PackFile(Disk& disk) : disk_(disk) {}
  ~PackFile() { close(); }
  PackFile(const PackFile&) = delete;
  PackFile& operator=(const PackFile&) = delete;

  // An existing file for reading and writing, holding the run's lock on it
  // (Disk::openForUpdate); never creates one. On failure *why, when given,
  // says why.
  bool openForUpdate(const char* name, DiskResult* why = nullptr);
  // Creates the file or empties an existing one, for writing, owned alone
  // while it is open (Disk::openForCreate); on failure *why, when given,
  // says why, and *systemText, when given, in the system's words.
  bool openForCreate(const char* name, DiskResult* why = nullptr,
                     std::string* systemText = nullptr);
  // An existing regular file, for reading only (dunpak reads archives that
  // it may not write).
  bool openForRead(const char* name);
  // A flushed copy of the file `from`, created as `name` and held
  // (Disk::createCopy); on failure *why says why.
  bool createCopyOf(const char* from, const char* name, DiskResult* why);

  // Reads count bytes from offset 0 into buffer.
  IoResult readHead(uint8_t* buffer, uint32_t count);
  // Reads count bytes at offset into the block *buffer designates. The
  // pointer itself is never changed.
  IoResult readAt(uint8_t** buffer, int64_t offset, uint32_t count);
  // Writes count bytes from buffer at offset. A small write may be held
  // and reach the file later; should that fail, this or a later writeAt,
  // flush, sync or close reports it, and every write after it fails.
  IoResult writeAt(const uint8_t* buffer, int64_t offset, uint32_t count);

  // Writes out the writes held so far. False when the object is not open
  // or a held write could not be written.
  bool flush();

  // Writes out held writes, closes the file and forgets its name. Returns
  // false only when a held write failed or the system reported an error
  // closing an open file.
  bool close();

  bool isOpen() const { return open_; }
  const std::string& fileName() const { return fileName_; }
  // The system's words for the last write or sync of the open file that
  // failed (DiskFile::failureText); empty when there are none.
  std::string failureText() const {
    return fileStream_ ? fileStream_->failureText() : std::string();
  }
  // The file's length, its identity, and a flush to stable storage; each
  // false when the object is not open or the system fails.
  bool size(uint64_t* bytes);
  bool identity(FileId* id);
  // The file's attributes, and giving it others, through the open file
  // (DiskFile::attributes, DiskFile::setAttributes).
  bool attributes(FileAttributes* attributes);
  bool setAttributes(const FileAttributes& attributes);
  bool sync();

  // The size of the blocks the file can share with another file
  // (DiskFile::shareableBlockSize); 0 when it is not open.
  uint32_t shareableBlockSize();
  // Writes out the held writes, then makes `length` bytes at `toOffset` the
  // bytes of `source` at `fromOffset`, sharing their blocks
  // (DiskFile::cloneFrom). False when either file is not open, a held
  // write failed, or the clone failed: the file is then cut back to
  // `toOffset` (best effort: bytes written there later replace whatever
  // the clone left), and the caller writes the range itself.
  bool cloneFrom(PackFile& source, int64_t fromOffset, int64_t toOffset, int64_t length);

 private:
  enum class Mode { kUpdate, kCreate, kRead };
  bool open(const char* name, Mode mode, DiskResult* why, std::string* systemText);
  bool inRange(int64_t offset, uint32_t count) const;
  bool holdWrite(const uint8_t* buffer, int64_t offset, uint32_t count);
  bool writePending();
  IoResult readThroughWindow(uint8_t* buffer, int64_t offset, uint32_t count);
  void forgetBuffers();

  Disk& disk_;
  std::string fileName_;
  std::unique_ptr<DiskFile> fileStream_;
  bool open_ = false;

  // Held writes: pendingLength_ bytes for file offset pendingStart_.
  std::unique_ptr<uint8_t[]> pending_;
  size_t pendingCapacity_ = 0;
  int64_t pendingStart_ = 0;
  size_t pendingLength_ = 0;
  // A held write failed: the file misses bytes, so nothing more is written.
  bool writeLost_ = false;

  // Read ahead: windowLength_ bytes of the file from windowStart_, and how
  // much the next refill reads (it grows while small reads stay sequential).
  std::unique_ptr<uint8_t[]> window_;
  size_t windowCapacity_ = 0;
  int64_t windowStart_ = 0;
  size_t windowLength_ = 0;
  size_t readAhead_ = 0;
};

}  // namespace dunmarsh
