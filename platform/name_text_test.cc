#include "platform/name_text.h"

#include <gtest/gtest.h>

namespace dunmarsh {
namespace {

TEST(NameTextTest, IsUtf8TellsWellFormedText) {
  const struct {
    const char* text;
    bool utf8;
  } cases[] = {
      {"plain.txt", true},
      {"\xe8\xaa\xa0.txt", true},   // U+8AA0
      {"\xf0\x9f\x98\x80", true},   // U+1F600
      {"\xd5\x5c.txt", false},      // code page 936, not UTF-8
      {"\xc0\xaf", false},          // "/" spelt long
      {"\xe0\x80\xaf", false},      // the same in three bytes
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xe8\xaa", false},          // cut short
      {"\x80", false},              // a continuation byte alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isUtf8(c.text), c.utf8);
  }
}

}  // namespace
}  // namespace dunmarsh
