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

#ifdef _WIN32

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
      {932, {"\xA0\x5C", 1}},  {950, {"\xA5\x5C", 2}},  {950, {"\xB3\x5C", 2}},
      {949, {"\xB0\xA1", 2}},  {949, {"\x81\x5C", 1}},  // not a pair in code page 949
      {1252, {"\xD5\x5C", 1}}, {1252, {"\x81\x5C", 1}},
  };
  for (const PageCase& p : cases) {
    if (!IsValidCodePage(p.codePage)) {
      ADD_FAILURE() << "code page " << p.codePage << " is not installed";
      continue;
    }
    EXPECT_EQ(characterLengthIn(p.codePage, p.c.text.data(), p.c.text.size()), p.c.length)
        << "code page " << p.codePage << ", first byte "
        << static_cast<int>(static_cast<unsigned char>(p.c.text[0]));
  }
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

#endif

}  // namespace
}  // namespace dunmarsh
