// The Windows disk's opens that write: the run's lock on the archive it
// updates (openForUpdate), the file a run creates (openForCreate) and the
// copy (createCopy). What a run creates is shared for reading and deletion
// but not writing: no one else writes it, and the run can still rename it
// over the archive while it holds it.
#include <memory>
#include <string>
#include <utility>

#include "platform/disk-win32.h"
#include "platform/disk.h"
#include "platform/unique_handle.h"
#include "platform/windows_api.h"

namespace dunmarsh {
namespace {

constexpr DWORD kCreateShareMode = FILE_SHARE_READ | FILE_SHARE_DELETE;

// The run's lock on an archive: one byte far past the end of any archive
// (they stay below 2 GiB), so that it stands in no reader's way. Held by
// the handle, and let go when it closes.
constexpr DWORD kRunLockOffsetHigh = 0x7FFFFFFF;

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

}  // namespace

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

// A link planted at the name must not make us empty another file: the
// reparse point itself is opened, not what it points at, and refused.
// DELETE access makes an open by a program that does not share deletion
// fail here, before anything was touched, rather than at the swap; sharing
// no writing makes a second run fail here too.
UniqueHandle createOrOpen(const char* path, bool* created, DiskResult* why,
                          std::string* systemText) {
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
  if (special) {
    *why = DiskResult::kNotRegular;
    return handle;
  }
  *why = reasonOf(error);
  *systemText = systemWords(error);
  return handle;
}

bool takeForCreate(HANDLE handle, DiskResult* why, std::string* systemText) {
  BY_HANDLE_FILE_INFORMATION info;
  LARGE_INTEGER start = {};
  if (!GetFileInformationByHandle(handle, &info) || info.nNumberOfLinks > 1) {
    *why = DiskResult::kNotRegular;
    return false;
  }
  if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    *why = DiskResult::kFailed;
    *systemText = systemWords(GetLastError());
    return false;
  }
  return true;
}

std::unique_ptr<DiskFile> createCopyFile(const char* from, const char* to, DiskResult* result) {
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

}  // namespace dunmarsh
