/*
 * Runs argument lists through parseDunpakCommandLine and checks what comes back, with no archive
 * or disk involved. The first test takes lists that make a command and reads the filled
 * DunpakOptions; the second takes lists that make none and compares the problem text word for
 * word, so rewording a message in the parser means changing it here too.
 */
#include "dunpak/command_line.h"

#include <gtest/gtest.h>

namespace dunmarsh {
namespace {

using Args = std::vector<std::string>;

TEST(DunpakCommandLineTest, VerbsOperandsAndOptions) {
  DunpakOptions o;
  // Starts non-empty so that the check for "" below shows a successful parse clears it.
  std::string problem = "left over";
  // Options stand before, between and after the operands: g.pak, out and a.txt still fill archive,
  // dir and names in that order. The -p after "--" becomes a second name, so packed stays false.
  ASSERT_TRUE(
      parseDunpakCommandLine({"x", "-f", "g.pak", "out", "a.txt", "-s", "--", "-p"}, &o, &problem));
  EXPECT_EQ(problem, "");
  EXPECT_EQ(o.verb, Verb::kExtract);
  EXPECT_EQ(o.archive, "g.pak");
  EXPECT_EQ(o.dir, "out");
  EXPECT_EQ(o.names, (Args{"a.txt", "-p"})) << "after --, every argument is a name";
  EXPECT_TRUE(o.overwrite && o.silent && !o.packed);

  DunpakOptions list;
  ASSERT_TRUE(parseDunpakCommandLine({"list", "--csv", "g.pak"}, &list, &problem));
  EXPECT_EQ(list.verb, Verb::kList);
  EXPECT_TRUE(list.csv);
  DunpakOptions test;
  ASSERT_TRUE(parseDunpakCommandLine({"t", "-"}, &test, &problem)) << "a lone dash is an operand";
  EXPECT_EQ(test.archive, "-");
  DunpakOptions plan;
  ASSERT_TRUE(parseDunpakCommandLine({"p", "-b", "g.pak", "mods", "--csv"}, &plan, &problem));
  EXPECT_EQ(plan.verb, Verb::kPlan);
  EXPECT_EQ(plan.archive, "g.pak");
  EXPECT_EQ(plan.dir, "mods");
  EXPECT_TRUE(plan.backup && plan.csv);
  // --json is taken after the operands or before them, and must not set csv as well.
  for (const Args& args :
       {Args{"l", "g", "--json"}, Args{"t", "--json", "g"}, Args{"p", "g", "d", "--json"}}) {
    DunpakOptions json;
    ASSERT_TRUE(parseDunpakCommandLine(args, &json, &problem)) << args[0];
    EXPECT_TRUE(json.json && !json.csv) << args[0];
  }
}

// No command: the argument not understood is named, or what is missing.
TEST(DunpakCommandLineTest, NoCommandSaysWhy) {
  // Options don't count as operands: "x -s" lacks both archive and directory, while "x g" lacks
  // only the directory. No arguments at all fail with an empty problem, which leaves the caller
  // just the usage to print.
  const struct {
    Args args;
    const char* problem;
  } cases[] = {
      {{}, ""},
      {{"LIST", "g"}, "Not understood: LIST (the commands are list, extract, test and plan)"},
      {{"-e", "g", "d"}, "Not understood: -e (the commands are list, extract, test and plan)"},
      {{"l"}, "list needs an archive"},
      {{"x", "-s"}, "extract needs an archive and a directory"},
      {{"x", "g"}, "extract needs a directory after the archive"},
      {{"t", "g", "h"}, "Not understood: h (test takes one archive)"},
      {{"l", "g", "-s"}, "Not understood: -s (list takes --csv --json)"},
      {{"x", "g", "d", "--csv"}, "Not understood: --csv (extract takes -f -s -p)"},
      {{"t", "g", "-f"}, "Not understood: -f (test takes --json)"},
      {{"x", "g", "d", "-F"}, "Not understood: -F (extract takes -f -s -p)"},
      {{"plan"}, "plan needs an archive and a folder"},
      {{"p", "g"}, "plan needs the folder of replacement files after the archive"},
      {{"p", "g", "d", "e"}, "Not understood: e (plan takes one archive and one folder)"},
      {{"p", "g", "d", "-s"}, "Not understood: -s (plan takes -b --csv --json)"},
      {{"l", "g", "-b"}, "Not understood: -b (list takes --csv --json)"},
      {{"x", "g", "d", "--json"}, "Not understood: --json (extract takes -f -s -p)"},
      {{"l", "g", "--json", "--csv"}, "Not understood: --csv with --json (one form at a time)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Fresh for each case, so no text from an earlier one can match.
    DunpakOptions o;
    std::string problem;
    EXPECT_FALSE(parseDunpakCommandLine(c.args, &o, &problem));
    EXPECT_EQ(problem, c.problem);
  }
}

}  // namespace
}  // namespace dunmarsh
