/*
 * Checks the advice word for word, from a parsed command line to the finished sentence. The cases
 * go through parseCommandLine where Options are needed, so they also depend on how it sorts
 * arguments into accepted, taken as -b and ignored. A MemoryDisk supplies the files and folders
 * that decide whether an argument fits its place.
 */
#include "app/command_line_advice.h"

#include <gtest/gtest.h>

#include "tests/support/memory_disk.h"

namespace dunmarsh {
namespace {

// Puts the program's name in front, as argv has it. The returned Options keep the char pointers of
// the first two arguments but not the vector, which ends with this call; the strings themselves
// must live on, as literals do.
Options parse(std::vector<const char*> args) {
  args.insert(args.begin(), "dunmarsh");
  return parseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLineAdviceTest, EachArgumentNotTakenAsWrittenIsNamed) {
  // Options spelled exactly right, after both paths, give no line at all.
  EXPECT_EQ(optionLines(parse({"game.pak", "mods", "-b", "-s"})), std::vector<std::string>{});
  // The correct "-b" in the middle is passed over while its neighbours are reported in order. The
  // slash spellings count on every platform here, because isBackupSpelling, unlike
  // looksLikeOption, has no Windows condition. The empty argument shows up as a pair of quotes.
  EXPECT_EQ(optionLines(parse({"game.pak", "mods", "-B", "-b", "/b", "", "my mods", "/B", "-S"})),
            (std::vector<std::string>{
                "-B taken as -b",
                "/b taken as -b",
                "\"\" ignored (the options are -b -n -c -s, as written)",
                "\"my mods\" ignored (the options are -b -n -c -s, as written)",
                "/B taken as -b",
                "-S ignored (the options are -b -n -c -s, as written)",
            }));
  // The options the usage text describes but this version lacks.
  EXPECT_EQ(optionLines(parse({"my game.pak", "out", "-e", "-o", "-f", "-e"})),
            (std::vector<std::string>{
                "-e (extract) is not part of this version: dunpak x \"my game.pak\" out extracts.",
                "-o (overwrite in place) is not part of this version: the rebuilt archive is "
                "always written to pack.tmp first and put in the archive's place whole.",
                "-f (added data size) is not part of this version: each entry is stored at its "
                "own size.",
                "-e (extract) is not part of this version: dunpak x \"my game.pak\" out extracts.",
            }));
}

TEST(CommandLineAdviceTest, OneArgumentSaysWhatElseIsNeeded) {
  MemoryDisk disk;
  disk.putFile("game.pak", "an archive");
  // The one folder on this disk, so only "mods" gets the sentence that asks for an archive; "my
  // game.pak" does not exist and is still taken as an archive.
  disk.makeDirectory("mods");
#ifdef _WIN32
  // The folder's name has a space, yet the expected command has no quotes: only the last part of
  // the path, game.pak, is printed.
  const char* dropped = "C:\\Games\\Old Game\\game.pak";
#else
  const char* dropped = "/games/Old Game/game.pak";
#endif
  struct Case {
    const char* argument;
    std::string line;
  } cases[] = {
      {"game.pak",
       "A folder of replacement files is needed too. From a console in the archive's folder, "
       "run: dunmarsh game.pak FOLDER -b"},
      {dropped,
       "A folder of replacement files is needed too. From a console in the archive's folder, "
       "run: dunmarsh game.pak FOLDER -b"},
      {"my game.pak",
       "A folder of replacement files is needed too. From a console in the archive's folder, "
       "run: dunmarsh \"my game.pak\" FOLDER -b"},
      {"mods", "mods is a folder: the archive is needed too, before it: dunmarsh ARCHIVE mods -b"},
      {"-b",
       "An archive and a folder of replacement files are needed, then the options: dunmarsh "
       "ARCHIVE FOLDER -b"},
  };
  for (const Case& c : cases) {
    // Names the argument in a failure message, as the cases share one expectation.
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(loneArgumentLine(c.argument, disk), c.line);
  }
}

TEST(CommandLineAdviceTest, ArgumentsInTheWrongPlaces) {
  MemoryDisk disk;
  disk.putFile("game.pak", "an archive");
  // With this file present, "-s" in first place is a real archive name and gets no advice. Nothing
  // on the disk is called "-b", so that one counts as misplaced.
  disk.putFile("-s", "a file named like an option");
  disk.makeDirectory("mods");
  disk.makeDirectory("more");
  // Makes "-n" acceptable as the second argument, where "-b" is not.
  disk.makeDirectory("-n");
  struct Case {
    std::vector<const char*> args;
    std::string line;  // empty: nothing to say
  } cases[] = {
      {{"game.pak", "mods", "-b"}, ""},
      {{"game.pak", "missing", "-b"}, ""},  // a missing folder is the run's to say
      {{"-b", "game.pak", "mods"},
       "-b was taken as the archive and game.pak as the folder of replacement files; the "
       "archive comes first, then the folder, then the options: dunmarsh game.pak mods -b"},
      {{"-b", "-s", "game.pak", "mods"},
       "-b was taken as the archive and -s as the folder of replacement files; the archive "
       "comes first, then the folder, then the options: dunmarsh game.pak mods -b -s"},
      {{"-b", "game.pak"},
       "-b was taken as the archive and game.pak as the folder of replacement files; the "
       "archive comes first, then the folder, then the options: dunmarsh game.pak FOLDER -b"},
      {{"-s", "mods"}, ""},  // a file of that name is an archive
      {{"game.pak", "-b", "mods"},
       "-b was taken as the folder of replacement files; the folder comes right after the "
       "archive, the options after both: dunmarsh game.pak mods -b"},
      {{"game.pak", "-n", "-b"}, ""},  // a folder of that name is the folder
      {{"mods", "game.pak", "-b"},
       "mods, a folder, was taken as the archive and game.pak, a file, as the folder of "
       "replacement files; the archive comes first: dunmarsh game.pak mods -b"},
      {{"mods", "more"},
       "mods, a folder, was taken as the archive; the archive comes first, then the folder of "
       "replacement files: dunmarsh ARCHIVE FOLDER"},
  };
  // One disk serves every case, which works because the calls only look at it; a case that changed
  // it would affect those after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(argumentOrderLine(parse(c.args), disk), c.line);
  }
  // Only an option that names no file is taken for a misplaced one.
  EXPECT_TRUE(optionTakenAsArchive(parse({"-b", "game.pak", "mods"}), disk));
  // The spelling alone is not enough: the file "-s" exists, so the run can go on to open it.
  EXPECT_FALSE(optionTakenAsArchive(parse({"-s", "mods"}), disk));
  // Only the first argument is looked at. The misplaced "-b" in second place is left to
  // argumentOrderLine, whose advice main prints after the run.
  EXPECT_FALSE(optionTakenAsArchive(parse({"game.pak", "-b", "mods"}), disk));
}

}  // namespace
}  // namespace dunmarsh
