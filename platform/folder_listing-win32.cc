// A folder's names through the wide find calls, each brought to the code
// page the narrow file functions take. The narrow find calls would do that
// too, but silently: a character the code page lacks turns into "?", and a
// name so spelled opens nothing. Here such a name is marked unspelled. The
// 8.3 alternate name comes along (FindExInfoStandard), and so does the
// ASCII name that a few names are opened by besides; a large fetch asks the
// file system for many names per request.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/folder_listing.h"
#include "platform/windows_api.h"

namespace dunmarsh {
namespace {

// The code page of the narrow file functions: ANSI unless a program
// switched them to OEM.
UINT fileCodePage() { return AreFileApisANSI() ? GetACP() : GetOEMCP(); }

bool convert(UINT codePage, DWORD flags, const wchar_t* wide, std::string* narrow, BOOL* lossy) {
  narrow->clear();
  const int length = WideCharToMultiByte(codePage, flags, wide, -1, nullptr, 0, nullptr, lossy);
  if (length <= 0) return false;
  narrow->resize(static_cast<size_t>(length));
  if (WideCharToMultiByte(codePage, flags, wide, -1, &(*narrow)[0], length, nullptr, lossy) !=
      length) {
    narrow->clear();
    return false;
  }
  narrow->resize(static_cast<size_t>(length - 1));  // the terminating zero
  return true;
}

// `wide` in the code page `codePage`; false when a character could not be
// spelled there (it was replaced, or only a look-alike was found), `narrow`
// then holding a replacement spelling. UTF-8 spells every character but an
// unpaired surrogate, and takes no replacement flags.
bool narrowed(UINT codePage, const wchar_t* wide, std::string* narrow) {
  const bool utf8 = codePage == CP_UTF8;
  BOOL usedDefault = FALSE;
  if (convert(codePage, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, wide, narrow,
              utf8 ? nullptr : &usedDefault))
    return !usedDefault;
  convert(codePage, 0, wide, narrow, nullptr);
  return false;
}

std::wstring widened(UINT codePage, const std::string& narrow) {
  const int length = MultiByteToWideChar(codePage, 0, narrow.c_str(), -1, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, narrow.c_str(), -1, &wide[0], length);
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

// The file system compares names upcased, by a table of its own in which
// two letters beyond ASCII become ASCII ones: U+0131 (dotless i) "I" and
// U+017F (long s) "S". A name of ASCII and those letters is thus opened by
// an ASCII name that no folding of its ANSI spelling gives; that name, with
// the two letters in upper case, is returned. Empty for any other name.
std::string asciiAlias(const wchar_t* wide) {
  std::string alias;
  bool folded = false;
  for (; *wide != L'\0'; ++wide) {
    if (*wide == 0x0131 || *wide == 0x017F) {
      alias += *wide == 0x0131 ? 'I' : 'S';
      folded = true;
    } else if (*wide < 0x80) {
      alias += static_cast<char>(*wide);
    } else {
      return std::string();
    }
  }
  return folded ? alias : std::string();
}

// A reparse point (a symbolic link, a junction) counts as what its own
// attributes say, a file or a folder.
FolderItem::Kind kindOf(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FolderItem::Kind::kFolder;
  return attributes & FILE_ATTRIBUTE_DEVICE ? FolderItem::Kind::kOther : FolderItem::Kind::kFile;
}

DiskResult failure(DWORD error) {
  return error == ERROR_ACCESS_DENIED ? DiskResult::kDenied : DiskResult::kFailed;
}

void take(UINT codePage, const WIN32_FIND_DATAW& found, std::vector<FolderItem>* items) {
  const std::wstring name = found.cFileName;
  if (name == L"." || name == L"..") return;
  FolderItem item;
  item.spelled = narrowed(codePage, found.cFileName, &item.name);
  std::string shortName;
  if (found.cAlternateFileName[0] != L'\0' &&
      narrowed(codePage, found.cAlternateFileName, &shortName) && shortName != item.name)
    item.shortName = std::move(shortName);
  item.asciiAlias = asciiAlias(found.cFileName);
  item.kind = kindOf(found.dwFileAttributes);
  items->push_back(std::move(item));
}

}  // namespace

DiskResult listFolder(const std::string& path, std::vector<FolderItem>* items) {
  items->clear();
  const UINT codePage = fileCodePage();
  std::wstring pattern = widened(codePage, path);
  if (pattern.empty() && !path.empty()) return DiskResult::kFailed;
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &found,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  // Windows before 7 knows no large fetch, and refuses the flag.
  if (search == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER)
    search = FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &found, FindExSearchNameMatch,
                              nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // A drive's root holds no "." or "..": empty, it holds nothing at all.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? DiskResult::kDone : failure(error);
  }
  DWORD error = ERROR_SUCCESS;
  while (error == ERROR_SUCCESS) {
    take(codePage, found, items);
    if (!FindNextFileW(search, &found)) error = GetLastError();
  }
  FindClose(search);
  if (error == ERROR_NO_MORE_FILES) return DiskResult::kDone;
  items->clear();
  return failure(error);
}

void ListingAhead::start(const std::string& path) {
  task_.reset();  // a listing started before and never taken ends first
  task_ = std::make_unique<BackgroundTask>([this, path] { result_ = listFolder(path, &items_); });
}

DiskResult ListingAhead::take(std::vector<FolderItem>* items) {
  std::unique_ptr<BackgroundTask> task = std::move(task_);
  task->wait();
  *items = std::move(items_);
  return result_;
}

}  // namespace dunmarsh
