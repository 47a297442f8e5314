// Real rebuilds whose swap cannot take the easy way: the archive on another
// file system than the current directory (the rebuilt archive is copied
// into the archive's directory first), and a file system that refuses the
// no-replace rename and hard links (simulated with strace's fault
// injection). Each must end with the rebuilt archive in place, the old one
// as the backup with -b, and nothing of the swap's own left behind. The
// replace step is also called alone on the real disk (ReplaceStepTest): across
// file systems, and with the copy beside the archive running out of space.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "rebuild/replace.h"
#include "tests/reliability/other_file_system.h"
#include "tests/support/expected_rebuild.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/string_console.h"
#include "tools/archive_writer.h"

namespace dunmarsh {
namespace {

namespace fs = std::filesystem;

const char kEarlier[] = "an earlier backup";

std::string archiveBytes() {
  ArchiveBuilder builder;
  for (int i = 0; i < 40; ++i)
    builder.entry("e" + std::to_string(i), "dat", std::string(3000 + i, char('a' + i % 26)), "gap");
  return builder.build();
}

std::map<std::string, std::string> replacements() {
  return {{"e3.dat", "replaced three"}, {"e17.dat", std::string(9000, 'R')}};
}

// The program's path as the shell would find it, or "" when it is missing.
std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

mode_t modeOf(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class SwapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = executableDirectory() + "/dunmarsh";
    ASSERT_TRUE(fs::exists(tool_)) << tool_;
    work_ = scratch_.path() / "work";
    fs::create_directory(work_);
    fs::create_directory(scratch_.path() / "mods");
    for (const auto& [name, bytes] : replacements())
      writeWholeFile((scratch_.path() / "mods" / name).string(), bytes);
    expected_ = expectedRebuild(archiveBytes(), replacements())->archive;
  }

  // Runs the tool in the work directory, optionally under `prefix` (a
  // program and its arguments that start the tool).
  ProcessResult run(const fs::path& archive, bool backup,
                    const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> args = prefix;
    args.push_back(tool_);
    args.push_back(archive.string());
    args.push_back((scratch_.path() / "mods").string());
    args.push_back("-s");
    if (backup) args.push_back("-b");
    const std::string program = args.front();
    args.erase(args.begin());
    return runProcess(program, args, work_.string(), (scratch_.path() / "out.txt").string(),
                      (scratch_.path() / "err.txt").string());
  }

  // The end state of a successful run in `dir`: every name as it must be.
  void expectRebuilt(const fs::path& dir, bool backup, const char* earlier, mode_t mode) {
    EXPECT_TRUE(readWholeFile((dir / "game.pak").string()) == expected_);
    EXPECT_EQ(modeOf(dir / "game.pak"), mode);
    if (backup) {
      EXPECT_TRUE(readWholeFile((dir / "game.pak.bak").string()) == archiveBytes());
      EXPECT_EQ(modeOf(dir / "game.pak.bak"), mode);
    } else if (earlier) {
      EXPECT_EQ(readWholeFile((dir / "game.pak.bak").string()), earlier);
    } else {
      EXPECT_FALSE(fs::exists(dir / "game.pak.bak"));
    }
    EXPECT_FALSE(fs::exists(dir / "game.pak.rebuilt.tmp"));
    EXPECT_FALSE(fs::exists(dir / "game.pak.bak.tmp"));
    EXPECT_FALSE(fs::exists(work_ / "pack.tmp"));
  }

  ScratchDir scratch_;
  std::string tool_;
  fs::path work_;
  std::string expected_;
};

TEST_F(SwapTest, AcrossFileSystemsTheRebuiltArchiveIsCopiedBesideTheArchiveFirst) {
  OtherFileSystem far(scratch_.path() / "far", "64m");
  if (!far.apartFrom(work_)) GTEST_SKIP() << far.path() << " is on the same file system";
  const fs::path archive = far.path() / "game.pak";
  const fs::path staging = far.path() / "game.pak.rebuilt.tmp";
  struct Case {
    const char* what;
    bool backup;
    const char* earlier;
    const char* leftover;  // left under the staging name by a killed run
    mode_t mode;
  } cases[] = {
      {"plain", false, nullptr, nullptr, 0644},
      {"backup over an earlier one", true, kEarlier, nullptr, 0640},
      {"a killed run's partial copy", true, nullptr, "the first bytes of a copy", 0600},
      {"plain, a killed run's copy, an earlier backup", false, kEarlier, "partial", 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeWholeFile(archive.string(), archiveBytes());
    ASSERT_EQ(::chmod(archive.c_str(), c.mode), 0);
    if (c.earlier) writeWholeFile((far.path() / "game.pak.bak").string(), c.earlier);
    if (c.leftover) writeWholeFile(staging.string(), c.leftover);
    const ProcessResult end = run(archive, c.backup);
    EXPECT_EQ(end.status, 0) << end.output;
    // With -b over an earlier backup, the one line that says it went.
    EXPECT_EQ(withoutClosingLine(end.errors),
              c.backup && c.earlier ? "The earlier backup " + archive.string() +
                                          ".bak was replaced by the archive as it stood before "
                                          "this run; to keep the game's original, copy it aside "
                                          "once.\n"
                                    : "");
    expectRebuilt(far.path(), c.backup, c.earlier, c.mode);
    fs::remove(far.path() / "game.pak.bak");
  }

  // The staging name taken by a directory: nothing changes, and the
  // rebuilt archive waits in pack.tmp.
  writeWholeFile(archive.string(), archiveBytes());
  fs::create_directory(staging);
  const ProcessResult end = run(archive, true);
  EXPECT_EQ(end.status, 24);
  EXPECT_NE(end.errors.find("Can't copy pack.tmp to " + staging.string() + ": " + archive.string() +
                            " is left unchanged, the rebuilt archive is " +
                            "pack.tmp in the current directory"),
            std::string::npos)
      << end.errors;
  EXPECT_TRUE(readWholeFile(archive.string()) == archiveBytes());
  EXPECT_FALSE(fs::exists(far.path() / "game.pak.bak"));
  EXPECT_TRUE(readWholeFile((work_ / "pack.tmp").string()) == expected_);
  EXPECT_TRUE(fs::is_directory(staging));
}

// A file system whose rename takes no flags and which has no hard links:
// the tool must neither need them nor delete anything before it knows the
// next step works. strace makes every renameat2 fail with EINVAL and every
// link with EPERM.
TEST_F(SwapTest, FileSystemWithoutNoReplaceRenameOrHardLinks) {
  const std::string program = findProgram("strace");
  if (program.empty()) GTEST_SKIP() << "skipped: strace is not installed";
  const fs::path trace = scratch_.path() / "trace.txt";
  const std::vector<std::string> strace = {
      program, "-f",
      // LeakSanitizer cannot work under a tracer.
      "-E", "ASAN_OPTIONS=detect_leaks=0", "-o", trace.string(), "-e",
      "trace=renameat2,rename,renameat,link,linkat,unlink,"
      "unlinkat",
      "-e", "inject=renameat2:error=EINVAL", "-e", "inject=link,linkat:error=EPERM"};
  const fs::path archive = work_ / "game.pak";
  for (bool backup : {false, true}) {
    for (const char* earlier : {static_cast<const char*>(nullptr), kEarlier}) {
      SCOPED_TRACE(std::string(backup ? "with -b" : "without -b") +
                   (earlier ? ", an earlier backup" : ""));
      writeWholeFile(archive.string(), archiveBytes());
      ASSERT_EQ(::chmod(archive.c_str(), 0640), 0);
      if (earlier) writeWholeFile((work_ / "game.pak.bak").string(), earlier);
      const ProcessResult end = run(archive, backup, strace);
      ASSERT_TRUE(end.started);
      EXPECT_EQ(end.status, 0) << end.output << end.errors;
      expectRebuilt(work_, backup, earlier, 0640);
      const std::string calls = readWholeFile(trace.string());
      if (backup) {
        EXPECT_NE(calls.find("EPERM (Operation not permitted) (INJECTED)"), std::string::npos)
            << "the link was not refused:\n"
            << calls;
      }
      fs::remove(work_ / "game.pak.bak");
    }
  }
}

// pack.tmp as a run hands it to the replace step: made, written and
// flushed by the TempFile that owns it.
void writeRebuilt(TempFile& temp, const std::string& bytes) {
  ASSERT_EQ(temp.create(), DiskResult::kDone);
  ASSERT_EQ(temp.file().writeAt(reinterpret_cast<const uint8_t*>(bytes.data()), 0,
                                static_cast<uint32_t>(bytes.size())),
            IoResult::kDone);
  ASSERT_TRUE(temp.file().flush() && temp.file().sync() && temp.namesThisFile());
}

// The replace step alone, on the real disk: the rebuilt archive lies in the
// current directory, the archive on another file system, where a rename
// becomes a copy.
TEST(ReplaceStepTest, ReplaceMovesTheRebuiltArchiveAcrossFileSystems) {
  ScratchDir dir;
  OtherFileSystem other(dir.path() / "far", "1m");
  if (!other.apartFrom(dir.path())) GTEST_SKIP() << other.path() << " is on the same file system";
  for (bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "with backup" : "without backup");
    const std::string archive = (other.path() / "game.pak").string();
    writeWholeFile(archive, "old archive");
    TempFile temp(realDisk(), "pack.tmp", OnInterrupt::kLeft);
    writeRebuilt(temp, "rebuilt archive");
    StringConsole out, err;
    EXPECT_EQ(replaceArchive(archive.c_str(), temp, backup, nullptr, realDisk(), out, err),
              PackResult::kDone);
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(readWholeFile(archive), "rebuilt archive");
    EXPECT_FALSE(fileExists("pack.tmp"));
    EXPECT_EQ(fileExists(archive + ".bak"), backup);
    if (backup) {
      EXPECT_EQ(readWholeFile(archive + ".bak"), "old archive");
    }
    fs::remove(archive + ".bak");
  }
}

// A copy beside the archive that runs out of space (the disk's part of it:
// LinuxDiskTest.FailedCopyLeavesBothFilesWhole): the swap leaves the archive
// and any earlier backup as they were, and the rebuilt archive in pack.tmp.
// Needs root to mount a small file system.
TEST(ReplaceStepTest, FailedCopyLeavesBothFilesWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: cannot mount a small file system";
  ScratchDir dir;
  fs::create_directory("small");
  if (::mount("tmpfs", "small", "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  const std::string big(256 * 1024, 'r');
  TempFile temp(realDisk(), "pack.tmp", OnInterrupt::kLeft);
  writeRebuilt(temp, big);
  writeWholeFile("small/game.pak", "old archive");
  writeWholeFile("small/game.pak.bak", "earlier backup");
  StringConsole out, err;
  EXPECT_EQ(replaceArchive("small/game.pak", temp, true, nullptr, realDisk(), out, err),
            PackResult::kNotReplaced);
  EXPECT_EQ(readWholeFile("small/game.pak"), "old archive");
  EXPECT_EQ(readWholeFile("small/game.pak.bak"), "earlier backup");
  EXPECT_FALSE(fileExists("small/game.pak.rebuilt.tmp"));
  EXPECT_EQ(readWholeFile("pack.tmp"), big);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(),
            "Can't copy pack.tmp to small/game.pak.rebuilt.tmp: small/game.pak is left "
            "unchanged, the rebuilt archive is pack.tmp in the current directory\n");
  ::umount("small");
}

}  // namespace
}  // namespace dunmarsh
