/*
 * Runs replaceArchive on small files and checks its return value, the files left behind and the
 * console text. A table drives the first test: each row sets up the files, tells RefusingDisk
 * which deletes or renames to refuse, and states the expected result. The other two tests use the
 * real disk, one with a directory in the way of the backup and one with the archive in a
 * subdirectory.
 */
#include "pack/replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch_dir.h"

namespace dunmarsh {
namespace {

// The real disk, with chosen deletes and renames failing as they would on
// a file held open by another program.
class RefusingDisk : public Disk {
 public:
  bool refuseDelete = false;
  int refuseRename = 0;  // 1: the first rename fails, 2: the second

  std::unique_ptr<DiskFile> openForUpdate(const char* p) override {
    return realDisk().openForUpdate(p);
  }
  std::unique_ptr<DiskFile> openForCreate(const char* p, CreateRefusal* why) override {
    return realDisk().openForCreate(p, why);
  }
  std::unique_ptr<DiskFile> openForRead(const char* p) override {
    return realDisk().openForRead(p);
  }
  bool identityOf(const char* p, FileId* id) override { return realDisk().identityOf(p, id); }
  bool syncDirectoryOf(const char* p) override { return realDisk().syncDirectoryOf(p); }
  // While the flag is set each delete is refused before it reaches the real disk; unlike renames,
  // deletes can't be refused one at a time.
  bool removeFile(const char* p) override { return !refuseDelete && realDisk().removeFile(p); }
  bool renameNoReplace(const char* from, const char* to) override {
    // The count goes up before the comparison, so the first call is number 1 and refuseRename 0
    // matches none. With 2, the first call goes to the real disk, the second returns false without
    // touching it, and a third would go through again.
    return ++renames != refuseRename && realDisk().renameNoReplace(from, to);
  }

 private:
  int renames = 0;
};

const std::string kOld = "old archive", kNew = "rebuilt archive", kEarlier = "earlier backup";
const char* const kGone = nullptr;

// The content expected under each of the three names once the call has returned; a null pointer
// (kGone) means that no file may be there.
struct Outcome {
  const char* archive;
  const char* backup;
  const char* temp;
};

// A missing file reads as "(none)", the same text expectFiles shows for a null pointer, so absence
// and content go through one string comparison. No test file may therefore hold that text itself.
std::string contentOf(const char* path) {
  return fileExists(path) ? readWholeFile(path) : std::string("(none)");
}

void expectFiles(const Outcome& want) {
  auto show = [](const char* s) { return s ? std::string(s) : std::string("(none)"); };
  EXPECT_EQ(contentOf("game.pak"), show(want.archive));
  EXPECT_EQ(contentOf("game.pak.bak"), show(want.backup));
  EXPECT_EQ(contentOf("pack.tmp"), show(want.temp));
}

TEST(ReplaceTest, EveryOutcomeOfTheDeletesAndRenames) {
  const std::string bakMsg = "File be bakup to game.pak.bak\n";
  const std::string inTemp = ", the rebuilt archive is pack.tmp in the current directory\n";
  // Rows are filled by position, and the three flags are all bool: two of them swapped still
  // compile and quietly test something else. The order is backup, earlier, refuseDelete, then
  // refuseRename and ok.
  struct Case {
    const char* what;
    bool backup, earlier, refuseDelete;
    int refuseRename;
    bool ok;
    Outcome files;
    std::string console;
  } cases[] = {
      {"plain", false, false, false, 0, true, {"rebuilt archive", kGone, kGone}, ""},
      {"plain, earlier backup untouched",
       false,
       true,
       false,
       0,
       true,
       {"rebuilt archive", "earlier backup", kGone},
       ""},
      {"plain, archive cannot be deleted",
       false,
       false,
       true,
       0,
       false,
       {"old archive", kGone, "rebuilt archive"},
       "Can't delete File: game.pak: it is left unchanged" + inTemp},
      {"plain, rename fails after the delete",
       false,
       false,
       false,
       1,
       false,
       {kGone, kGone, "rebuilt archive"},
       "Can't rename pack.tmp to game.pak: the old archive was deleted" + inTemp},
      {"backup, none before",
       true,
       false,
       false,
       0,
       true,
       {"rebuilt archive", "old archive", kGone},
       bakMsg},
      {"backup replaces the earlier one",
       true,
       true,
       false,
       0,
       true,
       {"rebuilt archive", "old archive", kGone},
       bakMsg},
      {"backup, earlier backup cannot be deleted",
       true,
       true,
       true,
       0,
       false,
       {"old archive", "earlier backup", "rebuilt archive"},
       "Can't rename File: game.pak to game.pak.bak: game.pak is left unchanged" + inTemp},
      {"backup, archive cannot be renamed",
       true,
       true,
       false,
       1,
       false,
       {"old archive", kGone, "rebuilt archive"},
       "Can't rename File: game.pak to game.pak.bak: game.pak is left unchanged, the earlier "
       "backup was deleted" +
           inTemp},
      {"backup, rebuilt archive cannot be renamed",
       true,
       false,
       false,
       2,
       false,
       {kGone, "old archive", "rebuilt archive"},
       bakMsg + "Can't rename pack.tmp to game.pak: the old archive is game.pak.bak" + inTemp},
  };
  for (const Case& c : cases) {
    // A failed EXPECT doesn't stop the loop, so the row's label is attached to each failure to
    // tell the rows apart.
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    writeWholeFile("game.pak", kOld);
    writeWholeFile("pack.tmp", kNew);
    if (c.earlier) writeWholeFile("game.pak.bak", kEarlier);
    // Made anew for each row so that its rename count starts at 0; a shared disk would carry the
    // count over and refuse the wrong rename.
    RefusingDisk disk;
    disk.refuseDelete = c.refuseDelete;
    disk.refuseRename = c.refuseRename;
    StringConsole out;
    EXPECT_EQ(replaceArchive("game.pak", "pack.tmp", c.backup, disk, out), c.ok);
    // Checked whether the call succeeded or not: in the failing rows, where each archive ended up
    // is the point of the test.
    expectFiles(c.files);
    // The whole output is compared, so an extra line fails a row as surely as a missing one; the
    // plain successes expect silence.
    EXPECT_EQ(out.text(), c.console);
  }
}

// A directory under the backup name can be neither deleted nor replaced:
// every rename fails and both archives stay where they are.
TEST(ReplaceTest, BackupNameTakenByADirectory) {
  ScratchDir dir;
  writeWholeFile("game.pak", kOld);
  writeWholeFile("pack.tmp", kNew);
  std::filesystem::create_directory("game.pak.bak");
  // A file inside keeps the directory from being removed as an empty one, and shows afterwards
  // that its content was left alone.
  writeWholeFile("game.pak.bak/keep", "x");
  StringConsole out;
  EXPECT_FALSE(replaceArchive("game.pak", "pack.tmp", true, realDisk(), out));
  EXPECT_EQ(readWholeFile("game.pak"), kOld);
  EXPECT_EQ(readWholeFile("pack.tmp"), kNew);
  EXPECT_EQ(readWholeFile("game.pak.bak/keep"), "x");
  // Only the absence of the success message is required here; the wording of the failure is left
  // open.
  EXPECT_EQ(out.text().find("File be bakup"), std::string::npos);
}

// The backup name is the archive path as given plus ".bak", in the
// archive's own directory.
TEST(ReplaceTest, BackupLiesBesideTheArchive) {
  ScratchDir dir;
  std::filesystem::create_directory("data");
  // With a directory in the path, a backup put in the current directory would be told from one
  // beside the archive; for a bare "game.pak" the two are the same place.
  const std::string archive = std::string("data/game.pak");
  writeWholeFile(archive, kOld);
  writeWholeFile("pack.tmp", kNew);
  StringConsole out;
  EXPECT_TRUE(replaceArchive(archive.c_str(), "pack.tmp", true, realDisk(), out));
  EXPECT_EQ(readWholeFile(archive), kNew);
  EXPECT_EQ(readWholeFile(archive + ".bak"), kOld);
  EXPECT_FALSE(fileExists("pack.tmp"));
  // The message repeats the path as given, directory included: "data/game.pak.bak".
  EXPECT_EQ(out.text(), "File be bakup to " + archive + ".bak\n");
}

}  // namespace
}  // namespace dunmarsh
