// Runs the real tool with a small tmpfs as its current directory, so that
// "pack.tmp" fills the file system for real, and checks that it stops with
// status 22, the archive and any earlier backup untouched and no "pack.tmp"
// left behind; and dunpak x into it, which names the system's reason for a
// file that no longer fits, or that can't even be made where no inode is
// left. Mounting needs root; as anyone else the tests are skipped.
#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"
#include "tools/archive_writer.h"

namespace dunmarsh {
namespace {

namespace fs = std::filesystem;

const char kTemp[] = "pack.tmp";
const char kWriteFailedMessage[] = "Can't write tmp file pack.tmp (disk full or I/O error)";
constexpr int kExitWriteFailedStatus = 22;

// Entry bytes that differ from entry to entry, so that a misplaced block
// cannot pass for the right one.
std::string entryBytes(uint32_t index, size_t length) {
  std::string out(length, '\0');
  uint32_t x = index * 2654435761u + 1;
  for (size_t i = 0; i < length; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

// A tmpfs mounted over a directory for one test, unmounted when the test
// ends however it ends; `inodes`, when given, is how many files and
// folders it holds, its root included.
class SmallTmpfs {
 public:
  SmallTmpfs(const fs::path& where, const std::string& size, int inodes = 0) : path_(where) {
    fs::create_directory(path_);
    std::string options = "size=" + size + ",mode=0755";
    if (inodes > 0) options += ",nr_inodes=" + std::to_string(inodes);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      error_ = strerror(errno);
    }
  }
  ~SmallTmpfs() {
    if (mounted_ && ::umount(path_.c_str()) != 0) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  const fs::path& path() const { return path_; }

  // How many bytes one file can hold here: written until the file system
  // refuses, then removed.
  uint64_t capacity() const {
    const fs::path probe = path_ / "probe";
    FILE* file = std::fopen(probe.c_str(), "wb");
    if (!file) return 0;
    std::setvbuf(file, nullptr, _IONBF, 0);
    const std::string block(4096, 'x');
    uint64_t written = 0;
    size_t step = block.size();
    while (step > 0) {
      if (std::fwrite(block.data(), 1, step, file) == step) {
        written += step;
      } else {
        step /= 2;
        std::clearerr(file);
      }
    }
    std::fclose(file);
    fs::remove(probe);
    return written;
  }

 private:
  fs::path path_;
  bool mounted_ = false;
  std::string error_;
};

class DiskFullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "skipped: mounting a tmpfs needs root";
    tool_ = executableDirectory() + "/dunmarsh";
    ASSERT_TRUE(fs::exists(tool_)) << tool_;
    tmpfs_.reset(new SmallTmpfs(scratch_.path() / "full", "1m"));
    if (!tmpfs_->mounted())
      GTEST_SKIP() << "skipped: mounting a tmpfs was not permitted: " << tmpfs_->error();
    // The archive and the source directory lie outside the tmpfs.
    archivePath_ = (scratch_.path() / "game.pak").string();
    sourceDir_ = scratch_.path() / "source";
    fs::create_directory(sourceDir_);
  }

  void TearDown() override { tmpfs_.reset(); }

  void writeReplacement(const std::string& file, const std::string& bytes) {
    writeWholeFile((sourceDir_ / file).string(), bytes);
    sources_[file] = bytes;
  }

  // Runs the tool in the tmpfs and checks everything a full disk must
  // leave as it was.
  void expectDiskFullLeavesAllAsItWas(const std::string& archive, bool backup,
                                      const std::string* earlierBackup) {
    writeWholeFile(archivePath_, archive);
    if (earlierBackup) writeWholeFile(archivePath_ + ".bak", *earlierBackup);
    std::vector<std::string> args{archivePath_, sourceDir_.string(), "-s"};
    if (backup) args.push_back("-b");

    // The console output is kept outside the tmpfs, which must stay empty.
    const ProcessResult end =
        runProcess(tool_, args, tmpfs_->path().string(), (scratch_.path() / "out.txt").string(),
                   (scratch_.path() / "err.txt").string());
    ASSERT_TRUE(end.started);
    output_ = end.output;

    std::printf("disk full: tmpfs of %llu bytes, archive of %zu bytes%s, status %d\n",
                static_cast<unsigned long long>(capacity_), archive.size(),
                backup ? " with -b" : "", end.status);
    EXPECT_EQ(end.status, kExitWriteFailedStatus) << end.output << end.errors;
    EXPECT_NE(end.errors.find(kWriteFailedMessage), std::string::npos) << end.errors;
    // Where pack.tmp goes, and about how much room the rebuilt archive needs.
    EXPECT_NE(end.errors.find(": it goes in " + tmpfs_->path().string() +
                              ", and the rebuilt archive needs about "),
              std::string::npos)
        << end.errors;
    EXPECT_NE(end.errors.find("Nothing was changed."), std::string::npos) << end.errors;
    EXPECT_EQ(end.output.find("Write head.."), std::string::npos) << end.output;
    EXPECT_TRUE(readWholeFile(archivePath_) == archive) << "the archive changed";
    if (earlierBackup) {
      EXPECT_TRUE(readWholeFile(archivePath_ + ".bak") == *earlierBackup)
          << "the earlier backup changed";
    } else {
      EXPECT_FALSE(fs::exists(archivePath_ + ".bak"));
    }
    EXPECT_FALSE(fs::exists(tmpfs_->path() / kTemp)) << "pack.tmp was left in the tmpfs";
    EXPECT_TRUE(fs::is_empty(tmpfs_->path()));
    for (const auto& [file, bytes] : sources_)
      EXPECT_TRUE(readWholeFile((sourceDir_ / file).string()) == bytes) << file;
  }

  ScratchDir scratch_;
  std::unique_ptr<SmallTmpfs> tmpfs_;
  std::string tool_;
  std::string archivePath_;
  fs::path sourceDir_;
  std::map<std::string, std::string> sources_;
  uint64_t capacity_ = 0;
  std::string output_;  // of the last run
};

// An archive of 4 MiB in 64 entries, some replaced: the disk fills up in
// the middle of the data area.
std::string fourMegabyteArchive() {
  ArchiveBuilder builder;
  for (uint32_t i = 0; i < 64; ++i)
    builder.entry("e" + std::to_string(i), "dat", entryBytes(i, 64 * 1024), "gap");
  return builder.build();
}

TEST_F(DiskFullTest, FullInTheDataAreaStopsWithStatus22AndLeavesTheArchive) {
  capacity_ = tmpfs_->capacity();
  writeReplacement("e5.dat", entryBytes(1000, 100 * 1024));
  const std::string archive = fourMegabyteArchive();
  ASSERT_GT(archive.size(), 2 * capacity_);
  expectDiskFullLeavesAllAsItWas(archive, false, nullptr);
}

TEST_F(DiskFullTest, FullWithBackupLeavesTheArchiveAndTheEarlierBackup) {
  capacity_ = tmpfs_->capacity();
  writeReplacement("e5.dat", entryBytes(1000, 100 * 1024));
  const std::string earlier = ArchiveBuilder().entry("old", "sav", "earlier backup").build();
  expectDiskFullLeavesAllAsItWas(fourMegabyteArchive(), true, &earlier);
}

// The entries' bytes fit and the entry table does not: the file system
// takes part of the table, then refuses the rest, a short write.
TEST_F(DiskFullTest, FullInTheEntryTableStopsWithStatus22AndLeavesTheArchive) {
  capacity_ = tmpfs_->capacity();
  ASSERT_GT(capacity_, 64u * 1024);
  const uint32_t kEntries = 400;
  const uint64_t tableLength = uint64_t{kEntries} * 48 + 2;
  // Header and data area end half a table before the file system is full.
  const uint64_t dataLength = capacity_ - 16 - tableLength / 2;
  ArchiveBuilder builder;
  uint64_t placed = 0;
  for (uint32_t i = 0; i < kEntries; ++i) {
    const uint64_t length = i + 1 < kEntries ? dataLength / kEntries : dataLength - placed;
    builder.entry("t" + std::to_string(i), "bin", entryBytes(i, length));
    placed += length;
  }
  const std::string archive = builder.build();
  ASSERT_EQ(archive.size(), 16 + dataLength + tableLength);
  expectDiskFullLeavesAllAsItWas(archive, true, nullptr);
  EXPECT_NE(output_.find("Write entiesData...."), std::string::npos) << output_;
}

// A second extraction into a full file system: the file already there is
// said to exist, and the one that no longer fits is named with the
// system's reason, whether its bytes find no room or no inode is left for
// its part file; nothing of it is left behind.
TEST_F(DiskFullTest, ASecondExtractionIntoAFullFileSystemGivesTheSystemsReason) {
  const std::string dunpak = executableDirectory() + "/dunpak";
  ASSERT_TRUE(fs::exists(dunpak)) << dunpak;
  capacity_ = tmpfs_->capacity();
  writeWholeFile(archivePath_, ArchiveBuilder()
                                   .entry("a", "txt", "first")
                                   .entry("b", "txt", entryBytes(2, 2 * capacity_ + 4096))
                                   .build());
  // The root, out and a.txt take every inode.
  SmallTmpfs noInodeLeft(scratch_.path() / "no-inode-left", "1m", 3);
  ASSERT_TRUE(noInodeLeft.mounted()) << noInodeLeft.error();
  for (const SmallTmpfs* full : {tmpfs_.get(), &noInodeLeft}) {
    SCOPED_TRACE(full->path().filename().string());
    const fs::path dir = full->path() / "out";
    fs::create_directory(dir);
    writeWholeFile((dir / "a.txt").string(), "first");
    const ProcessResult end =
        runProcess(dunpak, {"x", archivePath_, dir.string(), "-s"}, scratch_.path().string(),
                   (scratch_.path() / "out.txt").string(), (scratch_.path() / "err.txt").string());
    ASSERT_TRUE(end.started);
    EXPECT_EQ(end.status, 32);
    EXPECT_EQ(end.errors, "Not written: entry 0, a.txt: " + (dir / "a.txt").string() +
                              " already exists (-f overwrites it)\n"
                              "Not written: entry 1, b.txt: " +
                              (dir / "b.txt").string() +
                              " cannot be written (No space left on device)\n");
    EXPECT_EQ(end.output, "Extracted 0 of 2 entries to " + dir.string() + ".\n");
    std::vector<std::string> left;
    for (const fs::directory_entry& item : fs::directory_iterator(dir))
      left.push_back(item.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(readWholeFile((dir / "a.txt").string()), "first");
  }
}

}  // namespace
}  // namespace dunmarsh
