#include "platform/display_name.h"

#include <gtest/gtest.h>

#include <string>

namespace dunmarsh {
namespace {

// An entry's name in UTF-8 (code page 936, the tests' own on every system):
// whole where it converts; else character by character, a byte that begins
// no character escaped and the byte after it read by itself. Control bytes
// stay: the CSV files quote them.
TEST(DisplayNameTest, EntryNamesAsUtf8) {
  const struct {
    std::string stored, utf8;
  } cases[] = {
      {"hero.tex", "hero.tex"},
      {"", ""},
      {"\xD6\xF7\xBD\xC7.tex", "\xE4\xB8\xBB\xE8\xA7\x92.tex"},
      {"\xD6\xF7\xBD.tex", "\xE4\xB8\xBB\\xbd.tex"},
      {"\xD6\xF7\xBD", "\xE4\xB8\xBB\\xbd"},
      {"\xBD/\xD6\xF7", "\\xbd/\xE4\xB8\xBB"},
      {"\xBD\\", "\xE7\xB5\x93"},  // a "\" that is a second byte belongs to its character
      {std::string("tab\there\x7f", 9), std::string("tab\there\x7f", 9)},
      {"\xD6\xF7\x01\xBD\xC7", "\xE4\xB8\xBB\x01\xE8\xA7\x92"},
  };
  for (const auto& c : cases) EXPECT_EQ(entryNameAsUtf8(c.stored), c.utf8) << c.stored;
}

}  // namespace
}  // namespace dunmarsh
