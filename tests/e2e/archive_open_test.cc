// Opening the archive: one run at a time holds it, nothing but a regular
// file is opened, a symbolic link is followed to the real file, and a run
// that cannot open it says why on a line of its own after the legacy one.
#include "platform/disk.h"
#include "tests/e2e/tool_fixture.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <errno.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dunmarsh {
namespace fs = std::filesystem;
namespace {

class ArchiveOpenTest : public ToolTest {
 protected:
  // The legacy line on standard output, the reason on standard error.
  void expectCannotOpen(const std::vector<std::string>& args, const std::string& reason) {
    expectUnchanged(args, 1, Output().line("File: " + args[0] + " Can't be open!").str(),
                    errorLines({reason}));
  }
};

std::string tool() {
#ifdef _WIN32
  return executableDirectory() + "\\dunmarsh.exe";
#else
  return executableDirectory() + "/dunmarsh";
#endif
}

// Another run holds the archive, as a run does from its open to its swap:
// a second one is refused at once, whatever folder it runs in, and touches
// nothing, not even a pack.tmp of its own.
TEST_F(ArchiveOpenTest, SecondRunOnTheSameArchiveIsRefused) {
  putGame();
  put("game.pak.bak", "an earlier backup");
  put("other/pack.tmp", "left by an earlier run");
  std::unique_ptr<DiskFile> firstRun = realDisk().openForUpdate("game.pak");
  ASSERT_TRUE(firstRun);
  const std::string refused =
      errorLines({"File: game.pak is in use by another program or another run of this tool, "
                  "which holds a lock on it: wait for that run to end, or close the program, "
                  "then run again. Nothing was changed."});
  expectUnchanged({"game.pak", "mods", "-b"}, 27, Output().str(), refused);
  const Tree before = snapshot();
  const std::string fromOther = std::string("..") + kSep + "game.pak";
  const std::string base = scratch_.path().string();
  const ProcessResult other =
      runProcess(tool(), {fromOther, std::string("..") + kSep + "mods"},
                 (scratch_.path() / "other").string(), base + ".out", base + ".err");
  EXPECT_EQ(other.status, 27);
  EXPECT_EQ(snapshot(), before);
  // Let go, the archive is the next run's.
  firstRun.reset();
  const auto expected = expectedRebuild(gameArchive(), gameReplacements());
  EXPECT_RUN(run({"game.pak", "mods", "-s"}), 0, runOutput(*expected, "mods", true));
}

TEST_F(ArchiveOpenTest, EachReasonForAnArchiveThatCannotBeOpened) {
  putGame();
  put("pack.tmp", "left by an earlier run");
  expectCannotOpen({"missing.pak", "mods"},
                   "No such file: check the archive's path and name, then run again.");
  expectUnchanged({"mods", "game.pak"}, 1, Output().line("File: mods Can't be open!").str(),
                  errorLines({"mods is a folder: give the archive first, then the folder of "
                              "replacement files.",
                              "mods, a folder, was taken as the archive and game.pak, a file, as "
                              "the folder of replacement files; the archive comes first: "
                              "dunmarsh game.pak mods"}));
#ifdef _WIN32
  // A game holding the archive and sharing no writing.
  HANDLE game = CreateFileA("game.pak", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(game, INVALID_HANDLE_VALUE);
  expectCannotOpen({"game.pak", "mods"},
                   "Another program is using it: close the game and run again.");
  CloseHandle(game);
#else
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod("game.pak", 0444), 0);
    expectCannotOpen({"game.pak", "mods"},
                     "No permission to write it: make it writable (not read-only), then run "
                     "again.");
  }
#endif
}

#ifndef _WIN32
// An archive on a read-only file system (a CD, a mount made read-only)
// cannot be made writable: the reason says where it is, not "make it
// writable". Mounting needs root.
TEST_F(ArchiveOpenTest, ArchiveOnAReadOnlyFileSystem) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  putGame();
  fs::create_directory("ro");
  if (::mount("tmpfs", "ro", "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "a tmpfs could not be mounted: " << strerror(errno);
  struct Unmount {
    ~Unmount() { ::umount2("ro", MNT_DETACH); }
  } const unmount;
  fs::copy_file("game.pak", "ro/game.pak");
  ASSERT_EQ(::mount("tmpfs", "ro", "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0)
      << strerror(errno);
  const std::string archive = std::string("ro") + kSep + "game.pak";
  expectCannotOpen({archive, "mods", "-b"},
                   "It is on a read-only file system (or write-protected medium): copy it, with "
                   "the folder of replacement files, to a disk you can write to and run there.");
}

// A FIFO stands for any file that is not a regular one: it is refused
// before it is opened at all, which the system's open events show.
TEST_F(ArchiveOpenTest, ANonRegularFileIsNeverOpened) {
  putGame();
  ASSERT_EQ(::mkfifo("fifo.pak", 0644), 0);
  const int events = ::inotify_init1(IN_NONBLOCK);
  ASSERT_GE(events, 0);
  ASSERT_GE(::inotify_add_watch(events, "fifo.pak", IN_OPEN), 0);
  // (Not through snapshot(), which would open the FIFO itself.)
  EXPECT_RUN_ERRORS(run({"fifo.pak", "mods"}), 1,
                    Output().line("File: fifo.pak Can't be open!").str(),
                    errorLines({"fifo.pak is not a regular file (a device, a pipe or a socket): "
                                "give the archive's file."}));
  EXPECT_FALSE(fileExists("pack.tmp"));
  char buffer[4096];
  EXPECT_LT(::read(events, buffer, sizeof buffer), 0) << "the FIFO was opened";
  ::close(events);
}

// The real file is rebuilt in place and the link stays; the backup lies
// beside the real file, and the message names it there.
TEST_F(ArchiveOpenTest, ArchiveGivenThroughASymbolicLink) {
  const auto expected = expectedRebuild(gameArchive(), gameReplacements());
  putGame();
  fs::create_directories("data");
  fs::rename("game.pak", "data/real.pak");
  fs::create_directories("links");
  fs::create_symlink("../data/real.pak", "links/game.pak");
  fs::create_symlink("links/game.pak", "game.pak");  // a link to a link
  EXPECT_RUN(run({"game.pak", "mods", "-b"}), 0,
             runOutput(*expected, "mods", false, "links/../data/real.pak.bak"));
  EXPECT_EQ(snapshot(), (Tree{{"data", "<dir>"},
                              {"data/real.pak", expected->archive},
                              {"data/real.pak.bak", gameArchive()},
                              {"game.pak", "<link>links/game.pak"},
                              {"links", "<dir>"},
                              {"links/game.pak", "<link>../data/real.pak"},
                              {"mods", "<dir>"},
                              {"mods/map.dat", gameReplacements().at("map.dat")}}));
}
#endif

}  // namespace
}  // namespace dunmarsh
