// What the Win32 disk does beyond what every disk promises
// (tests/support/disk_contract_*.cc): a file the tool holds open can be read
// and written by others but neither deleted nor renamed, the temporary file
// the other way round, a symbolic link is never emptied through, and
// devices are not files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/disk.h"
#include "platform/windows_api.h"
#include "tests/support/disk_contract.h"
#include "tests/support/scratch_dir.h"

namespace dunmarsh {
namespace {

// Files are read back through a handle of the test's own, apart from the
// disk layer under test, sharing as any other program would.
// The whole file through another handle, or "<unreadable>".
// `share` is the sharing the reader offers; by default everything, so that
// it can read a file that the disk holds with any sharing.
std::string readOtherHandle(const std::string& path,
                            DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return "<unreadable>";
  std::string bytes;
  char block[4096];
  DWORD got = 0;
  while (ReadFile(handle, block, sizeof block, &got, nullptr) && got > 0) bytes.append(block, got);
  CloseHandle(handle);
  return bytes;
}

// The real disk in a scratch directory, its files read as any other
// program would read them: sharing everything, so that a file the disk
// holds with any sharing can be read.
class Win32DiskUnderTest : public ScratchDiskUnderTest {
 public:
  Win32DiskUnderTest() : ScratchDiskUnderTest(realDisk()) {}

  std::optional<std::string> file(const std::string& path) override {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return std::nullopt;
    return readOtherHandle(path);
  }

  // Some systems report success without making a link: only a reparse
  // point at the name counts.
  bool putSymbolicLink(const std::string& target, const std::string& name) override {
    std::string windowsTarget = target;
    std::replace(windowsTarget.begin(), windowsTarget.end(), '/', '\\');
    CreateSymbolicLinkA(name.c_str(), windowsTarget.c_str(),
                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD attributes = GetFileAttributesA(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  }
};

std::unique_ptr<DiskUnderTest> realDiskInAScratchDir() {
  return std::make_unique<Win32DiskUnderTest>();
}

// What every disk promises (tests/support/disk_contract_*.cc), on this one.
INSTANTIATE_TEST_SUITE_P(RealDisk, DiskContractTest,
                         ::testing::Values(DiskMaker{"Win32", realDiskInAScratchDir}),
                         diskMakerName);

// One way of holding a file open; `open` returns a closer, or null on failure.
struct HoldCase {
  const char* name;
  std::function<std::function<bool()>(const std::string& path)> open;
  const char* expectedContents;  // what another reader sees while it is held
};

// As the run holds the archive (openForUpdate) or pack.tmp (openForCreate,
// then its first bytes written).
std::function<bool()> holdForWriting(const std::string& path, bool create) {
  std::shared_ptr<DiskFile> file =
      create ? realDisk().openForCreate(path.c_str()) : realDisk().openForUpdate(path.c_str());
  if (!file) return nullptr;
  static const uint8_t kStamp[] = {'n', 'e', 'w'};
  if (create && !file->writeAt(kStamp, sizeof kStamp, 0)) return nullptr;
  return [file] { return file->close(); };
}

std::function<bool()> holdForReading(const std::string& path) {
  std::shared_ptr<DiskFile> file = realDisk().openForRead(path.c_str());
  if (!file) return nullptr;
  return [file] { return file->close(); };
}

TEST(Win32DiskTest, HeldFileCanBeReadAndWrittenButNotDeletedOrRenamed) {
  const HoldCase cases[] = {
      {"Disk::openForUpdate", [](const std::string& p) { return holdForWriting(p, false); },
       "old archive"},
      {"Disk::openForRead", holdForReading, "old archive"},
  };
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = "game.pak";
    const std::string moved = "moved.pak";
    writeWholeFile(path, "old archive");
    std::function<bool()> close = c.open(path);
    ASSERT_TRUE(close);

    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(realDisk().removeFile(path.c_str()));
    EXPECT_FALSE(MoveFileA(path.c_str(), moved.c_str()));
    EXPECT_EQ(realDisk().replaceFile(path.c_str(), moved.c_str()), DiskResult::kFailed);
    EXPECT_FALSE(fileExists(moved));
    EXPECT_EQ(readOtherHandle(path), c.expectedContents);
    // Another writer may open the file, but not a second run: openForUpdate
    // holds the run's lock.
    const bool heldByRun = std::string(c.name) == "Disk::openForUpdate";
    EXPECT_EQ(realDisk().openForUpdate(path.c_str()) != nullptr, !heldByRun);

    EXPECT_TRUE(close());
    EXPECT_EQ(realDisk().replaceFile(path.c_str(), moved.c_str()), DiskResult::kDone);
    EXPECT_TRUE(realDisk().removeFile(moved.c_str()));
    EXPECT_FALSE(fileExists(moved));
  }
}

// The temporary file the other way round: while a run holds it, no other
// writer can open it, though anyone can read it.
TEST(Win32DiskTest, CreatedFileRefusesOtherWriters) {
  ScratchDir dir;
  writeWholeFile("pack.tmp", "leftover");
  std::function<bool()> close = holdForWriting("pack.tmp", true);
  ASSERT_TRUE(close);
  EXPECT_EQ(realDisk().openForUpdate("pack.tmp"), nullptr) << "another writer";
  EXPECT_EQ(readOtherHandle("pack.tmp"), "new");
  EXPECT_TRUE(close());
  EXPECT_NE(realDisk().openForUpdate("pack.tmp"), nullptr) << "once it is let go";
}

// A program holding pack.tmp that shares reading and writing but not
// deletion is found when the run opens it, before anything is emptied.
TEST(Win32DiskTest, HolderThatDoesNotShareDeletionIsFoundAtOpen) {
  ScratchDir dir;
  writeWholeFile("pack.tmp", "someone's file");
  for (DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_READ | GENERIC_WRITE}}) {
    HANDLE holder = CreateFileA("pack.tmp", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    DiskResult why = DiskResult::kDone;
    EXPECT_EQ(realDisk().openForCreate("pack.tmp", &why), nullptr);
    EXPECT_EQ(why, DiskResult::kBusy);
    CloseHandle(holder);
    EXPECT_EQ(readOtherHandle("pack.tmp"), "someone's file");
  }
  EXPECT_NE(realDisk().openForCreate("pack.tmp"), nullptr) << "once it is let go";
}

TEST(Win32DiskTest, OpenForCreateRefusesSymbolicLink) {
  ScratchDir dir;
  const std::string victim = "precious.dat";
  const std::string link = "pack.tmp";
  writeWholeFile(victim, "keep me");
  CreateSymbolicLinkA(link.c_str(), victim.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  // Some systems report success without making a link; only a reparse
  // point at the name is a link to test against.
  DWORD attributes = GetFileAttributesA(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    GTEST_SKIP() << "this system cannot create a symbolic link here";

  EXPECT_EQ(realDisk().openForCreate(link.c_str()), nullptr);
  EXPECT_EQ(readOtherHandle(victim), "keep me");
}

// The run holds pack.tmp through the swap with a handle that shares reading
// and deletion: it can still take the archive's attributes, be renamed over
// the archive, or be copied.
TEST(Win32DiskTest, FileHeldSharingDeletionCanBeReplacedAndCopied) {
  ScratchDir dir;
  writeWholeFile("pack.tmp", "rebuilt");
  writeWholeFile("game.pak", "old");
  HANDLE held = CreateFileA("pack.tmp", GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  DiskResult result = DiskResult::kFailed;
  std::unique_ptr<DiskFile> copy = realDisk().createCopy("pack.tmp", "copy.tmp", &result);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(readOtherHandle("copy.tmp"), "rebuilt");
  ASSERT_TRUE(SetFileAttributesA("game.pak", FILE_ATTRIBUTE_HIDDEN));
  {
    // Attributes travel through the open files, the copy's handle here.
    std::unique_ptr<DiskFile> model = realDisk().openForRead("game.pak");
    FileAttributes attributes;
    ASSERT_TRUE(model && model->attributes(&attributes));
    EXPECT_TRUE(copy->setAttributes(attributes));
    EXPECT_NE(GetFileAttributesA("copy.tmp") & FILE_ATTRIBUTE_HIDDEN, 0u);
  }
  EXPECT_EQ(realDisk().replaceFile("pack.tmp", "game.pak"), DiskResult::kDone);
  EXPECT_EQ(readOtherHandle("game.pak"), "rebuilt");
  CloseHandle(held);
  EXPECT_TRUE(copy->close());
}

// "NUL" names the null device in every directory, whatever extension
// follows: a replacement path such as folder\NUL.tex must not read it.
TEST(Win32DiskTest, OpensAndLookUpsRefuseDevices) {
  ScratchDir dir;
  const std::string folder = "folder";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  for (const std::string& path : {std::string("NUL"), folder + "\\NUL.tex"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(realDisk().openForUpdate(path.c_str()), nullptr);
    EXPECT_EQ(realDisk().openForRead(path.c_str()), nullptr);
  }
  DiskResult why = DiskResult::kFailed;
  std::unique_ptr<DiskDirectory> inFolder = realDisk().openDirectory(folder.c_str(), &why);
  ASSERT_NE(inFolder, nullptr);
  for (const char* name : {"NUL", "NUL.tex"}) {
    EXPECT_EQ(inFolder->openForRead(name, &why), nullptr) << name;
    EXPECT_EQ(why, DiskResult::kNotRegular) << name;
  }
}

}  // namespace
}  // namespace dunmarsh
