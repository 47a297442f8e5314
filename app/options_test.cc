#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dunmarsh {
namespace {

Options parse(std::vector<const char*> args) {
  args.insert(args.begin(), "dunmarsh");
  return parseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(OptionsTest, FewerThanTwoArgumentsMakeNoRun) {
  const Options none = parse({});
  EXPECT_FALSE(none.complete());
  EXPECT_EQ(none.packPath, nullptr);
  const Options one = parse({"game.pak"});
  EXPECT_FALSE(one.complete());
  EXPECT_STREQ(one.packPath, "game.pak");
  EXPECT_EQ(one.sourceDir, nullptr);
  EXPECT_EQ(one.arguments, std::vector<std::string>{"game.pak"});
}

TEST(OptionsTest, OptionsFromTheThirdArgumentOn) {
  struct Case {
    std::vector<const char*> args;
    bool backup, silent;
    int32_t compressMode;
    std::vector<std::string> ignored;
    std::vector<std::string> takenAsBackup;
  } cases[] = {
      {{"a.pak", "dir"}, false, false, 2, {}, {}},
      {{"a.pak", "dir", "-b", "-s"}, true, true, 2, {}, {}},
      {{"a.pak", "dir", "-c"}, false, false, 1, {}, {}},
      {{"a.pak", "dir", "-c", "-n"}, false, false, 2, {}, {}},
      {{"a.pak", "dir", "-n", "-c"}, false, false, 1, {}, {}},
      {{"a.pak", "dir", "-b", "-b"}, true, false, 2, {}, {}},
      // Whole arguments only, case sensitive; the others are ignored, and
      // listed so that the run can say so.
      {{"a.pak", "dir", "-bs", "--b", "-S", "b", "-"},
       false,
       false,
       2,
       {"-bs", "--b", "-S", "b", "-"},
       {}},
      // But for -b: a backup a player asked for in another spelling is
      // made, and listed so that the run can say so.
      {{"a.pak", "dir", "-B", "-s"}, true, true, 2, {}, {"-B"}},
      {{"a.pak", "dir", "/b", "-S", "/B"}, true, false, 2, {"-S"}, {"/b", "/B"}},
      {{"a.pak", "dir", "-f", "-s", "-o", "-e", ""}, false, true, 2, {"-f", "-o", "-e", ""}, {}},
  };
  for (const Case& c : cases) {
    const Options o = parse(c.args);
    ASSERT_TRUE(o.complete());
    EXPECT_STREQ(o.packPath, "a.pak");
    EXPECT_STREQ(o.sourceDir, "dir");
    EXPECT_EQ(o.backup, c.backup);
    EXPECT_EQ(o.silent, c.silent);
    EXPECT_EQ(o.compressMode, c.compressMode);
    EXPECT_EQ(o.ignored, c.ignored);
    EXPECT_EQ(o.takenAsBackup, c.takenAsBackup);
  }
}

// Help and the version are asked for first; anything after is not looked
// at, and no run starts.
TEST(OptionsTest, HelpAndVersionAsTheFirstArgument) {
  struct Case {
    std::vector<const char*> args;
    bool help, version;
  } cases[] = {
      {{"--help"}, true, false},
      {{"-h", "game.pak", "mods"}, true, false},
      {{"/?"}, true, false},
      {{"--version"}, false, true},
      {{"--version", "game.pak", "mods", "-b"}, false, true},
      {{"game.pak", "--help"}, false, false},
      {{"game.pak", "mods", "--version"}, false, false},
      {{"-H"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Options o = parse(c.args);
    EXPECT_EQ(o.help, c.help);
    EXPECT_EQ(o.version, c.version);
    EXPECT_EQ(o.complete(), !c.help && !c.version && c.args.size() >= 2);
  }
}

TEST(OptionsTest, TheFirstTwoArgumentsArePathsWhateverTheyLookLike) {
  const Options o = parse({"-b", "game.pak", "mods"});
  ASSERT_TRUE(o.complete());
  EXPECT_STREQ(o.packPath, "-b");
  EXPECT_STREQ(o.sourceDir, "game.pak");
  EXPECT_FALSE(o.backup);
  EXPECT_EQ(o.ignored, std::vector<std::string>{"mods"});
}

}  // namespace
}  // namespace dunmarsh
