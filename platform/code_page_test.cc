#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include "platform/windows_api.h"
#endif

namespace dunmarsh {
namespace {

struct Case {
  std::string text;
  size_t length;
};

// Every double-byte code page, read by its own table: a "\" (0x5C) that is a
// second byte belongs to its character where the pair is one.
TEST(CodePageTest, DoubleByteCharactersOfEachCodePage) {
  struct PageCase {
    unsigned codePage;
    Case c;
  } cases[] = {
      {936, {"\xD5\x5C", 2}},  {936, {"\x81\x5C", 2}},  {936, {"\xDF\x5C", 2}},
      {936, {"\xD5\xE2", 2}},  {936, {"\x80\x5C", 1}},  {936, {"\x81", 1}},
      {936, {"\x81/", 1}},     {932, {"\x95\x5C", 2}},  {932, {"\x83\x5C", 2}},
      {932, {"\xE0\x40", 2}},  {932, {"\xA0\x5C", 1}},  {932, {"\xB1\x5C", 1}},
      {950, {"\xA5\x5C", 2}},  {950, {"\xB3\x5C", 2}},  {950, {"\xA4\x7F", 1}},
      {949, {"\xB0\xA1", 2}},  {949, {"\x81\x41", 2}},  {949, {"\x81\x5C", 1}},
      {1252, {"\xD5\x5C", 1}}, {1252, {"\x81\x5C", 1}},
  };
  for (const PageCase& p : cases) {
#ifdef _WIN32
    if (!IsValidCodePage(p.codePage)) {
      ADD_FAILURE() << "code page " << p.codePage << " is not installed";
      continue;
    }
#endif
    EXPECT_EQ(characterLengthIn(p.codePage, p.c.text.data(), p.c.text.size()), p.c.length)
        << "code page " << p.codePage << ", first byte "
        << static_cast<int>(static_cast<unsigned char>(p.c.text[0]));
  }
}

#ifdef _WIN32

TEST(CodePageTest, NamesHaveNoOtherSpelling) {
  std::string utf8 = "untouched";
  EXPECT_FALSE(utf8SpellingOf("\xD6\xF7\xBD\xC7.tex", &utf8));
  EXPECT_EQ(utf8, "untouched");
}

#else

TEST(CodePageTest, NamesAreReadAsGbk) {
  const Case cases[] = {
      {"\xD5\x5C", 2}, {"\x81\x5C", 2}, {"\x81\x40", 2}, {"\xFE\xFE", 2}, {"\xD5\x80", 2},
      {"\x81\x7F", 1}, {"\x81\xFF", 1}, {"\x81\x3F", 1}, {"\x81/", 1},    {"\x81:", 1},
      {"\x80\x5C", 1}, {"\xFF\x5C", 1}, {"\x5C\x5C", 1}, {"a\x5C", 1},    {"\x81", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(characterLength(c.text.data(), c.text.size()), c.length)
        << "first byte " << static_cast<int>(static_cast<unsigned char>(c.text[0]));
  }
}

TEST(CodePageTest, Utf8SpellingOfEachCodePage) {
  struct SpellingCase {
    unsigned codePage;
    std::string name;
    const char* utf8;  // null: no other spelling
  } cases[] = {
      {936, "\xD6\xF7\xBD\xC7.tex", "\xE4\xB8\xBB\xE8\xA7\x92.tex"},  // 主角
      {936, "\xD5\x5C.tex", "\xE8\xAA\xA0.tex"},  // a "\" second byte is part of the character
      {932, "\x8E\xE5\x8A\x70.tex", "\xE4\xB8\xBB\xE8\xA7\x92.tex"},
      {950, "\xA5\x44\xA8\xA4.tex", "\xE4\xB8\xBB\xE8\xA7\x92.tex"},
      {949, "\xB0\xA1.tex", "\xEA\xB0\x80.tex"},  // 가
      {1252, "caf\xE9.tex", "caf\xC3\xA9.tex"},   // café
      {936, "hero.tex", nullptr},                 // plain ASCII: nothing to convert
      {936, "\xD6\xF7\xBD.tex", nullptr},         // a lead byte with no character
      {936, "\xFF\xFF.tex", nullptr},             // bytes the code page has no use for
      {936, "\xD6\xF7", "\xE4\xB8\xBB"},
      {936, std::string("\xD6\xF7\0a", 4), nullptr},  // no file name holds a NUL
      {437, "caf\xE9.tex", nullptr},                  // not a code page names are read in
  };
  for (const SpellingCase& c : cases) {
    std::string utf8 = "untouched";
    EXPECT_EQ(utf8SpellingIn(c.codePage, c.name, &utf8), c.utf8 != nullptr)
        << "code page " << c.codePage << ", " << c.name;
    EXPECT_EQ(utf8, c.utf8 != nullptr ? c.utf8 : "untouched") << c.name;
  }
}

// With no code page chosen, names are read as GBK; conversions in a row
// share one descriptor, so each must start from its initial state.
TEST(CodePageTest, Utf8SpellingIsGbkByDefault) {
  std::string utf8;
  EXPECT_FALSE(utf8SpellingOf("\xD6\xF7\xBD", &utf8));
  ASSERT_TRUE(utf8SpellingOf("\xD6\xF7\xBD\xC7", &utf8));
  EXPECT_EQ(utf8, "\xE4\xB8\xBB\xE8\xA7\x92");
  EXPECT_FALSE(utf8SpellingOf("hero.tex", &utf8));
}

#endif

}  // namespace
}  // namespace dunmarsh
