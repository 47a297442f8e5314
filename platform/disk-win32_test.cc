// What the Win32 disk layer promises beyond plain reads and writes: a file the
// tool holds open can be read and written by others but neither deleted nor
// renamed, a symbolic link is never emptied through, a replace takes the name
// in one step, and devices and directories are not files.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/disk.h"
#include "platform/windows_api.h"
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

// The temporary file the other way round: a run owns it alone (no other
// writer, and no second run, can open it) but can rename it over the
// archive while it holds it.
TEST(Win32DiskTest, CreatedFileIsOwnedAloneButCanBeRenamed) {
  ScratchDir dir;
  writeWholeFile("pack.tmp", "leftover");
  std::function<bool()> close = holdForWriting("pack.tmp", true);
  ASSERT_TRUE(close);
  DiskResult why = DiskResult::kDone;
  EXPECT_EQ(realDisk().openForCreate("pack.tmp", &why), nullptr) << "a second run";
  EXPECT_EQ(why, DiskResult::kBusy);
  EXPECT_EQ(realDisk().openForUpdate("pack.tmp"), nullptr) << "another writer";
  EXPECT_EQ(readOtherHandle("pack.tmp", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE),
            "new");
  EXPECT_TRUE(realDisk().renameNoReplace("pack.tmp", "game.pak"));
  EXPECT_TRUE(close());
  EXPECT_EQ(readOtherHandle("game.pak"), "new");
  EXPECT_FALSE(fileExists("pack.tmp"));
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

TEST(Win32DiskTest, ReplaceFileTakesTheNameAndKeepsTheSourceOnFailure) {
  struct Case {
    const char* name;
    bool sourceExists;
    const char* targetBefore;  // null: absent; "<dir>": a directory
    DiskResult result;
    const char* sourceAfter;  // null: gone
    const char* targetAfter;
  };
  const Case cases[] = {
      {"free target", true, nullptr, DiskResult::kDone, nullptr, "source"},
      {"existing target", true, "target", DiskResult::kDone, nullptr, "source"},
      {"directory as target", true, "<dir>", DiskResult::kFailed, "source", "<dir>"},
      {"missing source", false, "target", DiskResult::kFailed, nullptr, "target"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string from = "pack.tmp";
    const std::string to = "game.pak";
    if (c.sourceExists) writeWholeFile(from, "source");
    const bool directory = c.targetBefore && std::string(c.targetBefore) == "<dir>";
    if (directory) {
      CreateDirectoryA(to.c_str(), nullptr);
    } else if (c.targetBefore) {
      writeWholeFile(to, c.targetBefore);
    }

    EXPECT_EQ(realDisk().replaceFile(from.c_str(), to.c_str()), c.result);
    if (c.sourceAfter) {
      EXPECT_EQ(readOtherHandle(from), c.sourceAfter);
    } else {
      EXPECT_FALSE(fileExists(from));
    }
    if (directory) {
      EXPECT_NE(GetFileAttributesA(to.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    } else {
      EXPECT_EQ(readOtherHandle(to), c.targetAfter);
    }
  }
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
  // The copy, held in turn, is busy for another run and can be renamed.
  EXPECT_EQ(realDisk().createCopy("game.pak", "copy.tmp", &result), nullptr);
  EXPECT_EQ(result, DiskResult::kBusy);
  EXPECT_EQ(realDisk().replaceFile("copy.tmp", "second.pak"), DiskResult::kDone);
  EXPECT_TRUE(copy->close());
  EXPECT_EQ(readOtherHandle("second.pak"), "rebuilt");
}

// A copy left by a killed run is replaced; a hard link is a second name.
TEST(Win32DiskTest, CreateCopyReplacesALeftoverAndLinkFileNamesTwice) {
  ScratchDir dir;
  writeWholeFile("game.pak", "archive");
  writeWholeFile("game.pak.rebuilt.tmp", "half a copy");
  DiskResult result = DiskResult::kFailed;
  std::unique_ptr<DiskFile> copy =
      realDisk().createCopy("game.pak", "game.pak.rebuilt.tmp", &result);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(result, DiskResult::kDone);
  EXPECT_TRUE(copy->close());
  EXPECT_EQ(readOtherHandle("game.pak.rebuilt.tmp"), "archive");
  if (!realDisk().linkFile("game.pak", "game.pak.bak.tmp"))
    GTEST_SKIP() << "no hard links on this volume";
  EXPECT_EQ(readOtherHandle("game.pak.bak.tmp"), "archive");
  EXPECT_FALSE(realDisk().linkFile("game.pak", "game.pak.bak.tmp")) << "the name is taken";
}

TEST(Win32DiskTest, OpensRefuseDirectoriesAndDevices) {
  ScratchDir dir;
  const std::string folder = "folder";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  // "NUL" names the null device in every directory, whatever extension
  // follows: a replacement path such as folder\NUL.tex must not read it.
  for (const std::string& path : {folder, std::string("NUL"), folder + "\\NUL.tex"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(realDisk().openForUpdate(path.c_str()), nullptr);
    EXPECT_EQ(realDisk().openForRead(path.c_str()), nullptr);
  }
  EXPECT_EQ(realDisk().openForCreate(folder.c_str()), nullptr);
  EXPECT_TRUE(fileExists(folder));
}

TEST(Win32DiskTest, ReadAtStopsAtTheEndOfTheFile) {
  ScratchDir dir;
  const std::string path = "ten.bin";
  writeWholeFile(path, "0123456789");
  std::unique_ptr<DiskFile> file = realDisk().openForRead(path.c_str());
  ASSERT_NE(file, nullptr);
  struct Case {
    uint64_t offset;
    size_t count;
    size_t got;
  };
  // Within the file, across its end, at its end and past it (where a
  // positioned ReadFile reports an error rather than zero bytes).
  const Case cases[] = {{2, 5, 5}, {6, 10, 4}, {10, 1, 0}, {uint64_t{1} << 32, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    char buffer[16] = {};
    size_t got = 99;
    EXPECT_TRUE(file->readAt(buffer, c.count, c.offset, &got));
    EXPECT_EQ(got, c.got);
    if (c.offset < 10) {
      EXPECT_EQ(std::string(buffer, got), std::string("0123456789").substr(c.offset, got));
    }
  }
  uint64_t bytes = 0;
  EXPECT_TRUE(file->size(&bytes));
  EXPECT_EQ(bytes, 10u);
}

TEST(Win32DiskTest, IdentityTellsTheSameFileUnderAnotherName) {
  ScratchDir dir;
  const std::string archive = "game.pak";
  const std::string alias = "alias.pak";
  const std::string other = "pack.tmp";
  writeWholeFile(archive, "archive");
  writeWholeFile(other, "archive");
  ASSERT_TRUE(CreateHardLinkA(alias.c_str(), archive.c_str(), nullptr));

  std::unique_ptr<DiskFile> open = realDisk().openForUpdate(archive.c_str());
  ASSERT_NE(open, nullptr);
  FileId held, byName, byAlias, ofOther;
  ASSERT_TRUE(open->identity(&held));
  ASSERT_TRUE(realDisk().identityOf(archive.c_str(), &byName));
  ASSERT_TRUE(realDisk().identityOf(alias.c_str(), &byAlias));
  ASSERT_TRUE(realDisk().identityOf(other.c_str(), &ofOther));
  EXPECT_EQ(held, byName);
  EXPECT_EQ(held, byAlias);
  EXPECT_NE(held, ofOther);
  FileId missing;
  EXPECT_FALSE(realDisk().identityOf("missing", &missing));
}

// Look-ups in a directory find regular files by name; a directory, a device
// name or a missing name gives nothing.
TEST(Win32DiskTest, LooksUpFilesInADirectory) {
  ScratchDir dir;
  ASSERT_TRUE(CreateDirectoryA("mods", nullptr));
  ASSERT_TRUE(CreateDirectoryA("mods\\sub.tex", nullptr));
  writeWholeFile("mods\\a.tex", "A");
  std::unique_ptr<DiskDirectory> mods = realDisk().openDirectory("mods");
  ASSERT_NE(mods, nullptr);
  std::unique_ptr<DiskFile> file = mods->openForRead("a.tex");
  ASSERT_NE(file, nullptr);
  char byte = 0;
  size_t got = 0;
  EXPECT_TRUE(file->readAt(&byte, 1, 0, &got));
  EXPECT_EQ(std::string(&byte, got), "A");
  for (const char* name : {"sub.tex", "missing.tex", "NUL", "missing\\a.tex"})
    EXPECT_EQ(mods->openForRead(name), nullptr) << name;
}

}  // namespace
}  // namespace dunmarsh
