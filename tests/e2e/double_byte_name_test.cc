// Entry names in a double-byte code page, where the second byte of a
// character can be 0x5C, the byte of "\": such a name is looked up like any
// other, and "Get File:" shows its bytes unchanged. Names are read as GBK on
// Linux and in the active code page on Windows; tests/run gives wine a GBK
// locale, so that code page 936 is active and the files made here under the
// GBK bytes are found under the same bytes.
#include <filesystem>

#include "tests/e2e/tool_fixture.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#endif

namespace dunmarsh {
namespace {

class DoubleByteNameTest : public ToolTest {
 protected:
  // A directory, named by narrow bytes as the tool names its files (the
  // C++ library's paths would convert them on Windows).
  static void makeDirectory(const std::string& path) {
#ifdef _WIN32
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
#else
    std::filesystem::create_directory(path);
#endif
  }
};

TEST_F(DoubleByteNameTest, SecondByteBackslashBelongsToItsCharacter) {
#ifdef _WIN32
  if (GetACP() != 936) GTEST_SKIP() << "code page " << GetACP() << " is active, not 936";
#endif
  const std::string archive =
      ArchiveBuilder()
          .entry("\xD5\x5C", "txt", "old 1")       // D5 5C
          .entry("\x81\x5C", "txt", "old 2")       // 81 5C
          .entry("\xD5\xE2", "txt", "old 3")       // D5 E2
          .entry("hero", "\xDF\x5C", "old 4")      // DF 5C
          .entry("sub\\a", "txt", "old 5")         // a bare "\"
          .entry("\xD5\x5C\\a", "txt", "old 6")    // D5 5C, a bare "\"
          .entry("\\", "txt", "old 7")             // a bare "\"
          .entry("\x81/\xD5\x5C", "txt", "old 8")  // "/" is never a trail byte
          .build();
  put("game.pak", archive);
  makeDirectory("mods");
  const std::map<std::string, std::string> files = {
      {"\xD5\x5C.txt", "new 1"},
      {"\x81\x5C.txt", "new 2"},
      {"\xD5\xE2.txt", "new 3"},
      {"hero.\xDF\x5C", "new 4"},
  };
  for (const auto& [name, bytes] : files) writeWholeFile("mods/" + name, bytes);
  // Where the refused names would lead: files that must not be used.
  makeDirectory("mods/sub");
  writeWholeFile("mods/sub/a.txt", "must not be used");
  makeDirectory("mods/\xD5\x5C");
  writeWholeFile("mods/\xD5\x5C/a.txt", "must not be used");
  writeWholeFile("mods/.txt", "must not be used");
#ifndef _WIN32
  makeDirectory("mods/\x81");
  writeWholeFile("mods/\x81/\xD5\x5C.txt", "must not be used");
  // On Linux a "\" is a plain byte of a file name.
  writeWholeFile("mods/sub\\a.txt", "must not be used");
  writeWholeFile("mods/\xD5\x5C\\a.txt", "must not be used");
  writeWholeFile("mods/\\.txt", "must not be used");
#endif

  const auto expected = expectedRebuild(archive, files);
  ASSERT_TRUE(expected);
  ASSERT_EQ(expected->replaced, (std::vector<std::string>{"\xD5\x5C.txt", "\x81\x5C.txt",
                                                          "\xD5\xE2.txt", "hero.\xDF\x5C"}));
  // Each file the refused names would have led to is named as unused.
  const std::string unused = std::string("Not used: mods") + kSep;
  const std::string folder = ": a folder: files in folders within the folder are not looked at";
  const std::string unformed =
      ": no entry can have that name: no entry's name can hold it (a separator, a drive colon, "
      "or dots alone)";
  EXPECT_RUN_ERRORS(
      run({"game.pak", "mods"}), 0, runOutput(*expected, "mods", false),
      errorLines({
          unused + ".txt: no entry has that name; the nearest is \xD5\x5C.txt",
#ifndef _WIN32
          unused + "\\.txt" + unformed,
#endif
          unused + "sub" + folder,
#ifndef _WIN32
          unused + "sub\\a.txt" + unformed,
          unused + "\x81" + folder,
#endif
          unused + "\xD5\x5C" + folder,
#ifndef _WIN32
          unused + "\xD5\x5C\\a.txt: no entry has that name; the nearest is \xD5\x5C.txt",
#endif
      }));
  EXPECT_EQ(get("game.pak"), expected->archive);
}

}  // namespace
}  // namespace dunmarsh
