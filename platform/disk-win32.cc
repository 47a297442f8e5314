// The file system through the Win32 ANSI calls: 8-bit names go to the system
// unchanged, in the ANSI code page. Every open but openForCreate shares the
// file for reading and writing but not for deletion, so while the tool holds
// a file open no process, this one included, can delete or rename it. The
// temporary file is the other way round: shared for reading and deletion
// but not writing, so no one else writes it, and the run can still rename it
// over the archive while it holds it.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/code_page.h"
#include "platform/disk.h"
#include "platform/folder_listing.h"
#include "platform/interrupts.h"
#include "platform/unique_handle.h"
#include "platform/windows_api.h"

namespace dunmarsh {
namespace {

constexpr DWORD kShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kCreateShareMode = FILE_SHARE_READ | FILE_SHARE_DELETE;

// ReadFile and WriteFile take a DWORD count; larger transfers go in pieces.
constexpr size_t kMaxTransfer = size_t{1} << 30;

OVERLAPPED at(uint64_t offset) {
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

FileId idOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileId id;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return id;
}

// Attributes of the opened object, or INVALID_FILE_ATTRIBUTES when it is not
// a file on a disk (a device such as NUL or CON, a pipe).
DWORD diskAttributes(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info))
    return INVALID_FILE_ATTRIBUTES;
  return info.dwFileAttributes;
}

// Opens `path` and returns the handle only when it is a regular file: not a
// directory or a device, and, for the opens that do not follow links
// (FILE_FLAG_OPEN_REPARSE_POINT), not a reparse point either. An open that
// follows links sees the target's attributes; a target may carry a reparse
// point of its own (a compressed or cloud file) and is still a file.
UniqueHandle openRegular(const char* path, DWORD access, DWORD disposition, DWORD flags,
                         DWORD share = kShareMode) {
  UniqueHandle handle(CreateFileA(path, access, share, nullptr, disposition, flags, nullptr));
  if (!handle) return handle;
  DWORD refused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
  if (flags & FILE_FLAG_OPEN_REPARSE_POINT) refused |= FILE_ATTRIBUTE_REPARSE_POINT;
  DWORD attributes = diskAttributes(handle.get());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & refused) != 0) return UniqueHandle();
  return handle;
}

class Win32File : public DiskFile {
 public:
  explicit Win32File(UniqueHandle handle) : handle_(std::move(handle)) {}

  bool readAt(void* buffer, size_t count, uint64_t offset, size_t* got) override {
    *got = 0;
    char* out = static_cast<char*>(buffer);
    while (*got < count) {
      DWORD want = static_cast<DWORD>(std::min(count - *got, kMaxTransfer));
      DWORD n = 0;
      OVERLAPPED where = at(offset + *got);
      if (!ReadFile(handle_.get(), out + *got, want, &n, &where)) {
        // A positioned read that starts at or past the end reports EOF as
        // an error; for us it is just the end of the file.
        return GetLastError() == ERROR_HANDLE_EOF;
      }
      if (n == 0) break;
      *got += n;
    }
    return true;
  }

  bool writeAt(const void* buffer, size_t count, uint64_t offset) override {
    const char* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
      DWORD want = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
      DWORD n = 0;
      OVERLAPPED where = at(offset + done);
      if (!WriteFile(handle_.get(), in + done, want, &n, &where) || n == 0) return false;
      done += n;
    }
    return true;
  }

  bool size(uint64_t* bytes) override {
    LARGE_INTEGER length;
    if (!GetFileSizeEx(handle_.get(), &length) || length.QuadPart < 0) return false;
    *bytes = static_cast<uint64_t>(length.QuadPart);
    return true;
  }

  bool sync() override { return FlushFileBuffers(handle_.get()) != 0; }

  bool identity(FileId* id) override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_.get(), &info)) return false;
    *id = idOf(info);
    return true;
  }

  bool attributes(FileAttributes* attributes) override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_.get(), &info)) return false;
    *attributes = FileAttributes();
    attributes->bits = info.dwFileAttributes;
    return true;
  }

  bool setAttributes(const FileAttributes& attributes) override {
    // The archive bit says whether a file changed since it was backed up:
    // the file keeps the one the system gave it.
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_.get(), &info)) return false;
    FILE_BASIC_INFO basic = {};  // times of zero stay as they are
    basic.FileAttributes =
        (attributes.bits & kept) | (info.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE);
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handle_.get(), FileBasicInfo, &basic, sizeof basic) != 0;
  }

  bool close() override { return handle_.close(); }

  HANDLE get() const { return handle_.get(); }

 private:
  UniqueHandle handle_;
};

// The run's lock on an archive: one byte far past the end of any archive
// (they stay below 2 GiB), so that it stands in no reader's way. Held by
// the handle, and let go when it closes.
constexpr DWORD kRunLockOffsetHigh = 0x7FFFFFFF;

// Takes the run's lock; kBusy when another run holds it. A file system
// that keeps no locks lets the run go on.
DiskResult lockForRun(HANDLE handle) {
  OVERLAPPED where = {};
  where.OffsetHigh = kRunLockOffsetHigh;
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
    return DiskResult::kDone;
  const DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return DiskResult::kBusy;
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ? DiskResult::kDone
                                                                         : DiskResult::kFailed;
}

DiskResult reasonOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return DiskResult::kMissing;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return DiskResult::kDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return DiskResult::kInUse;
    default:
      return DiskResult::kFailed;
  }
}

// What stands at `path`, asked through a handle with no access at all,
// which reads only metadata and never touches a device: kDone for a
// regular file on a disk.
DiskResult kindAt(const char* path) {
  UniqueHandle query(CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!query) {
    const DWORD error = GetLastError();
    // A file held without any sharing refuses even this open; the real one
    // says why next.
    return error == ERROR_SHARING_VIOLATION ? DiskResult::kDone : reasonOf(error);
  }
  if (GetFileType(query.get()) != FILE_TYPE_DISK) return DiskResult::kNotRegular;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(query.get(), &info)) return DiskResult::kNotRegular;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return DiskResult::kDirectory;
  return info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE ? DiskResult::kNotRegular
                                                       : DiskResult::kDone;
}

std::unique_ptr<DiskFile> wrap(UniqueHandle handle) {
  if (!handle) return nullptr;
  return std::unique_ptr<DiskFile>(new Win32File(std::move(handle)));
}

// Removes a file left at `path` by a run that was killed. The open asks for
// deletion without sharing it: a live run's copy, whose handle has delete
// access, refuses it (busy). The file goes when the handle closes.
DiskResult removeLeftover(const char* path) {
  UniqueHandle handle(
      CreateFileA(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return DiskResult::kDone;
    return error == ERROR_SHARING_VIOLATION ? DiskResult::kBusy : DiskResult::kFailed;
  }
  return DiskResult::kDone;  // closing the handle removes the file
}

// The system's own words for `error`, without the line break it ends with.
std::string systemWords(DWORD error) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, sizeof text, nullptr);
  while (length > 0 &&
         (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' '))
    --length;
  if (length == 0) return "error " + std::to_string(error);
  return std::string(text, length);
}

// Whether `name` holds a separator. Read by characters: in a double-byte
// code page the second byte of a character may be that of a backslash.
bool hasSeparator(const std::string& name) {
  for (size_t at = 0; at < name.size(); at += characterLength(&name[at], name.size() - at)) {
    if (name[at] == '\\' || name[at] == '/') return true;
  }
  return false;
}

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
  explicit Win32Directory(const char* path) : path_(path), prefix_(path) {
    prefix_ += kPathSeparator;
  }

  std::unique_ptr<DiskFile> openForRead(const std::string& name, DiskResult* why,
                                        std::string* systemText) override {
    DiskResult ignoredWhy;
    std::string ignoredText;
    if (!why) why = &ignoredWhy;
    if (!systemText) systemText = &ignoredText;
    systemText->clear();
    *why = lookUp(name);
    if (*why != DiskResult::kDone) return nullptr;
    UniqueHandle handle(CreateFileA(lookedUp_.c_str(), GENERIC_READ, kShareMode, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
      const DWORD error = GetLastError();
      *why = reasonOf(error);
      if (*why == DiskResult::kInUse) *why = DiskResult::kFailed;
      if (*why != DiskResult::kMissing) *systemText = systemWords(error);
      return nullptr;
    }
    // A device (NUL, CON) answers to its name in every folder.
    const DWORD attributes = diskAttributes(handle.get());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DEVICE)) {
      *why = DiskResult::kNotRegular;
      return nullptr;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      *why = DiskResult::kDirectory;
      return nullptr;
    }
    return wrap(std::move(handle));
  }

  DiskResult list(std::vector<FolderItem>* items) override { return listFolder(path_, items); }

 private:
  // The path of `name` in lookedUp_, and what its attributes say: kMissing
  // or kDirectory, or kDone for anything that is to be opened to tell.
  DiskResult lookUp(const std::string& name) {
    // One component only: a separator would walk on from here.
    if (name.empty() || hasSeparator(name)) return DiskResult::kMissing;
    lookedUp_.assign(prefix_).append(name);
    const DWORD attributes = GetFileAttributesA(lookedUp_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return DiskResult::kMissing;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      return DiskResult::kDirectory;
    }
    return DiskResult::kDone;
  }

  std::string path_;
  std::string prefix_;    // the path and a separator
  std::string lookedUp_;  // one string for all look-ups
};

// Creates `path` (*created) or opens the file there, for openForCreate. A
// link planted at the name must not make us empty another file: the
// reparse point itself is opened, not what it points at, and refused.
// DELETE access makes an open by a program that does not share deletion
// fail here, before anything was touched, rather than at the swap; sharing
// no writing makes a second run fail here too.
UniqueHandle createOrOpen(const char* path, bool* created, DiskResult* why) {
  UniqueHandle handle =
      openRegular(path, GENERIC_WRITE | DELETE, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, kCreateShareMode);
  *created = handle && GetLastError() != ERROR_ALREADY_EXISTS;
  if (handle) return handle;
  const DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    *why = DiskResult::kBusy;
    return handle;
  }
  const DWORD attributes = GetFileAttributesA(path);
  const bool special = attributes != INVALID_FILE_ATTRIBUTES &&
                       (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE |
                                      FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
  *why = special ? DiskResult::kNotRegular : reasonOf(error);
  return handle;
}

// A file with more than one name, a hard link, is refused before it is
// emptied; then it is emptied.
bool takeForCreate(HANDLE handle, DiskResult* why) {
  BY_HANDLE_FILE_INFORMATION info;
  LARGE_INTEGER start = {};
  if (!GetFileInformationByHandle(handle, &info) || info.nNumberOfLinks > 1) {
    *why = DiskResult::kNotRegular;
    return false;
  }
  if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    *why = DiskResult::kFailed;
    return false;
  }
  return true;
}

class Win32Disk : public Disk {
 public:
  std::unique_ptr<DiskFile> openForUpdate(const char* path, DiskResult* why) override {
    DiskResult ignored;
    if (!why) why = &ignored;
    *why = kindAt(path);
    if (*why != DiskResult::kDone) return nullptr;
    UniqueHandle handle =
        openRegular(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (!handle) {
      const DWORD error = GetLastError();
      *why = error == ERROR_SUCCESS ? DiskResult::kNotRegular : reasonOf(error);
      return nullptr;
    }
    *why = lockForRun(handle.get());
    if (*why != DiskResult::kDone) return nullptr;
    return wrap(std::move(handle));
  }

  std::unique_ptr<DiskFile> openForCreate(const char* path, DiskResult* why) override {
    DiskResult ignored;
    if (!why) why = &ignored;
    *why = DiskResult::kDone;
    bool created = false;
    UniqueHandle handle = createOrOpen(path, &created, why);
    if (!handle) return nullptr;
    if (takeForCreate(handle.get(), why)) return wrap(std::move(handle));
    // What this call created goes again; the handle has delete access.
    if (created) {
      FILE_DISPOSITION_INFO dispose = {TRUE};
      SetFileInformationByHandle(handle.get(), FileDispositionInfo, &dispose, sizeof dispose);
    }
    return nullptr;
  }

  std::unique_ptr<DiskFile> openForRead(const char* path) override {
    return wrap(openRegular(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  }

  std::unique_ptr<DiskDirectory> openDirectory(const char* path, DiskResult* why) override {
    DiskResult ignored;
    if (!why) why = &ignored;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      *why = reasonOf(GetLastError());
      if (*why == DiskResult::kInUse) *why = DiskResult::kFailed;
      return nullptr;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      *why = DiskResult::kNotFolder;
      return nullptr;
    }
    *why = DiskResult::kDone;
    return std::unique_ptr<DiskDirectory>(new Win32Directory(path));
  }

  bool identityOf(const char* path, FileId* id) override {
    // No data access: the handle only reads the file's identity, so it
    // shares everything and never stands in another opener's way.
    // FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened too.
    UniqueHandle handle(CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(handle.get(), &info) != 0;
    if (ok) *id = idOf(info);
    return ok;
  }

  bool nameIdentityOf(const char* path, FileId* id) override {
    UniqueHandle handle(CreateFileA(
        path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle || !GetFileInformationByHandle(handle.get(), &info)) return false;
    *id = idOf(info);
    return true;
  }

  std::string resolveLink(const char* path) override {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return path;
    UniqueHandle handle(CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    char final[MAX_PATH + 8];
    const DWORD length =
        handle ? GetFinalPathNameByHandleA(handle.get(), final, sizeof final, FILE_NAME_NORMALIZED)
               : 0;
    if (length == 0 || length >= sizeof final) return path;
    std::string resolved(final, length);
    // "\\?\C:\..." names a drive path: the plain form is the same file.
    if (resolved.compare(0, 4, "\\\\?\\") == 0 && resolved.size() > 6 && resolved[5] == ':')
      resolved.erase(0, 4);
    return resolved;
  }

  bool removeFile(const char* path) override { return DeleteFileA(path) != 0; }

  bool renameNoReplace(const char* from, const char* to) override {
    // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing name.
    return MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH) != 0;
  }

  DiskResult replaceFile(const char* from, const char* to) override {
    // Two names of one file (the backup left as a second name of the
    // archive by a killed run): the source name goes.
    FileId source, target;
    if (identityOf(from, &source) && identityOf(to, &target) && source == target)
      return DeleteFileA(from) ? DiskResult::kDone : DiskResult::kFailed;
    // Renames over the target in one step; without MOVEFILE_COPY_ALLOWED a
    // move to another volume fails rather than copying under the name.
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return DiskResult::kDone;
    }
    return GetLastError() == ERROR_NOT_SAME_DEVICE ? DiskResult::kOtherVolume : DiskResult::kFailed;
  }

  // FAT and many network volumes have no hard links: the call fails there.
  bool linkFile(const char* existing, const char* newName) override {
    return CreateHardLinkA(newName, existing, nullptr) != 0;
  }

  std::unique_ptr<DiskFile> createCopy(const char* from, const char* to,
                                       DiskResult* result) override {
    *result = DiskResult::kFailed;
    // The source may be held by this run with sharing of reading and
    // deletion: this open must share both, and writing too.
    UniqueHandle in(CreateFileA(from, GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in) return nullptr;
    Win32File source(std::move(in));
    *result = removeLeftover(to);
    if (*result != DiskResult::kDone) return nullptr;
    *result = DiskResult::kFailed;
    // No other writer, and deletion shared so that it can be renamed while
    // still open; another run's removeLeftover finds it busy.
    UniqueHandle out(CreateFileA(to, GENERIC_READ | GENERIC_WRITE | DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return nullptr;
    std::unique_ptr<Win32File> target(new Win32File(std::move(out)));
    if (!copyAll(source, *target)) {
      target.reset();
      DeleteFileA(to);
      return nullptr;
    }
    *result = DiskResult::kDone;
    return target;
  }

  bool directoryExists(const char* path) override {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  bool createDirectory(const char* path) override { return CreateDirectoryA(path, nullptr) != 0; }

  std::unique_ptr<DiskFile> createNew(const char* path) override {
    // CREATE_NEW fails on any existing name, a reparse point included. A
    // device name (NUL, CON) is refused by openRegular after the open.
    return wrap(openRegular(path, GENERIC_WRITE, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
  }

  // Windows makes a directory change durable with the file system's own
  // journal; there is no directory handle to flush.
  bool syncDirectoryOf(const char*) override { return true; }

  void removeOnInterrupt(const char* path) override { interruptRemoves(path); }
};

}  // namespace

Disk& realDisk() {
  static Win32Disk disk;
  return disk;
}

}  // namespace dunmarsh
