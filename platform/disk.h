// The tool's one door to the file system. The rebuild run, the file object,
// the loader and the replace step all go through a Disk, so that tests can
// put an in-memory disk in its place and fail any operation they like.
// realDisk() is the operating system's: disk-linux.cc or disk-win32.cc.
//
// Error handling: an operation that can fail in more than one way a caller
// acts on ends in a DiskResult, returned, or given through its last
// parameter where the call returns an open file (null on failure). Every
// other operation answers with a bool, or a null pointer for an open. The
// system's error codes never leave the layer; memory that runs out is
// std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dunmarsh {

// Separator between a directory and a name in a path.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// Every byte that separates the parts of a path a person may type: on
// Windows a slash as well as a backslash.
#ifdef _WIN32
constexpr char kPathSeparators[] = "\\/";
#else
constexpr char kPathSeparators[] = "/";
#endif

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

// How a disk operation that can fail in more than one way ended: the opens
// that create (openForCreate, createCopy), the steps of the swap
// (replaceFile), and holding, listing and looking up in a folder
// (openDirectory, DiskDirectory). Operations that can only succeed or fail
// answer with a bool.
enum class DiskResult {
  kDone,
  kFailed,       // anything else: no permission, no room, an I/O error
  kOtherVolume,  // replaceFile: the names lie on different file systems
  kBusy,         // another run (or, on Windows, another program) holds the file
  kNotRegular,   // openForCreate: a directory, FIFO, socket, device or link
                 // stands at the name, or a file with more than one name;
                 // openForUpdate, DiskDirectory::openForRead: a FIFO, socket
                 // or device
  kMissing,      // openForUpdate, openForCreate, openDirectory,
                 // DiskDirectory::openForRead: no such file, or no such folder
  kDirectory,    // openForUpdate, DiskDirectory::openForRead: a directory
                 // stands at the name
  kDenied,       // openForUpdate, openForCreate, openDirectory, DiskDirectory:
                 // no permission
  kInUse,        // openForUpdate (Windows): another program holds the file
                 // and shares no writing with us
  kNotFolder,    // openDirectory: something that is no folder stands there
  kReadOnly,     // openForUpdate, openForCreate: the file system is mounted
                 // read-only (Windows: the medium is write-protected)
  kForeignLink,  // DiskDirectory::openForRead (Linux): a symbolic link that another
                 // user made, or one in another user's folder, leading to a file
                 // its owner could not read or reach
};

// What a file's owner may see of it besides its bytes: its permission bits
// (on Windows its attribute bits), and its owner and group where the
// system has them.
struct FileAttributes {
  uint32_t bits = 0;
  uint64_t owner = 0;
  uint64_t group = 0;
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

  // The file's attributes, and giving it others (as root also the owner
  // and group; on Windows the read-only, hidden, system and not-indexed
  // bits). Through the open file, so that a name changed meanwhile cannot
  // send them to another file. setAttributes is best effort: false when
  // the file system keeps none or refuses.
  virtual bool attributes(FileAttributes* attributes) = 0;
  virtual bool setAttributes(const FileAttributes& attributes) = 0;

  // Closes the file. False when the system reports an error; the file is
  // closed afterwards either way, and a second call does nothing.
  virtual bool close() = 0;

  // The system's words for why the last write or sync that failed on this
  // file did ("No space left on device"); empty before any failed, or
  // where the disk keeps no such words.
  virtual std::string failureText() const;

  // Gives this file, made by Disk::createUnnamed, the name `path` in the
  // directory it was made in. Never replaces: false when anything at all
  // stands at `path`, when the system refuses, and for a file that already
  // had a name when it was opened. The file stays open either way.
  virtual bool nameUnnamed(const char* path);

  // Cuts the file to `bytes`, or extends it with zeros.
  virtual bool setSize(uint64_t bytes);

  // --- Shared blocks. Some file systems let two files hold the same
  // blocks until one of them is written (Linux: XFS and btrfs; Windows:
  // ReFS and Dev Drives): a range "cloned" from another file costs no
  // writing and no room.

  // The size of the blocks this file can share with another file on its
  // file system, to which every cloned range is aligned; 0 where sharing
  // is not known to be sound (any other file system, a network or
  // layered one), or is turned off (kNoCloneVariable).
  virtual uint32_t shareableBlockSize();

  // Makes the `length` bytes at `toOffset` of this file the bytes of
  // `source` at `fromOffset`, sharing its blocks; the file grows to hold
  // them. Offsets and length are multiples of shareableBlockSize(), and
  // `source` is a file of the same disk and volume. False when the system
  // refuses, or stops part way: the range then holds anything, and the
  // caller cuts it off and writes it.
  virtual bool cloneFrom(DiskFile& source, uint64_t fromOffset, uint64_t toOffset, uint64_t length);
};

// The environment variable that, set to anything but an empty value or
// "0", turns shared blocks off: shareableBlockSize() answers 0 and every
// byte is copied.
extern const char kNoCloneVariable[];
bool cloningTurnedOff();

// One name a folder holds, as a listing of it gives it.
struct FolderItem {
  // kFile: a regular file (a symbolic link is followed); kOther: a device,
  // FIFO, socket, or a link that leads nowhere.
  enum class Kind { kFile, kFolder, kOther };
  // The bytes the file functions take (Windows: the ANSI code page's
  // spelling).
  std::string name;
  // Windows: the 8.3 alternate name when it differs from `name`; empty
  // elsewhere.
  std::string shortName;
  Kind kind = Kind::kOther;
  // Windows: false when the name holds characters the ANSI code page
  // cannot spell; `name` is then lossy, and no open by it reaches the file.
  bool spelled = true;
  // Windows: the ASCII name the file system's case folding gives a name of
  // ASCII characters and U+0131 (dotless i) or U+017F (long s), which it
  // upcases to "I" and "S": "her\u0131.tex" is opened as "heri.tex". Here
  // with those two as "I" and "S" ("herI.tex"); empty for any other name,
  // and elsewhere.
  std::string asciiAlias;
};

// A directory held open, in which files are looked up by their names alone
// (each look-up walks one step from the open directory instead of the whole
// path from the current one), and which can be listed.
class DiskDirectory {
 public:
  virtual ~DiskDirectory() = default;

  // The regular file `name` in the directory, for reading only, as
  // Disk::openForRead opens one. `name` is a single component: one with a
  // separator in it names nothing here. On failure, null, with *why, when
  // given, saying why: kMissing (nothing has the name), kDenied (no
  // permission), kDirectory (a folder has it), kNotRegular (a device, a
  // FIFO, a socket), kForeignLink (a link a run may not follow, below),
  // kFailed (anything else).
  //
  // A symbolic link that another user made, or any link in a folder another
  // user owns, is followed only to a regular file that the link's owner
  // could read, by a path that user could walk: a privileged run must not
  // read for them what they could not (the kernel's rule for links in
  // shared folders, carried to the file they lead to). A user's own links
  // in their own folder are followed as they stand. Windows has no such
  // check: there only administrators make symbolic links (unless Developer
  // Mode lets every user), and the junctions any user makes lead only to
  // folders, which are never read as replacements. *systemText, when given,
  // receives the system's message for a kDenied or kFailed ("Permission
  // denied"), and is emptied otherwise: the result says it all then.
  virtual std::unique_ptr<DiskFile> openForRead(const std::string& name, DiskResult* why = nullptr,
                                                std::string* systemText = nullptr) = 0;

  // Every name the directory holds but "." and "..", in no set order, read
  // in one go into *items (replacing what it held): kDone; kDenied when the
  // directory may not be read; kFailed for anything else (an I/O error, the
  // directory removed meanwhile), *items then left empty.
  virtual DiskResult list(std::vector<FolderItem>* items) = 0;

  // list(), telling `listed` (when given) of each item as it joins
  // *items, on the calling thread: after startListing() the caller can
  // work on the names while the system reads the rest. On failure *items
  // is emptied of those told too.
  using ItemListed = std::function<void(const FolderItem&)>;
  virtual DiskResult listEach(std::vector<FolderItem>* items, const ItemListed& listed);

  // Starts reading the names list() gives on a second thread, where the
  // disk can, so that the caller can do other work while the system reads
  // a folder of many names; list() or listEach() then waits for them.
  // Nothing else may be asked of the directory until it has returned.
  virtual void startListing() {}
};

class Disk {
 public:
  virtual ~Disk() = default;

  // Each open but openForCreate shares the file with other processes for
  // reading and writing, not for deletion or renaming (where the system has
  // sharing modes), and returns null when it fails.

  // An existing regular file, for reading and writing; never creates one.
  // Anything else at `path` (a directory, a FIFO, a device) is refused
  // before it is opened. The open file holds the run's lock on the file
  // (Linux: a non-blocking flock; Windows: a lock on a byte far past any
  // archive's end), so that a second run on the same file is refused as
  // kBusy, never waited for; a file system that keeps no locks lets the
  // open go on unlocked. On failure *why, when given, says why.
  virtual std::unique_ptr<DiskFile> openForUpdate(const char* path, DiskResult* why = nullptr) = 0;

  // Creates the file, private to its owner (0600), or empties an existing
  // one, for writing, and owns it
  // alone while it stays open: the file is taken exclusively before it is
  // emptied (Linux: a non-blocking flock, after which the name is checked
  // to still name the locked file; Windows: sharing that denies other
  // writers, with DELETE access, so that a holder that does not share
  // deletion is found here too). A file someone holds is refused as busy,
  // never waited for. Refuses, without blocking, anything at `path` that is
  // not a regular file (a FIFO, a socket, a directory, a symbolic link), and
  // a file with more than one name (a hard link), rather than emptying
  // another file through it. The open file shares deletion: it may be
  // renamed or removed while it is open. On failure *why, when given, says
  // why, and a file this call created is removed again. *systemText, when
  // given, receives the system's message where the system's error decided
  // the refusal (a kMissing, kDenied, kReadOnly or kFailed: "No space left
  // on device"), and is emptied otherwise: a kBusy or kNotRegular says it
  // all.
  virtual std::unique_ptr<DiskFile> openForCreate(const char* path, DiskResult* why = nullptr,
                                                  std::string* systemText = nullptr) = 0;

  // An existing regular file, for reading only. A directory, a device or a
  // missing file all fail.
  virtual std::unique_ptr<DiskFile> openForRead(const char* path) = 0;

  // The directory `path` (a symbolic link to one is followed), held for
  // look-ups by name and for listing. Null when it cannot be held, with
  // *why saying why: kMissing (nothing has the name, or a folder on the
  // way to it is missing), kNotFolder (a file or a device has the name),
  // kDenied (no permission to read it), kFailed (anything else). `why` may
  // be null.
  virtual std::unique_ptr<DiskDirectory> openDirectory(const char* path, DiskResult* why) = 0;

  // Identity of the file that `path` names, following symbolic links.
  // False when nothing is there.
  virtual bool identityOf(const char* path, FileId* id) = 0;

  // Identity of what the name `path` itself stands for: a symbolic link
  // (a reparse point) is not followed and gives its own identity, so that
  // it never passes for the file it points at.
  virtual bool nameIdentityOf(const char* path, FileId* id) = 0;

  // The path of the file `path` names when its last component is a
  // symbolic link, followed to the end (a relative target is taken from
  // the link's own folder); `path` unchanged otherwise, or when the link
  // cannot be read.
  virtual std::string resolveLink(const char* path) = 0;

  // Removes a file. False when there is none or it cannot be removed.
  virtual bool removeFile(const char* path) = 0;

  // Gives the file `from` the name `to`, on the same file system. Never
  // replaces: fails when `to` already exists. On failure `from` is left in
  // place. (Extraction's last step; the swap uses replaceFile.)
  virtual bool renameNoReplace(const char* from, const char* to) = 0;

  // Gives the file `from` the name `to` in one step, replacing whatever
  // file `to` named: at every moment `to` names the old file or the new
  // one, never nothing. `from` may be open, when all its handles share
  // deletion. kOtherVolume when the two names lie on different file
  // systems (nothing is copied then), kFailed for any other refusal; a
  // failure changes nothing. A directory at `to` is never replaced. When
  // both names already name one file, `from` is removed.
  virtual DiskResult replaceFile(const char* from, const char* to) = 0;

  // Gives the file `existing` the second name `newName` (a hard link).
  // False when `newName` exists, or when the file system has no hard links.
  virtual bool linkFile(const char* existing, const char* newName) = 0;

  // Copies the file `from` into a new file `to`, flushed to stable storage,
  // and returns it still open: held by this run (a lock; on Windows no
  // other writer) and sharing deletion, so that it can be renamed while
  // open. `to` is created exclusively. A file left at `to` by a run that
  // was killed is removed first; one that another run holds gives kBusy.
  // On failure returns null with *result saying why, and leaves no partial
  // file at `to`.
  virtual std::unique_ptr<DiskFile> createCopy(const char* from, const char* to,
                                               DiskResult* result) = 0;

  // Makes changes to the directory entry of `path` (a rename, a removal)
  // durable. Best effort; a no-op where the system has nothing to do.
  virtual bool syncDirectoryOf(const char* path) = 0;

  // From now on, until called again, an interrupt that ends the process
  // removes the file `path` names now, while the name still names it;
  // nullptr forgets it (platform/interrupts.h: one name at a time, `path`
  // valid until forgotten). The real disks tell the interrupt handler; a
  // disk whose files the process's end does not reach only notes it.
  virtual void removeOnInterrupt(const char* path) = 0;

  // --- Extraction (dunpak).

  // True when `path` names a directory (following symbolic links).
  virtual bool directoryExists(const char* path) = 0;

  // Makes one directory; its parent must exist. False when it cannot be
  // made or anything already stands at `path`.
  virtual bool createDirectory(const char* path) = 0;

  // Creates a new, empty file for writing, exclusively: fails when anything
  // at all stands at `path`, a symbolic link included (dangling or not), so
  // that nothing outside the caller's intent is ever written through it.
  virtual std::unique_ptr<DiskFile> createNew(const char* path) = 0;

  // A new, empty file in the directory `dir` that has no name yet, for
  // writing, with the permission bits usualFileBits gives: it goes with its
  // last handle, whatever ends the process, unless the file's own
  // nameUnnamed names it. Null where the file system keeps no unnamed
  // files, and on Windows: the caller then writes under a name of its own.
  virtual std::unique_ptr<DiskFile> createUnnamed(const char* dir);

  // The permission bits a file takes when a tool makes it for its user
  // (tar -x, cp): 0666 less the process's umask. What dunpak extracts gets
  // them, where openForCreate made it private. False where files have no
  // such bits (Windows).
  virtual bool usualFileBits(uint32_t* bits);
};

// The operating system's file system.
Disk& realDisk();

// The current folder's path for a message: in the bytes the console shows
// (Linux: as the file functions take it; Windows: in the console's code
// page, else the ANSI code page, a character it lacks as "?"). Empty when
// the system gives none (the folder was removed, say).
std::string currentFolderForConsole();

// Every copy of file contents (the rebuild's, an extraction's, copyAll)
// moves its bytes through one block of this size, whatever their length:
// memory stays at a fixed amount, and a piece near 2 GiB needs no more
// than a small one. A block that stays in the processor's cache copies
// faster than a larger one: on the benchmark's 512 MiB archive 256 KiB
// took about two thirds of the system time of 8 MiB, and a thousand calls
// more cost nothing to speak of.
constexpr uint32_t kCopyBlock = 256u << 10;

// Receives bytes in order, a block at a time; false stops the copy.
using BlockSink = std::function<bool(const uint8_t* bytes, uint32_t length)>;

// Copies everything `from` holds into `to`, then flushes `to` to stable
// storage; the disks' own copies (a staging copy, a backup where links are
// impossible) go through it.
bool copyAll(DiskFile& from, DiskFile& to);

}  // namespace dunmarsh
