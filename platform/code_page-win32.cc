#include <string>

#include "platform/code_page.h"
#include "platform/windows_api.h"

namespace dunmarsh {

// A lead byte whose pair the code page cannot convert counts as a character
// of its own, so that its next byte is looked at by itself: Windows may
// handle an invalid pair either way, and a "\" must never slip through.
size_t characterLengthIn(unsigned codePage, const char* text, size_t length) {
  if (length < 2 || !IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[0]))) return 1;
  wchar_t wide[2];
  return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, 2, wide, 2) == 1 ? 2 : 1;
}

size_t characterLength(const char* text, size_t length) {
  return characterLengthIn(CP_ACP, text, length);
}

// The file functions take the name's own bytes, in the active code page.
bool utf8SpellingOf(const std::string&, std::string*) { return false; }

bool fileNamesAreUtf8() { return false; }

bool charactersOf(const std::string& name, std::string* utf8) {
  if (name.empty()) {
    utf8->clear();
    return true;
  }
  const int length = static_cast<int>(name.size());
  const int wideLength =
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), length, nullptr, 0);
  if (wideLength <= 0) return false;
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), length, &wide[0], wideLength);
  const int utf8Length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (utf8Length <= 0) return false;
  utf8->assign(static_cast<size_t>(utf8Length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, &(*utf8)[0], utf8Length, nullptr,
                      nullptr);
  return utf8->find('\0') == std::string::npos;
}

bool codePageSpellingOf(const std::string&, std::string*) { return false; }

bool utf8SpellingIn(unsigned, const std::string&, std::string*) { return false; }

}  // namespace dunmarsh
