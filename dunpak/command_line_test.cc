#include "dunpak/command_line.h"

#include <gtest/gtest.h>

namespace dunmarsh {
namespace {

using Args = std::vector<std::string>;

TEST(DunpakCommandLineTest, VerbsOperandsAndOptions) {
  DunpakOptions o;
  ASSERT_TRUE(parseDunpakCommandLine({"x", "-f", "g.pak", "out", "a.txt", "-s", "--", "-p"}, &o));
  EXPECT_EQ(o.verb, Verb::kExtract);
  EXPECT_EQ(o.archive, "g.pak");
  EXPECT_EQ(o.dir, "out");
  EXPECT_EQ(o.names, (Args{"a.txt", "-p"})) << "after --, every argument is a name";
  EXPECT_TRUE(o.overwrite && o.silent && !o.packed);

  DunpakOptions list;
  ASSERT_TRUE(parseDunpakCommandLine({"list", "--csv", "g.pak"}, &list));
  EXPECT_EQ(list.verb, Verb::kList);
  EXPECT_TRUE(list.csv);
  DunpakOptions test;
  ASSERT_TRUE(parseDunpakCommandLine({"t", "-"}, &test)) << "a lone dash is an operand";
  EXPECT_EQ(test.archive, "-");
}

TEST(DunpakCommandLineTest, NoCommandWithoutTheRightOperands) {
  for (const Args& args : {Args{}, Args{"l"}, Args{"LIST", "g"}, Args{"x", "g"},
                           Args{"t", "g", "h"}, Args{"l", "g", "-s"}, Args{"x", "g", "d", "--csv"},
                           Args{"t", "g", "-f"}, Args{"x", "g", "d", "-F"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    DunpakOptions o;
    EXPECT_FALSE(parseDunpakCommandLine(args, &o));
  }
}

}  // namespace
}  // namespace dunmarsh
