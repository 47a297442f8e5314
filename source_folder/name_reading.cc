#include "source_folder/name_reading.h"

#include <algorithm>

#include "platform/code_page.h"
#include "source_folder/name_folding.h"

namespace dunmarsh {

NameReading NameReading::ofLocale() { return NameReading(fileNamesAreUtf8()); }

bool NameReading::readsAsUtf8(const std::string& fileName) const {
  if (!utf8Locale_) return false;
  const bool beyondAscii = std::any_of(fileName.begin(), fileName.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80;
  });
  return beyondAscii && isUtf8(fileName);
}

std::string NameReading::fileNameFor(const std::string& name) const {
  std::string spelling;
  // Spelt in UTF-8 only where the spelling leads back to this very name: a
  // code page that gives two names one spelling leaves the second as bytes.
  if (utf8Locale_ && utf8SpellingOf(name, &spelling) && nameFor(spelling) == name) return spelling;
  return readsAsUtf8(name) ? std::string() : name;
}

std::string NameReading::nameFor(const std::string& fileName) const {
  if (!readsAsUtf8(fileName)) return fileName;
  std::string name;
  return codePageSpellingOf(fileName, &name) ? name : std::string();
}

}  // namespace dunmarsh
