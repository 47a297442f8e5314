// A file written under a temporary name before it takes its own: the
// rebuild's "pack.tmp" in the current directory, and each file dunpak
// extracts (NAME.EXT.dunpak-part).
//
// A TempFile owns the file and its lock from the moment it creates it. It
// then ends one of two ways: kept (let go where it stands: handed to the
// replace step, which renamed it over the archive or reports where it is,
// or found under another's name), or discarded (removed while still held,
// then closed). Destroying a TempFile that still holds its file discards
// it, so that no way out of a run leaves a partial "pack.tmp" behind.
#pragma once

#include <string>
#include <utility>

#include "fileio/pack_file.h"
#include "platform/disk.h"

namespace dunmarsh {

// The temporary file's name, in the current directory.
extern const char kTempFileName[];

class TempFile {
 public:
  explicit TempFile(Disk& disk, std::string name = kTempFileName)
      : disk_(disk), name_(std::move(name)), file_(disk) {}
  ~TempFile() { discard(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates the file, or empties one left by an earlier run, and holds it
  // alone (Disk::openForCreate); from then on an interrupt removes it
  // (platform/interrupts.h). Otherwise says why not.
  DiskResult create();

  const char* name() const { return name_.c_str(); }
  bool held() const { return held_; }
  PackFile& file() { return file_; }

  // True when the name still names the file this object holds: another
  // program may have renamed or replaced it. *held, when given, takes the
  // file's identity.
  bool namesThisFile(FileId* held = nullptr);

  // Lets the file go where it stands, under whatever name it has; an
  // interrupt no longer removes it.
  void keep();

  // Removes the file while it is still held (once it is let go, the name
  // may be another run's), and only while the name still names it; then
  // closes it. False when a held file could not be removed, or its name
  // no longer named it; true when it was removed or nothing was held.
  bool discard();

 private:
  Disk& disk_;
  const std::string name_;  // its c_str() is what the interrupt handler reads
  PackFile file_;
  bool held_ = false;
};

}  // namespace dunmarsh
