// Rebuilds while another program holds a file open (it can then be neither
// deleted nor renamed, as on Windows), or while a name the swap needs is
// taken by a directory. Each row says where every file must end up: the
// swap may stop half way, but the archive path always holds the old or the
// rebuilt archive, and the status and the message say where things are.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/console.h"
#include "rebuild/rebuild.h"
#include "tests/support/expected_rebuild.h"
#include "tests/support/memory_disk.h"
#include "tests/support/string_console.h"
#include "tools/archive_writer.h"

namespace dunmarsh {
namespace {

const char kArchive[] = "game.pak";
const char kBackup[] = "game.pak.bak";
const char kTemp[] = "pack.tmp";
const char kEarlier[] = "earlier backup";
const char kNone[] = "(none)";

std::string oldArchive() {
  return ArchiveBuilder()
      .entry("a", "txt", "first entry", "++")
      .entry("b", "dat", std::string(30, 'b'))
      .build();
}

std::string rebuilt(bool withReplacement) {
  std::map<std::string, std::string> files;
  if (withReplacement) files["b.dat"] = "new b";
  return expectedRebuild(oldArchive(), files)->archive;
}

TEST(HeldOpenTest, EachBlockedFileLeavesACompleteArchiveWhereTheMessageSays) {
  const std::string old = oldArchive(), fresh = rebuilt(true);
  struct Case {
    const char* what;
    bool backup;
    const char* held;  // a file another program holds open, or null
    bool backupIsDirectory;
    bool sourceMissing;
    PackResult status;
    std::string archive, backupFile, temp;
    const char* message;  // found on standard output or error
  } cases[] = {
      {"no -b, archive held", false, kArchive, false, false, PackResult::kNotReplaced, old,
       kEarlier, fresh, "Can't rename pack.tmp to game.pak: game.pak is left unchanged"},
      {"-b, archive held: its second name cannot take the backup's", true, kArchive, false, false,
       PackResult::kNotReplaced, old, kEarlier, fresh,
       "Can't rename game.pak.bak.tmp to game.pak.bak"},
      {"-b, earlier backup held", true, kBackup, false, false, PackResult::kNotReplaced, old,
       kEarlier, fresh, "game.pak is left unchanged"},
      {"-b, backup name is a directory", true, nullptr, true, false, PackResult::kNotReplaced, old,
       kNone, fresh, "game.pak is left unchanged"},
      // Another program holds pack.tmp: found when the run opens it,
      // before anything is emptied or deleted.
      {"-b, pack.tmp held: nothing is touched", true, kTemp, false, false, PackResult::kNoTempFile,
       old, kEarlier, "", "Another run or program is using pack.tmp"},
      {"no -b, pack.tmp held: nothing is touched", false, kTemp, false, false,
       PackResult::kNoTempFile, old, kEarlier, "", "Another run or program is using pack.tmp"},
      {"a replacement file held open for reading is still read", true, "src/b.dat", false, false,
       PackResult::kDone, fresh, old, kNone, "Get File:src"},
      {"no source directory: nothing is touched", true, nullptr, false, true,
       PackResult::kNoSourceFolder, old, kEarlier, kNone,
       "The folder of replacement files src does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDisk disk;
    disk.putFile(kArchive, old);
    if (c.backupIsDirectory) {
      disk.makeDirectory(kBackup);
    } else {
      disk.putFile(kBackup, kEarlier);
    }
    if (!c.sourceMissing) disk.putFile("src/b.dat", "new b");
    // Another program's handle on pack.tmp, held from before the run.
    if (c.held && std::string(c.held) == kTemp) disk.putFile(kTemp, "");
    std::unique_ptr<DiskFile> other = c.held ? disk.openForRead(c.held) : nullptr;
    ASSERT_EQ(other != nullptr, c.held != nullptr);

    RebuildSettings options;
    options.packPath = kArchive;
    options.sourceDir = "src";
    options.backup = c.backup;
    StringConsole console, errors;
    EXPECT_EQ(runRebuild(options, disk, console, errors), c.status);
    EXPECT_EQ(disk.file(kArchive).value_or(kNone), c.archive);
    if (c.backupIsDirectory) {
      EXPECT_TRUE(disk.isDirectory(kBackup));
    } else {
      EXPECT_EQ(disk.file(kBackup).value_or(kNone), c.backupFile);
    }
    EXPECT_EQ(disk.file(kTemp).value_or(kNone), c.temp);
    EXPECT_EQ(disk.file("src/b.dat").value_or(kNone), c.sourceMissing ? kNone : "new b");
    const std::string both = console.text() + errors.text();
    EXPECT_NE(both.find(c.message), std::string::npos) << both;
    other.reset();
    EXPECT_EQ(disk.openFileCount(), 0u) << "the run left a file open";
  }
}

// A console through which the test acts when a given line is printed.
class HookConsole : public StringConsole {
 public:
  HookConsole(std::string at, std::function<void()> hook)
      : at_(std::move(at)), hook_(std::move(hook)) {}
  void endLine() override {
    const std::string& text = this->text();
    if (hook_ && text.size() >= at_.size() &&
        text.compare(text.size() - at_.size(), at_.size(), at_) == 0) {
      hook_();
      hook_ = nullptr;
    }
    StringConsole::endLine();
  }

 private:
  std::string at_;
  std::function<void()> hook_;
};

// Another program renames pack.tmp away while the run writes it and puts a
// file of its own under the name. The run must not swap that file in, and
// deletes nothing.
TEST(HeldOpenTest, TempFileReplacedDuringTheRunIsNotPutInPlace) {
  for (bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "-b" : "no -b");
    MemoryDisk disk;
    disk.putFile(kArchive, oldArchive());
    disk.putFile(kBackup, kEarlier);
    disk.putFile("src/b.dat", "new b");
    HookConsole console("Write head..", [&disk] {
      ASSERT_TRUE(disk.renameNoReplace(kTemp, "elsewhere.tmp"));
      disk.putFile(kTemp, "another program's file");
    });
    RebuildSettings options;
    options.packPath = kArchive;
    options.sourceDir = "src";
    options.backup = backup;
    StringConsole errors;
    EXPECT_EQ(runRebuild(options, disk, console, errors), PackResult::kNotReplaced);
    EXPECT_EQ(disk.file(kArchive).value_or(kNone), oldArchive());
    EXPECT_EQ(disk.file(kBackup).value_or(kNone), kEarlier);
    EXPECT_EQ(disk.file(kTemp).value_or(kNone), "another program's file");
    EXPECT_EQ(disk.file("elsewhere.tmp").value_or(kNone), rebuilt(true));
    EXPECT_NE(errors.text().find("Can't find the rebuilt archive under the name pack.tmp"),
              std::string::npos)
        << errors.text();
    EXPECT_EQ(disk.openFileCount(), 0u);
  }
}

}  // namespace
}  // namespace dunmarsh
