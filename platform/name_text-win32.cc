#include "platform/name_text.h"
#include "platform/windows_api.h"

namespace dunmarsh {

// Through UTF-16, refusing any byte the active code page does not map.
bool codePageToUtf8(const std::string& bytes, std::string* utf8) {
  if (bytes.empty()) return utf8->clear(), true;
  const int size = static_cast<int>(bytes.size());
  const int wideLength =
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (wideLength <= 0) return false;
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, &wide[0], wideLength);
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return false;
  utf8->assign(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, &(*utf8)[0], length, nullptr, nullptr);
  return true;
}

// Narrow names on Windows are in the active ANSI code page, as entry names.
std::string systemNameText(const std::string& bytes) { return entryNameText(bytes); }

}  // namespace dunmarsh
