#include "archive/windows_names.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include "platform/windows_api.h"
#endif

namespace dunmarsh {
namespace {

// Names are read as GBK on POSIX; on Windows in the active ANSI code page,
// which tests/run makes 936 (GBK) for wine.
bool readAsGbk() {
#ifdef _WIN32
  return GetACP() == 936;
#else
  return true;
#endif
}

TEST(WindowsNamesTest, RefusedAndHeldNames) {
  if (!readAsGbk()) GTEST_SKIP() << "names are not read as GBK here";
  const struct {
    std::string name;
    std::string why;
  } cases[] = {
      {"map.dat", ""},
      {"a<b.txt", "it holds the character <"},
      {"a|b.txt", "it holds the character |"},
      {"q\".txt", "it holds the character \""},
      {"star*.txt", "it holds the character *"},
      {std::string("tab\t.txt"), "it holds a control character"},
      {"CON.txt", "CON is a device name"},
      {"con", "con is a device name"},
      {"Nul.", "Nul is a device name"},
      {"LPT1.dat", "LPT1 is a device name"},
      {"COM9 .x", "COM9  is a device name"},
      {"CONOUT$.txt", "CONOUT$ is a device name"},
      {"COM10.txt", ""},
      {"CONSOLE.txt", ""},
      {"xCON.txt", ""},
      // The second byte of a double-byte character is no '|' of its own.
      {"\x81|.dat", ""},
      {"\xb5\xd8\xcd\xbc.dat", ""},
      // A lone lead byte at the end is a character of its own.
      {"a|\x81", "it holds the character |"},
      // So is a byte after a lead byte that makes no character with it:
      // "?", a control byte or a quote there is refused.
      {"\x81?.txt", "it holds the character ?"},
      {"\xd5\x01.txt", "it holds a control character"},
      {"\xfe\".txt", "it holds the character \""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(whyWindowsCannotHold(c.name), c.why);
  }
}

}  // namespace
}  // namespace dunmarsh
