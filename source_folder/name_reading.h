// How a file name in a folder is read: each name one way, decided by the
// name alone, so that no file can stand for two entries and no entry's
// file can be taken for another's. Extraction writes names by the same
// rule, so that what it writes reads back as the entry it came from.
//
// Under a UTF-8 locale (never on Windows) a name that is UTF-8 and holds a
// character beyond ASCII is read as UTF-8: it stands for the name in the
// code page that converts to it and back. Any other name, and every name
// under another locale, is read as bytes of the code page, standing for
// the name of those very bytes.
//
// So a name of the code page whose bytes happen to be UTF-8 (code page
// 936's "\xCE\xB1", or a name stored as UTF-8) is reached by no file under
// a UTF-8 locale: a file of those bytes is read as UTF-8 and stands for
// another name (the UTF-8 spelling of code page 936's "\xA6\xC1").
#pragma once

#include <string>

namespace dunmarsh {

class NameReading {
 public:
  // The locale's way (platform/code_page.h, fileNamesAreUtf8).
  static NameReading ofLocale();

  explicit NameReading(bool utf8Locale) : utf8Locale_(utf8Locale) {}

  // Whether a file named `fileName` is read as UTF-8.
  bool readsAsUtf8(const std::string& fileName) const;

  // The file name that stands for `name`, the bytes an entry forms its
  // name of: its UTF-8 spelling where it is read so, else `name` itself.
  // Empty when no file name stands for it: `name` would be read as UTF-8
  // and stand for another name.
  std::string fileNameFor(const std::string& name) const;

  // The name in the code page a file named `fileName` stands for; empty
  // when it stands for none (UTF-8 that the code page can't spell).
  std::string nameFor(const std::string& fileName) const;

 private:
  bool utf8Locale_;
};

}  // namespace dunmarsh
