// The swap as a user sees it: the rebuilt archive keeps the archive's
// permission bits (its attributes on Windows), and a file a killed run left
// under the backup's temporary name does not stand in the next run's way.
#include "tests/e2e/tool_fixture.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/sanitizer.h"
#endif

namespace dunmarsh {
namespace {

class SwapTest : public ToolTest {};

#ifdef _WIN32
using Permissions = DWORD;
// The archive bit is the system's to set on a file that changed.
const Permissions kKinds[] = {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM};
const Permissions kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
Permissions permissionsOf(const std::string& path) {
  return GetFileAttributesA(path.c_str()) & kKept;
}
bool setPermissions(const std::string& path, Permissions value) {
  return SetFileAttributesA(path.c_str(), value) != 0;
}
#else
using Permissions = mode_t;
const Permissions kKinds[] = {0600, 0640};
Permissions permissionsOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}
bool setPermissions(const std::string& path, Permissions value) {
  return ::chmod(path.c_str(), value) == 0;
}
#endif

TEST_F(SwapTest, RebuiltArchiveKeepsTheArchivesPermissions) {
  const auto expected = expectedRebuild(gameArchive(), gameReplacements());
  ASSERT_TRUE(expected);
  for (Permissions kind : kKinds) {
    for (bool backup : {false, true}) {
      SCOPED_TRACE(std::to_string(kind) + (backup ? " with -b" : ""));
      clear();
      putGame();
      ASSERT_TRUE(setPermissions("game.pak", kind));
      ASSERT_EQ(permissionsOf("game.pak"), kind);
      std::vector<std::string> args{"game.pak", "mods", "-s"};
      if (backup) args.push_back("-b");
      EXPECT_RUN(run(args), 0, runOutput(*expected, "mods", true, backup ? "game.pak.bak" : ""));
      EXPECT_EQ(get("game.pak"), expected->archive);
      EXPECT_EQ(permissionsOf("game.pak"), kind);
      if (backup) {
        EXPECT_EQ(permissionsOf("game.pak.bak"), kind);
      }
#ifdef _WIN32
      // Attributes such as these keep the test's own clean-up from working.
      SetFileAttributesA("game.pak", FILE_ATTRIBUTE_NORMAL);
      SetFileAttributesA("game.pak.bak", FILE_ATTRIBUTE_NORMAL);
#endif
    }
  }
}

// A run killed while it made the backup leaves its second name of the
// archive (or a partial copy) under ARCHIVE.bak.tmp: the next run removes
// it and finishes as if it were not there.
TEST_F(SwapTest, LeftoverOfAKilledBackupIsReplaced) {
  const auto expected = expectedRebuild(gameArchive(), gameReplacements());
  putGame();
  put("game.pak.bak", "an earlier backup");
  put("game.pak.bak.tmp", "the first bytes of a copy");
  EXPECT_RUN_ERRORS(run({"game.pak", "mods", "-b"}), 0,
                    runOutput(*expected, "mods", false, "game.pak.bak"),
                    errorLines({"The earlier backup game.pak.bak was replaced by the archive as it "
                                "stood before this run; to keep the game's original, copy it "
                                "aside once."}));
  EXPECT_EQ(snapshot(), (Tree{{"game.pak", expected->archive},
                              {"game.pak.bak", gameArchive()},
                              {"mods", "<dir>"},
                              {"mods/map.dat", gameReplacements().at("map.dat")}}));
}

#ifndef _WIN32
// The system refuses to give the rebuilt archive the archive's owner (as
// root, whose pack.tmp is root's) or its permission bits: the run stops
// before the swap, names what could not be kept, and changes nothing, so
// that the archive never passes to root or loses its readers.
TEST_F(SwapTest, OwnerOrModeThatCannotBeKeptStopsTheSwap) {
#ifdef DUNMARSH_UNDER_SANITIZER
  GTEST_SKIP() << "a preloaded library comes before the sanitizer's runtime, which refuses it";
#endif
  const auto expected = expectedRebuild(gameArchive(), gameReplacements());
  ASSERT_TRUE(expected);
  const std::string tool = executableDirectory() + "/dunmarsh";
  const std::string preload = "LD_PRELOAD=" + executableDirectory() + "/failing_calls.so";
  const std::string base = scratch_.path().string();
  const bool root = ::geteuid() == 0;
  const struct {
    const char* call;
    bool needsRoot;  // only root changes an owner, so only root's run can fail to
    std::string lost;
  } cases[] = {
      {"fchmod", false, "the permission bits (0644)"},
      {"fchown", true, "the owner and group (65534:65534)"},
  };
  for (const auto& c : cases) {
    for (bool backup : {false, true}) {
      SCOPED_TRACE(std::string(c.call) + (backup ? " with -b" : ""));
      if (c.needsRoot && !root) continue;
      clear();
      putGame();
      put("game.pak.bak", "an earlier backup");
      ASSERT_TRUE(setPermissions("game.pak", 0644));
      if (root) {
        ASSERT_EQ(::chown("game.pak", 65534, 65534), 0);
      }
      const Tree before = snapshot();
      std::vector<std::string> args = {
          preload, std::string("DUNMARSH_FAIL=") + c.call, tool, "game.pak", "mods", "-s"};
      if (backup) args.push_back("-b");
      EXPECT_RUN_ERRORS(
          runProcess("/usr/bin/env", args, base, base + ".out", base + ".err"), 29,
          runOutput(*expected, "mods", true),
          errorLines({"Can't give the rebuilt archive " + c.lost +
                      " of File: game.pak, so it did not take the archive's place; the "
                      "temporary file pack.tmp was removed. Nothing was changed."}));
      EXPECT_EQ(snapshot(), before);
      EXPECT_EQ(permissionsOf("game.pak"), 0644u);
    }
  }
  if (!root) GTEST_SKIP() << "fchown left out: only root gives a file another owner";
}
#endif

}  // namespace
}  // namespace dunmarsh
