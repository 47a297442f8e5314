#include "archive/replacement_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#ifdef _WIN32
#include "platform/windows_api.h"
#endif

namespace dunmarsh {
namespace {

// A 48-byte record with the given name and extension fields, copied in as
// raw bytes (no terminator added).
struct Record {
  uint8_t bytes[kEntryLength] = {};
  Record(const char* name, size_t nameBytes, const char* extension, size_t extensionBytes) {
    std::memcpy(bytes, name, nameBytes);
    std::memcpy(bytes + 21, extension, extensionBytes);
  }
};

const std::string sep(1, kPathSeparator);

// Names are read as GBK on POSIX; on Windows in the active ANSI code page,
// which tests/run makes 936 (GBK) for wine. Why they are not read as GBK
// here, or empty when they are.
std::string notGbk() {
#ifdef _WIN32
  if (GetACP() != 936) return "the active code page is " + std::to_string(GetACP()) + ", not 936";
#endif
  return std::string();
}

TEST(ReplacementPathTest, NameDotExtensionInTheDirectory) {
  struct Case {
    Record record;
    std::string path;
  } cases[] = {
      {Record("hero", 5, "tex", 3), "mods" + sep + "hero.tex"},
      {Record("hero", 5, "db\0", 3), "mods" + sep + "hero.db"},
      {Record("hero", 5, "\0xy", 3), "mods" + sep + "hero."},
      // No NUL in the 21 name bytes: all of them, and nothing beyond.
      {Record("abcdefghijklmnopqrstu", 21, "dat", 3), "mods" + sep + "abcdefghijklmnopqrstu.dat"},
      {Record("a b", 4, "x", 2), "mods" + sep + "a b.x"},
      {Record("...", 4, "x", 2), "mods" + sep + "....x"},
  };
  for (const Case& c : cases) {
    Record record = c.record;
    EXPECT_EQ(replacementPath("mods", PackEntry(record.bytes)), c.path);
  }
}

// Names come from the archive: none may steer the lookup out of the source
// directory, whatever the code page.
TEST(ReplacementPathTest, NamesThatLeaveTheDirectoryHaveNoPath) {
  Record records[] = {
      Record("..", 3, "tex", 3),
      Record(".", 2, "tex", 3),
      Record("../etc/x", 9, "tex", 3),
      Record("sub/hero", 9, "tex", 3),
      Record("..\\game", 8, "pak", 3),
      Record("C:hero", 7, "tex", 3),
      Record("hero", 5, "/x", 3),
      Record("hero", 5, "a\\b", 3),
      Record("\\", 2, "tex", 3),
      Record("hero", 5, "\\", 2),
      // "/" and ":" never belong to a double-byte character.
      Record("\x81/x", 4, "tex", 3),
      Record("\xD5:x", 4, "tex", 3),
      Record("hero", 5, "\xD5/", 3),
      // Formed names of dots alone: "." and ".." name the directory or its
      // parent whatever the name and extension held.
      Record("", 1, ".", 2),
      Record(".", 2, "", 1),
      Record("", 1, "", 1),
      Record("", 1, "..", 3),
  };
  for (Record& record : records) {
    PackEntry entry(record.bytes);
    EXPECT_EQ(replacementPath("mods", entry), "") << entry.name() << "." << entry.extension();
  }
}

// In GBK the second byte of a character can be 0x5C: D5 5C, 81 5C and DF 5C
// are characters, not a separator; a 0x5C after a complete character is one.
TEST(ReplacementPathTest, DoubleByteNamesInGbk) {
  if (!notGbk().empty()) GTEST_SKIP() << notGbk();
  struct Case {
    Record record;
    bool safe;
  } cases[] = {
      {Record("\xD5\x5C", 3, "tex", 3), true},
      {Record("\x81\x5C", 3, "tex", 3), true},
      {Record("hero", 5, "\xDF\x5C", 3), true},
      {Record("a\xD5\x5C\x81\x5C"
              "b",
              7, "\xDF\x5Cx", 3),
       true},
      {Record("\xD5\xE2", 3, "tex", 3), true},
      // A lead byte at the end of the name or extension stands alone.
      {Record("ab\x81", 4, "x\x81", 3), true},
      {Record("\xD5\x5C\x5C", 4, "tex", 3), false},
      {Record("\x5C\xD5\x5C", 4, "tex", 3), false},
      {Record("\xD5\xD5\x5C", 4, "tex", 3), false},  // D5 D5, then a bare 5C
      {Record("hero", 5, "\xD5\x5C\x5C", 3), false},
      // Not lead bytes: 0x80 and 0xFF.
      {Record("\x80\x5C", 3, "tex", 3), false},
      {Record("\xFF\x5C", 3, "tex", 3), false},
  };
  for (Case& c : cases) {
    PackEntry entry(c.record.bytes);
    const std::string path = "mods" + sep + entry.fileName();
    EXPECT_EQ(replacementPath("mods", entry), c.safe ? path : "") << path;
  }
}

}  // namespace
}  // namespace dunmarsh
