// "-b": the old archive is kept under its own path with ".bak" added. (That
// the message stays with "-s" is checked with the other options.)
#include "tests/e2e/tool_fixture.h"

namespace dunmarsh {
namespace {

class BackupTest : public ToolTest {};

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
    EXPECT_RUN(run({"game.pak", "mods", "-b"}), 0,
               runOutput(*expected, "mods", false, "game.pak.bak"));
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

}  // namespace
}  // namespace dunmarsh
