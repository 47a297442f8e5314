#include "app/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace dunmarsh {
namespace {

struct Parsed {
  bool ok;
  Options options;
};

Parsed parse(std::vector<const char*> args) {
  args.insert(args.begin(), "dunmarsh");
  Parsed result;
  result.ok = parseCommandLine(static_cast<int>(args.size()), const_cast<char**>(args.data()),
                               result.options);
  return result;
}

TEST(OptionsTest, FewerThanTwoArgumentsTouchNothing) {
  for (auto args : {std::vector<const char*>{}, std::vector<const char*>{"game.pak"}}) {
    Parsed p = parse(args);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.options.packPath, nullptr);
    EXPECT_EQ(p.options.sourceDir, nullptr);
  }
}

TEST(OptionsTest, OptionsFromTheThirdArgumentOn) {
  struct Case {
    std::vector<const char*> args;
    bool backup, silent;
    int32_t compressMode;
  } cases[] = {
      {{"a.pak", "dir"}, false, false, 2},
      {{"a.pak", "dir", "-b", "-s"}, true, true, 2},
      {{"a.pak", "dir", "-c"}, false, false, 1},
      {{"a.pak", "dir", "-c", "-n"}, false, false, 2},
      {{"a.pak", "dir", "-n", "-c"}, false, false, 1},
      {{"a.pak", "dir", "-b", "-b"}, true, false, 2},
      // Whole arguments only, case sensitive; unknown ones are ignored.
      {{"a.pak", "dir", "-B", "-bs", "--b", "/b", "-S", "b", "-"}, false, false, 2},
      {{"a.pak", "dir", "-f", "-o", "-e"}, false, false, 2},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    ASSERT_TRUE(p.ok);
    EXPECT_STREQ(p.options.packPath, "a.pak");
    EXPECT_STREQ(p.options.sourceDir, "dir");
    EXPECT_EQ(p.options.backup, c.backup);
    EXPECT_EQ(p.options.silent, c.silent);
    EXPECT_EQ(p.options.compressMode, c.compressMode);
  }
}

TEST(OptionsTest, TheFirstTwoArgumentsArePathsWhateverTheyLookLike) {
  Parsed p = parse({"-b", "game.pak", "mods"});
  ASSERT_TRUE(p.ok);
  EXPECT_STREQ(p.options.packPath, "-b");
  EXPECT_STREQ(p.options.sourceDir, "game.pak");
  EXPECT_FALSE(p.options.backup);
}

}  // namespace
}  // namespace dunmarsh
