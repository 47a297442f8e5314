// The Windows disk's open file and held folder: transfers at an offset, the
// open that refuses all but regular files, and the look-ups in a folder
// held by its path.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/code_page.h"
#include "platform/disk-win32.h"
#include "platform/disk.h"
#include "platform/folder_listing.h"
#include "platform/unique_handle.h"
#include "platform/windows_api.h"

namespace dunmarsh {
namespace {

// ReadFile and WriteFile take a DWORD count; larger transfers go in pieces.
constexpr size_t kMaxTransfer = size_t{1} << 30;

OVERLAPPED at(uint64_t offset) {
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// Attributes of the opened object, or INVALID_FILE_ATTRIBUTES when it is not
// a file on a disk (a device such as NUL or CON, a pipe).
DWORD diskAttributes(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info))
    return INVALID_FILE_ATTRIBUTES;
  return info.dwFileAttributes;
}

// Whether `name` holds a separator. Read by characters: in a double-byte
// code page the second byte of a character may be that of a backslash.
bool hasSeparator(const std::string& name) {
  for (size_t at = 0; at < name.size(); at += characterLength(&name[at], name.size() - at)) {
    if (name[at] == '\\' || name[at] == '/') return true;
  }
  return false;
}

}  // namespace

FileId idOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileId id;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return id;
}

UniqueHandle openRegular(const char* path, DWORD access, DWORD disposition, DWORD flags,
                         DWORD share) {
  UniqueHandle handle(CreateFileA(path, access, share, nullptr, disposition, flags, nullptr));
  if (!handle) return handle;
  // With OPEN_ALWAYS the error the open returned says whether it created
  // the file; reading its attributes must not overwrite that error.
  const DWORD opened = GetLastError();
  DWORD refused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
  if (flags & FILE_FLAG_OPEN_REPARSE_POINT) refused |= FILE_ATTRIBUTE_REPARSE_POINT;
  DWORD attributes = diskAttributes(handle.get());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & refused) != 0) return UniqueHandle();
  SetLastError(opened);
  return handle;
}

Win32File::Win32File(UniqueHandle handle) : handle_(std::move(handle)) {}

bool Win32File::readAt(void* buffer, size_t count, uint64_t offset, size_t* got) {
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

bool Win32File::writeAt(const void* buffer, size_t count, uint64_t offset) {
  const char* in = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    DWORD want = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
    DWORD n = 0;
    OVERLAPPED where = at(offset + done);
    if (!WriteFile(handle_.get(), in + done, want, &n, &where)) {
      failure_ = systemWords(GetLastError());
      return false;
    }
    if (n == 0) {  // nothing taken and nothing reported: the disk is full
      failure_ = systemWords(ERROR_DISK_FULL);
      return false;
    }
    done += n;
  }
  return true;
}

bool Win32File::size(uint64_t* bytes) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(handle_.get(), &length) || length.QuadPart < 0) return false;
  *bytes = static_cast<uint64_t>(length.QuadPart);
  return true;
}

bool Win32File::sync() {
  if (FlushFileBuffers(handle_.get())) return true;
  failure_ = systemWords(GetLastError());
  return false;
}

bool Win32File::identity(FileId* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle_.get(), &info)) return false;
  *id = idOf(info);
  return true;
}

bool Win32File::attributes(FileAttributes* attributes) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle_.get(), &info)) return false;
  *attributes = FileAttributes();
  attributes->bits = info.dwFileAttributes;
  return true;
}

bool Win32File::setAttributes(const FileAttributes& attributes) {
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

bool Win32File::close() { return handle_.close(); }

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

DiskResult reasonOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return DiskResult::kMissing;
    case ERROR_ACCESS_DENIED:
      return DiskResult::kDenied;
    case ERROR_WRITE_PROTECT:
      return DiskResult::kReadOnly;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return DiskResult::kInUse;
    default:
      return DiskResult::kFailed;
  }
}

std::unique_ptr<DiskFile> wrap(UniqueHandle handle) {
  if (!handle) return nullptr;
  return std::unique_ptr<DiskFile>(new Win32File(std::move(handle)));
}

Win32Directory::Win32Directory(const char* path) : path_(path), prefix_(path) {
  prefix_ += kPathSeparator;
}

std::unique_ptr<DiskFile> Win32Directory::openForRead(const std::string& name, DiskResult* why,
                                                      std::string* systemText) {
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

DiskResult Win32Directory::list(std::vector<FolderItem>* items) {
  if (ahead_.started()) return ahead_.take(items);
  return listFolder(path_, items);
}

void Win32Directory::startListing() { ahead_.start(path_); }

DiskResult Win32Directory::lookUp(const std::string& name) {
  // One component only: a separator would walk on from here.
  if (name.empty() || hasSeparator(name)) return DiskResult::kMissing;
  lookedUp_.assign(prefix_).append(name);
  const DWORD attributes = GetFileAttributesA(lookedUp_.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return DiskResult::kMissing;
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return DiskResult::kDirectory;
  }
  return DiskResult::kDone;
}

}  // namespace dunmarsh
