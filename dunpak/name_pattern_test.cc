#include "dunpak/name_pattern.h"

#include <gtest/gtest.h>

namespace dunmarsh {
namespace {

TEST(NamePatternTest, MatchesAsARebuildMatchesNames) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"hero.tex", "hero.tex", true},
      {"HERO.TEX", "hero.tex", true},  // ASCII letters in either case
      {"hero.tex", "hero.te", false},
      {"*.tex", "hero.TEX", true},
      {"*.tex", ".tex", true},  // a star takes none too
      {"*.tex", "hero.texx", false},
      {"hero?.*", "hero1.dds", true},
      {"hero?.*", "hero.dds", false},
      {"hero?.*", "hero12.dds", false},
      {"*o*o*", "hero.foo", true},
      {"*o*o*x", "hero.foo", false},
      {"[a-c]*", "Bat.x", true},  // ranges fold too
      {"[!a-c]*", "bat.x", false},
      {"[^a-c]*", "dog.x", true},
      {"[]]x", "]x", true},    // "]" first is listed
      {"[abc", "[abc", true},  // no "]": the "[" stands for itself
      {"[abc", "a", false},
      // Code page 936: 0x81 0x41 and 0x81 0x61 are two characters, not one
      // in two cases; a double-byte character is one character for "?".
      {"\x81\x61.txt", "\x81\x41.txt", false},
      {"?.txt", "\x81\x41.txt", true},
      {"??.txt", "\x81\x41.txt", false},
      // The second byte 0x5C is no "\": a pattern's "\" never meets it.
      {"*\\*", "\xd5\x5c.txt", false},
      {"\xd5\x5c.*", "\xd5\x5c.txt", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " against " + c.name);
    EXPECT_EQ(NamePattern(c.pattern).matches(c.name), c.matches);
  }
}

#ifndef _WIN32
// A pattern typed in UTF-8 matches a name's UTF-8 spelling (code page 936
// here, DUNMARSH_CODEPAGE being unset in the tests).
TEST(NamePatternTest, AUtf8PatternMatchesTheUtf8Spelling) {
  EXPECT_TRUE(NamePattern("\xe8\xaa\xa0.TXT").matches("\xd5\x5c.txt"));  // 誠.txt
  EXPECT_TRUE(NamePattern("\xe8\xaa\xa0*")
                  .matches("\xd5\x5c"
                           "ABC.txt"));
  EXPECT_TRUE(NamePattern("?.txt").matches("\xd5\x5c.txt"));
  EXPECT_FALSE(NamePattern("\xe8\xaa\xa0?.txt").matches("\xd5\x5c.txt"));
}
#endif

}  // namespace
}  // namespace dunmarsh
