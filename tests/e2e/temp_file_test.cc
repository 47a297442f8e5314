// What stands at "pack.tmp" before a run: something that is not a regular
// file, or a file that another run or program holds. Either way the run
// stops at once with status 21 and changes nothing. And an archive too
// large for the format's offsets is called that, not damaged.
#include <fstream>

#include "tests/e2e/tool_fixture.h"
#include "tests/support/sanitizer.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace dunmarsh {
namespace fs = std::filesystem;
namespace {

const char kBusy[] =
    "Another run or program is using pack.tmp in the current directory. Nothing was changed.";

class TempFileTest : public ToolTest {
 protected:
  // The archive, its backup and the source directory as they were.
  void expectGameUnchanged() {
    EXPECT_EQ(get("game.pak"), gameArchive());
    EXPECT_EQ(get("game.pak.bak"), "an earlier backup");
    EXPECT_EQ(get("mods/map.dat"), gameReplacements().at("map.dat"));
  }
};

#ifndef _WIN32
// Opening a FIFO for writing waits for a reader: the run must not. It runs
// under a time limit, so that a run that waits fails here rather than hangs.
TEST_F(TempFileTest, FifoOrSocketAtTempNameIsRefusedAtOnce) {
  const std::string tool = executableDirectory() + "/dunmarsh";
  const std::string base = scratch_.path().string();
  for (const char* kind : {"fifo", "socket"}) {
    SCOPED_TRACE(kind);
    clear();
    putGame();
    put("game.pak.bak", "an earlier backup");
    int holder = -1;
    if (std::string(kind) == "fifo") {
      ASSERT_EQ(::mkfifo("pack.tmp", 0644), 0);
    } else {
      holder = ::socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(holder, 0);
      struct sockaddr_un address = {};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "pack.tmp");
      ASSERT_EQ(::bind(holder, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
    }
    const ProcessResult result =
        runProcess("/usr/bin/timeout", {"10", tool, "game.pak", "mods", "-b"}, base, base + ".out",
                   base + ".err");
    EXPECT_RUN_ERRORS(result, 21, Output().line("Can't open tmp file to be write!").str(),
                      errorLines({"pack.tmp in " + base +
                                  " is not a regular file (a folder, a link or a device): "
                                  "remove or rename it, then run again."}));
    expectGameUnchanged();
    struct stat st;
    ASSERT_EQ(::lstat("pack.tmp", &st), 0);
    EXPECT_TRUE(std::string(kind) == "fifo" ? S_ISFIFO(st.st_mode) : S_ISSOCK(st.st_mode));
    if (holder >= 0) ::close(holder);
  }
}

// The file system refuses the lock (ENOLCK, as on a network file system
// without a lock service) or emptying the file (an I/O error): the run
// stops with status 21 and removes the pack.tmp it created itself, but a
// pack.tmp that stood there before stays as it was.
TEST_F(TempFileTest, AFailedCreateRemovesOnlyWhatThisRunCreated) {
#ifdef DUNMARSH_UNDER_SANITIZER
  GTEST_SKIP() << "a preloaded library comes before the sanitizer's runtime, which refuses it";
#endif
  const std::string tool = executableDirectory() + "/dunmarsh";
  const std::string preload = "LD_PRELOAD=" + executableDirectory() + "/failing_calls.so";
  const std::string base = scratch_.path().string();
  for (const char* call : {"flock", "ftruncate"}) {
    for (bool leftover : {false, true}) {
      SCOPED_TRACE(std::string(call) + (leftover ? ", over a leftover" : ""));
      clear();
      putGame();
      put("game.pak.bak", "an earlier backup");
      if (leftover) put("pack.tmp", "left by an earlier run");
      const Tree before = snapshot();
      const ProcessResult result = runProcess(
          "/usr/bin/env",
          {preload, std::string("DUNMARSH_FAIL=") + call, tool, "game.pak", "mods", "-b"}, base,
          base + ".out", base + ".err");
      EXPECT_EQ(result.status, 21);
      EXPECT_NE(result.output.find("Can't open tmp file to be write!"), std::string::npos);
      EXPECT_NE(result.errors.find("run it from a folder you can write to"), std::string::npos);
      EXPECT_EQ(snapshot(), before);
    }
  }
}

// Two runs started at once: the second opens the pack.tmp the first has
// just created and takes the lock before it. The first stops as busy, and
// leaves the file and its name to the run that holds them now.
TEST_F(TempFileTest, ALockLostToAnotherRunLeavesThatRunsFile) {
#ifdef DUNMARSH_UNDER_SANITIZER
  GTEST_SKIP() << "a preloaded library comes before the sanitizer's runtime, which refuses it";
#endif
  const std::string base = scratch_.path().string();
  putGame();
  put("game.pak.bak", "an earlier backup");
  const ProcessResult result = runProcess(
      "/usr/bin/env",
      {"LD_PRELOAD=" + executableDirectory() + "/failing_calls.so", "DUNMARSH_FAIL=flockbusy",
       executableDirectory() + "/dunmarsh", "game.pak", "mods"},
      base, base + ".out", base + ".err");
  EXPECT_EQ(result.status, 21);
  EXPECT_NE(result.errors.find("Another run or program is using pack.tmp"), std::string::npos)
      << result.errors;
  expectGameUnchanged();
  EXPECT_TRUE(fileExists("pack.tmp"));
}
#endif

// Another holder of pack.tmp: on Linux a run's lock, on Windows a program
// that shares reading and writing but not deletion (the rename at the end
// of a run would fail on it, after the archive was deleted).
TEST_F(TempFileTest, TempFileHeldByAnotherIsFoundBeforeAnythingChanges) {
  for (bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "-b" : "no -b");
    clear();
    putGame();
    put("game.pak.bak", "an earlier backup");
    put("pack.tmp", "another run's output");
#ifdef _WIN32
    HANDLE holder =
        CreateFileA("pack.tmp", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
#else
    const int holder = ::open("pack.tmp", O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
#endif
    std::vector<std::string> args = {"game.pak", "mods"};
    if (backup) args.push_back("-b");
    EXPECT_RUN_ERRORS(run(args), 21, Output().str(), errorLines({kBusy}));
#ifdef _WIN32
    CloseHandle(holder);
#else
    ::close(holder);
#endif
    expectGameUnchanged();
    EXPECT_EQ(get("pack.tmp"), "another run's output");
  }
}

// An archive whose table lies past 2 GiB inside a file that large: too
// large for the format's offsets, not damaged. The file is sparse.
TEST_F(TempFileTest, ArchiveOf2GiBIsTooLargeNotDamaged) {
  putGame();
  const uint32_t dataSize = 0x7ffffff0u;
  const std::string table = ArchiveBuilder().entry("a", "txt", "").build().substr(16 + 0);
  {
    std::ofstream out("game.pak", std::ios::binary | std::ios::trunc);
    out << headerBytes(1, 2, dataSize, 1);
  }
  std::error_code error;
  fs::resize_file("game.pak", uint64_t{16} + dataSize, error);
  if (error) GTEST_SKIP() << "no 2 GiB file here: " << error.message();
  {
    std::ofstream out("game.pak", std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(uint64_t{16} + dataSize));
    out << table;
  }
  const uint64_t size = fs::file_size("game.pak");
  put("pack.tmp", "left by an earlier run");
  const std::string tooLarge =
      errorLines({"File: game.pak is 2 GiB or larger, too large to rebuild. Nothing was changed."});
  EXPECT_RUN_ERRORS(run({"game.pak", "mods"}), 2, Output().str(), tooLarge);
  EXPECT_EQ(fs::file_size("game.pak"), size);
  EXPECT_EQ(get("pack.tmp"), "left by an earlier run");
  // dunpak's check is the rebuild's, words included (test changes nothing,
  // so it does not say so).
  EXPECT_RUN_ERRORS(runDunpak({"test", "game.pak"}), 2, "",
                    errorLines({"File: game.pak is 2 GiB or larger, too large to rebuild."}));
  fs::remove("game.pak");
}

}  // namespace
}  // namespace dunmarsh
