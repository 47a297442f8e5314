// "-b": the old archive is kept under its own path with ".bak" added. (That
// the message stays with "-s" is checked with the other options.)
#include "tests/e2e/tool_fixture.h"

namespace dunmarsh {
namespace {

class BackupTest : public ToolTest {};

const char kEarlierBackupReplaced[] =
    "The earlier backup game.pak.bak was replaced by the archive as it stood before this run; "
    "to keep the game's original, copy it aside once.";

TEST_F(BackupTest, OldArchiveBecomesTheBackupReplacingAnEarlierOne) {
  const auto expected = expectedRebuild(gameArchive(), gameReplacements());
  ASSERT_TRUE(expected);
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "with an earlier backup" : "with no earlier backup");
    clear();
    putGame();
    if (earlier)
      put("game.pak.bak",
          "an earlier backup, longer than the archive itself: " + std::string(500, 'e'));
    // An earlier backup goes, as scripts expect; standard error says so.
    EXPECT_RUN_ERRORS(run({"game.pak", "mods", "-b"}), 0,
                      runOutput(*expected, "mods", false, "game.pak.bak"),
                      earlier ? errorLines({kEarlierBackupReplaced}) : "");
    EXPECT_EQ(snapshot(), (Tree{{"game.pak", expected->archive},
                                {"game.pak.bak", gameArchive()},
                                {"mods", "<dir>"},
                                {"mods/map.dat", gameReplacements().at("map.dat")}}));
  }
}

// The backup name is the path as given plus ".bak": it stays in the
// archive's directory and keeps the archive's extension; the rebuilt archive
// moves there from the current directory.
TEST_F(BackupTest, RelativePathInAnotherDirectory) {
  putGame();
  std::filesystem::create_directory("data");
  std::filesystem::rename("game.pak", "data/game.pak");
  const std::string path = std::string("data") + kSep + "game.pak";
  const auto expected = expectedRebuild(gameArchive(), gameReplacements());
  EXPECT_RUN(run({path, "mods", "-s", "-b"}), 0, runOutput(*expected, "mods", true, path + ".bak"));
  EXPECT_EQ(snapshot(), (Tree{{"data", "<dir>"},
                              {"data/game.pak", expected->archive},
                              {"data/game.pak.bak", gameArchive()},
                              {"mods", "<dir>"},
                              {"mods/map.dat", gameReplacements().at("map.dat")}}));
}

// The same -b run twice: the game's original, kept by the first run, is
// replaced by the first run's result. It still happens (.bak is the archive
// before the last run), but the second run says so, and dunpak plan -b says
// so before it.
TEST_F(BackupTest, ASecondRunWithBackupSaysTheOriginalBackupGoes) {
  putGame();
  const auto first = expectedRebuild(gameArchive(), gameReplacements());
  ASSERT_TRUE(first);
  EXPECT_RUN(run({"game.pak", "mods", "-b"}), 0, runOutput(*first, "mods", false, "game.pak.bak"));
  const std::string planned = runDunpak({"plan", "game.pak", "mods"}).output;
  EXPECT_RUN_ERRORS(
      runDunpak({"plan", "game.pak", "mods", "-b"}), 0, planned,
      errorLines({"With -b, dunmarsh would replace the earlier backup game.pak.bak with the "
                  "archive as it stands now; to keep the game's original, copy it aside once."}));
  EXPECT_RUN(runDunpak({"plan", "game.pak", "mods"}), 0, planned);
  const auto second = expectedRebuild(first->archive, gameReplacements());
  ASSERT_TRUE(second);
  EXPECT_RUN_ERRORS(
      run({"game.pak", "mods", "-b", "-s"}), 0, runOutput(*second, "mods", true, "game.pak.bak"),
      errorLines({kEarlierBackupReplaced}) + closingLine(1, 4, "game.pak", second->archive.size()));
  EXPECT_EQ(get("game.pak.bak"), first->archive);
}

}  // namespace
}  // namespace dunmarsh
