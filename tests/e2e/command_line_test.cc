// The command line as a person types it: usage, options, and what each
// option does to the output and to the files left on disk.
#include "tests/e2e/tool_fixture.h"

namespace dunmarsh {
namespace {

using Args = std::vector<std::string>;

class CommandLineTest : public ToolTest {
 protected:
  // Runs `args` on a fresh game.pak and mods/, then checks the status, the
  // whole output, the rebuilt archive and every file left, and removes what
  // the run left so that the next case starts afresh.
  void expectRebuild(const Args& args, bool silent, bool backup,
                     const std::string& errors = std::string()) {
    SCOPED_TRACE(::testing::PrintToString(args));
    putGame();
    const std::string old = gameArchive();
    const auto expected = expectedRebuild(old, gameReplacements());
    ASSERT_TRUE(expected);
    EXPECT_RUN_ERRORS(run(args), 0,
                      runOutput(*expected, "mods", silent, backup ? "game.pak.bak" : ""), errors);
    Tree want = {{"game.pak", expected->archive}, {"mods", "<dir>"}};
    for (const auto& [name, bytes] : gameReplacements()) want["mods/" + name] = bytes;
    if (backup) want["game.pak.bak"] = old;
    EXPECT_EQ(snapshot(), want);
    clear();
  }
};

// With one argument (an archive dropped on the program) a line on standard
// error says what else is needed and how to run it from a console.
TEST_F(CommandLineTest, FewerThanTwoArgumentsPrintUsageAndChangeNothing) {
  put("game.pak", gameArchive());
  put("mods/map.dat", "a replacement");
  const std::string dropped = (scratch_.path() / "game.pak").string();
  const struct {
    Args args;
    std::string errors;
  } cases[] = {
      {{}, ""},
      {{"game.pak"},
       errorLines({"A folder of replacement files is needed too. From a console in the "
                   "archive's folder, run: dunmarsh game.pak FOLDER -b"})},
      {{dropped},
       errorLines({"A folder of replacement files is needed too. From a console in the "
                   "archive's folder, run: dunmarsh game.pak FOLDER -b"})},
      {{"mods"},
       errorLines({"mods is a folder: the archive is needed too, before it: dunmarsh ARCHIVE "
                   "mods -b"})},
      {{"-b"},
       errorLines({"An archive and a folder of replacement files are needed, then the options: "
                   "dunmarsh ARCHIVE FOLDER -b"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_RUN_ERRORS(run(c.args), 9, console(bannerText() + usageText()), c.errors);
    EXPECT_EQ(
        snapshot(),
        (Tree{{"game.pak", gameArchive()}, {"mods", "<dir>"}, {"mods/map.dat", "a replacement"}}));
  }
}

// The banner names the version that the build and the release files carry
// (CMake's project version): "Dunmarsh 1.0" for 1.0.0.
TEST_F(CommandLineTest, BannerNamesTheProjectVersion) {
  const std::string version = DUNMARSH_VERSION;
  const std::string majorMinor = version.substr(0, version.rfind('.'));
  EXPECT_NE(run({}).output.find(" Dunmarsh " + majorMinor + " by "), std::string::npos)
      << "the banner does not name version " << majorMinor;
}

TEST_F(CommandLineTest, UsageEndsWithTheGbkLineByteForByte) {
  const std::string output = run({}).output;
  const std::string lastLine =
      "\t\t\xd5\xe2\xd0\xa9\xb9\xa6\xc4\xdc\xb6\xbc\xca\xc7KUSO...."
      "\xb8\xf9\xb1\xbe\xc3\xbb\xd3\xd0\xbf\xc9\xc4\xdc\xb5\xc4\xca\xc2\xa3\xac\xd2\xd4\xc9\xcf"
      "\xa1\xad\xa1\xad";
  ASSERT_EQ(lastLine.size(), 48u);
  const std::string end = console(lastLine + "\n");
  ASSERT_GE(output.size(), end.size());
  EXPECT_EQ(output.substr(output.size() - end.size()), end);
}

// Only the exact, lower-case two-character options count (and the
// spellings of -b below); everything else after the directory is ignored,
// each with a line on standard error, and -c/-n change nothing.
TEST_F(CommandLineTest, ArgumentsThatAreNotOptionsChangeNothing) {
  for (const Args& extra : {Args{}, Args{"-S"}, Args{"-bx"}, Args{"-sb"}, Args{"--b"}, Args{"--s"},
                            Args{"/s"}, Args{"b"}, Args{"-c"}, Args{"-n"}, Args{"-c", "-n"},
                            Args{"-n", "-c"}, Args{"-"}, Args{""}}) {
    Args args = {"game.pak", "mods"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string errors;
    for (const std::string& arg : extra) {
      if (arg == "-c" || arg == "-n") continue;
      errors +=
          (arg.empty() ? "\"\"" : arg) + " ignored (the options are -b -n -c -s, as written)\n";
    }
    expectRebuild(args, /*silent=*/false, /*backup=*/false, console(errors));
  }
}

TEST_F(CommandLineTest, BackupAndSilentOptions) {
  struct Case {
    Args extra;
    bool silent;
    bool backup;
  };
  for (const Case& c : {
           Case{{"-b"}, false, true},
           Case{{"-b", "-b"}, false, true},
           Case{{"-s"}, true, false},
           Case{{"-s", "-s"}, true, false},
           Case{{"-s", "-b"}, true, true},
           Case{{"-x", "-c", "-b", "-n", "-s", "-e"}, true, true},
       }) {
    Args args = {"game.pak", "mods"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const bool others = c.extra.front() == "-x";  // the one case with arguments ignored
    expectRebuild(args, c.silent, c.backup,
                  others ? errorLines({"-x ignored (the options are -b -n -c -s, as written)",
                                       "-e (extract) is not part of this version: dunpak x "
                                       "game.pak mods extracts."})
                         : "");
  }
}

// A player who asks for the backup in another spelling ("/b" at a Windows
// console) gets it: losing the original archive is the one slip that can't
// be undone. Standard error says how the option was taken; other options
// keep their exact spelling.
TEST_F(CommandLineTest, OtherSpellingsOfTheBackupOptionMakeTheBackup) {
  const struct {
    Args extra;
    bool silent;
    std::string errors;
  } cases[] = {
      {{"-B"}, false, "-B taken as -b\n"},
      {{"/b"}, false, "/b taken as -b\n"},
      {{"/B", "-s"}, true, "/B taken as -b\n"},
      {{"-S", "/b"},
       false,
       "-S ignored (the options are -b -n -c -s, as written)\n/b taken as -b\n"},
  };
  for (const auto& c : cases) {
    Args args = {"game.pak", "mods"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    expectRebuild(args, c.silent, /*backup=*/true, console(c.errors));
  }
}

// -e, -o and -f are in the usage text but not in this version: the run
// goes on as without them, and standard error says what does their job.
TEST_F(CommandLineTest, OptionsThisVersionLacksAreExplained) {
  expectRebuild({"game.pak", "mods", "-e", "-o", "-f"}, false, false,
                errorLines({"-e (extract) is not part of this version: dunpak x game.pak mods "
                            "extracts.",
                            "-o (overwrite in place) is not part of this version: the rebuilt "
                            "archive is always written to pack.tmp first and put in the "
                            "archive's place whole.",
                            "-f (added data size) is not part of this version: each entry is "
                            "stored at its own size."}));
}

// Help prints the usage on standard output and ends well; --version prints
// CMake's project version alone. Neither looks at what follows or touches a
// file.
TEST_F(CommandLineTest, HelpAndVersion) {
  putGame();
  const Tree before = snapshot();
  for (const Args& args :
       {Args{"--help"}, Args{"-h"}, Args{"/?"}, Args{"-h", "game.pak", "mods", "-b"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_RUN(run(args), 0, console(bannerText() + usageText()));
  }
  for (const Args& args : {Args{"--version"}, Args{"--version", "game.pak", "mods"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_RUN(run(args), 0, console(std::string("dunmarsh ") + DUNMARSH_VERSION + "\n"));
  }
  EXPECT_EQ(snapshot(), before);
}

// The first two arguments are the archive and the directory whatever they
// look like: "-b" first is an archive that does not exist, and a folder
// first cannot be opened as the archive. Standard error says which argument
// was taken as what, and the command meant.
TEST_F(CommandLineTest, ArgumentsInTheWrongPlacesAreTakenAsTheyStand) {
  putGame();
  const Tree before = snapshot();
  // One line, with the command meant; none about the arguments as taken.
  EXPECT_RUN_ERRORS(
      run({"-b", "game.pak", "mods"}), 1, Output().line("File: -b Can't be open!").str(),
      errorLines({"-b was taken as the archive and game.pak as the folder of replacement files; "
                  "the archive comes first, then the folder, then the options: dunmarsh "
                  "game.pak mods -b"}));
  EXPECT_EQ(snapshot(), before);
  EXPECT_RUN_ERRORS(
      run({"mods", "game.pak", "-b"}), 1, Output().line("File: mods Can't be open!").str(),
      errorLines({"mods is a folder: give the archive first, then the folder of replacement "
                  "files.",
                  "mods, a folder, was taken as the archive and game.pak, a file, as the "
                  "folder of replacement files; the archive comes first: dunmarsh game.pak "
                  "mods -b"}));
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace dunmarsh
