// A file made under a temporary name before it takes its own, or is
// removed again: the rebuild's "pack.tmp" in the current directory, each
// file dunpak extracts (NAME.EXT.dunpak-part), and the swap's staging copy
// and backup link beside the archive (rebuild/replace.h).
//
// A TempFile owns the file from the moment it makes it. It then ends one of
// two ways: kept (let go where it stands: renamed to the name it was made
// for, or left for the user with a message saying where it is), or
// discarded (removed, while the name still names it, then closed).
// Destroying a TempFile that still owns its file discards it, so that no
// way out of a run, memory running out included, leaves a partial file
// behind. With OnInterrupt::kRemoved, an interrupt that ends the process
// meanwhile removes it too: the TempFile registers its name through the
// disk (Disk::removeOnInterrupt) when it makes the file, and forgets it
// when it keeps or discards it; nothing else registers or forgets.
//
// Calling sequence: make the file (create, createCopyOf or linkTo), write
// it through file(), then keep() once it has its name, or discard().
#pragma once

#include <string>
#include <utility>

#include "fileio/pack_file.h"
#include "platform/disk.h"

namespace dunmarsh {

// The rebuild's temporary file's name, in the current directory.
extern const char kTempFileName[];

enum class OnInterrupt {
  kRemoved,  // an interrupt removes the file while this object owns it; create()
             // holds interrupts itself, so never call it under an InterruptHold
  kLeft,     // made while interrupts are held (the swap's own files)
};

class TempFile {
 public:
  TempFile(Disk& disk, std::string name, OnInterrupt onInterrupt)
      : disk_(disk), name_(std::move(name)), onInterrupt_(onInterrupt), file_(disk) {}
  ~TempFile() { discard(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates the file, or empties one left by an earlier run, and holds it
  // alone (Disk::openForCreate). Otherwise says why not, and *systemText,
  // when given, says it in the system's words where it has them.
  DiskResult create(std::string* systemText = nullptr);
  // A flushed copy of the file `from`, made under the name and held
  // (Disk::createCopy, which removes a killed run's leftover first).
  DiskResult createCopyOf(const char* from);
  // Gives the file `existing` the name as a second one (Disk::linkFile).
  // Not held open: a second name of a file cannot be, where the system
  // has sharing modes, and still be renamed. False when no link was made.
  bool linkTo(const char* existing);

  const char* name() const { return name_.c_str(); }
  // Made, and neither kept nor discarded yet.
  bool owned() const { return owned_; }
  // The file as made, open but for a link.
  PackFile& file() { return file_; }

  // The identity of the file this object made, taken once: through the
  // open file, or for a link through the name right after linking.
  bool identity(FileId* id);

  // True when the name, not followed if it is a symbolic link, still names
  // the file this object made: another program may have renamed or
  // replaced it. *id, when given, takes the file's identity.
  bool namesThisFile(FileId* id = nullptr);

  // Lets the file go where it stands, under whatever name it has; an
  // interrupt no longer removes it.
  void keep();

  // Removes the file while it is still held (once it is let go, the name
  // may be another run's), and only while the name still names it; then
  // closes it. False when an owned file could not be removed, or its name
  // no longer named it; true when it was removed or nothing was owned.
  bool discard();

 private:
  void madeIt();

  Disk& disk_;
  const std::string name_;  // its c_str() is what the interrupt handler reads
  const OnInterrupt onInterrupt_;
  PackFile file_;
  bool owned_ = false;
  bool identityKnown_ = false;
  FileId identity_;
};

}  // namespace dunmarsh
