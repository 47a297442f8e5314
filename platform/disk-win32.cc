// The file system through the Win32 ANSI calls: 8-bit names go to the system
// unchanged, in the ANSI code page. Every open but openForCreate shares the
// file for reading and writing but not for deletion, so while the tool holds
// a file open no process, this one included, can delete or rename it. The
// temporary file is the other way round: shared for reading and deletion
// but not writing, so no one else writes it, and the run can still rename it
// over the archive while it holds it.
//
// This file holds the Disk; the open file and the held folder are in
// disk_file-win32.cc, the opens that write in disk_create-win32.cc, and
// disk-win32.h declares what the three share.

#include "platform/disk-win32.h"

#include <string>
#include <utility>

#include "platform/disk.h"
#include "platform/interrupts.h"
#include "platform/unique_handle.h"
#include "platform/windows_api.h"

namespace dunmarsh {
namespace {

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

  std::unique_ptr<DiskFile> openForCreate(const char* path, DiskResult* why,
                                          std::string* systemText) override {
    DiskResult ignored;
    std::string ignoredText;
    if (!why) why = &ignored;
    if (!systemText) systemText = &ignoredText;
    *why = DiskResult::kDone;
    systemText->clear();
    bool created = false;
    UniqueHandle handle = createOrOpen(path, &created, why, systemText);
    if (!handle) return nullptr;
    if (takeForCreate(handle.get(), why, systemText)) return wrap(std::move(handle));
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
    return createCopyFile(from, to, result);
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

// Asked in UTF-16, which holds every name, then put in the code page the
// console shows text in: the narrow call would give the ANSI code page's.
std::string currentFolderForConsole() {
  const DWORD wanted = GetCurrentDirectoryW(0, nullptr);
  if (wanted == 0) return std::string();
  std::wstring wide(wanted, L'\0');
  const DWORD length = GetCurrentDirectoryW(wanted, &wide[0]);
  if (length == 0 || length >= wanted) return std::string();
  UINT codePage = GetConsoleOutputCP();
  if (codePage == 0) codePage = CP_ACP;  // no console: a file, read as ANSI text
  const int wideLength = static_cast<int>(length);
  const int size =
      WideCharToMultiByte(codePage, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), wideLength, &text[0], size, nullptr, nullptr);
  return text;
}

}  // namespace dunmarsh
