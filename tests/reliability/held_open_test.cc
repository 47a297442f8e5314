// Rebuilds while another program holds a file open (it can then be neither
// deleted nor renamed, as on Windows), or while a name the swap needs is
// taken by a directory. Each row says where every file must end up: the
// swap may stop half way, but the archive path always holds the old or the
// rebuilt archive, and the status and the message say where things are.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/exit_status.h"
#include "app/options.h"
#include "pack/rebuild.h"
#include "platform/console.h"
#include "tests/support/archive_builder.h"
#include "tests/support/memory_disk.h"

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
    int status;
    std::string archive, backupFile, temp;
    const char* message;  // found in the console output
  } cases[] = {
      {"no -b, archive held", false, kArchive, false, false, kExitNotReplaced, old, kEarlier, fresh,
       "Can't rename pack.tmp to game.pak: game.pak is left unchanged"},
      {"-b, archive held: its second name cannot take the backup's", true, kArchive, false, false,
       kExitNotReplaced, old, kEarlier, fresh, "Can't rename game.pak.bak.tmp to game.pak.bak"},
      {"-b, earlier backup held", true, kBackup, false, false, kExitNotReplaced, old, kEarlier,
       fresh, "game.pak is left unchanged"},
      {"-b, backup name is a directory", true, nullptr, true, false, kExitNotReplaced, old, kNone,
       fresh, "game.pak is left unchanged"},
      {"-b, pack.tmp held: the old archive is also the backup", true, kTemp, false, false,
       kExitNotReplaced, old, old, fresh, "the old archive is also game.pak.bak"},
      {"no -b, pack.tmp held", false, kTemp, false, false, kExitNotReplaced, old, kEarlier, fresh,
       "Can't rename pack.tmp to game.pak: game.pak is left unchanged"},
      {"a replacement file held open for reading is still read", true, "src/b.dat", false, false,
       kExitDone, fresh, old, kNone, "Get File:src"},
      {"no source directory: every entry is copied", true, nullptr, false, true, kExitDone,
       rebuilt(false), old, kNone, "Write head.."},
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
    // Another program's handle: pack.tmp is held from before the run, so
    // the run's own create opens it shared and empties it.
    if (c.held && std::string(c.held) == kTemp) disk.putFile(kTemp, "");
    std::unique_ptr<DiskFile> other = c.held ? disk.openForRead(c.held) : nullptr;
    ASSERT_EQ(other != nullptr, c.held != nullptr);

    Options options;
    options.packPath = kArchive;
    options.sourceDir = "src";
    options.backup = c.backup;
    StringConsole console;
    EXPECT_EQ(runRebuild(options, disk, console), c.status);
    EXPECT_EQ(disk.file(kArchive).value_or(kNone), c.archive);
    if (c.backupIsDirectory) {
      EXPECT_TRUE(disk.isDirectory(kBackup));
    } else {
      EXPECT_EQ(disk.file(kBackup).value_or(kNone), c.backupFile);
    }
    EXPECT_EQ(disk.file(kTemp).value_or(kNone), c.temp);
    EXPECT_EQ(disk.file("src/b.dat").value_or(kNone), c.sourceMissing ? kNone : "new b");
    EXPECT_NE(console.text().find(c.message), std::string::npos) << console.text();
    other.reset();
    EXPECT_EQ(disk.openFileCount(), 0u) << "the run left a file open";
  }
}

}  // namespace
}  // namespace dunmarsh
