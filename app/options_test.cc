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
  } cases[] = {
      {{"a.pak", "dir"}, false, false, 2, {}},
      {{"a.pak", "dir", "-b", "-s"}, true, true, 2, {}},
      {{"a.pak", "dir", "-c"}, false, false, 1, {}},
      {{"a.pak", "dir", "-c", "-n"}, false, false, 2, {}},
      {{"a.pak", "dir", "-n", "-c"}, false, false, 1, {}},
      {{"a.pak", "dir", "-b", "-b"}, true, false, 2, {}},
      // Whole arguments only, case sensitive; the others are ignored, and
      // listed so that the run can say so.
      {{"a.pak", "dir", "-B", "-bs", "--b", "/b", "-S", "b", "-"},
       false,
       false,
       2,
       {"-B", "-bs", "--b", "/b", "-S", "b", "-"}},
      {{"a.pak", "dir", "-f", "-s", "-o", "-e", ""}, false, true, 2, {"-f", "-o", "-e", ""}},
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
