// The swap on the in-memory disk: every way it can go, with and without
// backup, on one volume and across volumes, with or without hard links, and
// with each of its steps failing. The archive path must hold the old or the
// rebuilt archive after every one, and the message name the failed step.
// Standard output has the legacy backup line alone; the rest is on standard
// error.
#include "rebuild/replace.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "tests/support/memory_disk.h"
#include "tests/support/string_console.h"

namespace dunmarsh {
namespace {

const char kArchive[] = "data/game.pak";
const char kBackup[] = "data/game.pak.bak";
const char kStaging[] = "data/game.pak.rebuilt.tmp";
const char kBackupLink[] = "data/game.pak.bak.tmp";
const char kTemp[] = "pack.tmp";
const char kOld[] = "old archive", kNew[] = "rebuilt archive", kEarlier[] = "earlier backup";
const char kNone[] = "(none)";
const char kDirectory[] = "(a directory)";
constexpr uint32_t kMode = 0640;
// kMode as a message names it.
#ifdef _WIN32
const std::string kModeText = "the attributes (0x01a0)";
#else
const std::string kModeText = "the permission bits (0640)";
#endif

const std::string kMade = std::string("File be bakup to ") + kBackup + "\n";
const std::string kWhere = ", the rebuilt archive is pack.tmp in the current directory\n";
const std::string kLeft = std::string(": ") + kArchive + " is left unchanged";

std::string contentOf(const MemoryDisk& disk, const char* path) {
  if (disk.isDirectory(path)) return kDirectory;
  return disk.file(path).value_or(kNone);
}

// pack.tmp as the run hands it to the swap: made, written, on stable
// storage, and checked to still be under its name.
void writeRebuilt(Disk& disk, std::optional<TempFile>* temp) {
  temp->emplace(disk, kTemp, OnInterrupt::kLeft);
  TempFile& file = **temp;
  ASSERT_EQ(file.create(), DiskResult::kDone);
  const std::string bytes = kNew;
  ASSERT_EQ(file.file().writeAt(reinterpret_cast<const uint8_t*>(bytes.data()), 0,
                                static_cast<uint32_t>(bytes.size())),
            IoResult::kDone);
  ASSERT_TRUE(file.file().flush() && file.file().sync() && file.namesThisFile());
}

// One row: the set-up, then what must come of it. Built by chained calls.
struct Case {
  explicit Case(const char* name) : what(name) {}

  const char* what;
  bool backup = false;
  const char* earlier = nullptr;  // what stands under the backup name before
  bool otherVolume = false;       // the archive's directory is another volume
  bool hardLinks = true;
  std::optional<Fault> fault;
  const char* leftover = nullptr;  // a killed run's file at both temporary names
  bool stagingHeld = false;        // another run holds the staging name
  bool backupIsArchive = false;    // the backup name is a second name of the archive
  // Expected.
  bool ok = true;
  const char* archive = kNew;
  const char* backupAfter = kNone;
  const char* temp = kNone;
  const char* staging = kNone;
  std::string errors;  // the backup line, when the backup is made, is the output

  Case& withBackup(const char* before = nullptr) {
    backup = true;
    earlier = before;
    return *this;
  }
  Case& withEarlier(const char* before) {
    earlier = before;
    return *this;
  }
  Case& onOtherVolume() {
    otherVolume = true;
    return *this;
  }
  Case& withoutHardLinks() {
    hardLinks = false;
    return *this;
  }
  Case& failing(DiskOp op, uint64_t n = 1) {
    fault = Fault{n, op, FaultEffect::kFail};
    return *this;
  }
  Case& withLeftover(const char* bytes, bool held = false) {
    leftover = bytes;
    stagingHeld = held;
    return *this;
  }
  // Killed after the backup was made: backup and archive are one file.
  Case& withBackupLinkedToArchive() {
    backup = true;
    backupIsArchive = true;
    return *this;
  }
  // The rebuilt archive in place.
  Case& succeeds(const char* backupName, const std::string& text = "") {
    backupAfter = backupName;
    errors = text;
    return *this;
  }
  // The archive unchanged and the rebuilt one in pack.tmp.
  Case& fails(const char* backupName, const std::string& text) {
    ok = false;
    archive = kOld;
    temp = kNew;
    backupAfter = backupName;
    errors = text;
    return *this;
  }
  Case& leaves(const char* tempAfter, const char* stagingAfter) {
    temp = tempAfter;
    staging = stagingAfter;
    return *this;
  }
};

TEST(ReplaceTest, EveryOutcomeOfTheSwap) {
  const std::string renameTemp = "Can't rename pack.tmp to data/game.pak" + kLeft;
  const std::string renameLink = "Can't rename data/game.pak.bak.tmp to data/game.pak.bak" + kLeft;
  const std::string renameStaging = "Can't rename data/game.pak.rebuilt.tmp to data/game.pak";
  const std::string copyTemp = "Can't copy pack.tmp to data/game.pak.rebuilt.tmp";
  const Case cases[] = {
      Case("plain").succeeds(kNone),
      Case("plain, an earlier backup stays").withEarlier(kEarlier).succeeds(kEarlier),
      Case("plain, the rename fails")
          .failing(DiskOp::kReplaceFile)
          .fails(kNone, renameTemp + kWhere),
      Case("backup, none before").withBackup().succeeds(kOld),
      Case("backup replaces an earlier one").withBackup(kEarlier).succeeds(kOld),
      Case("backup, the link fails: a copy")
          .withBackup(kEarlier)
          .failing(DiskOp::kLinkFile)
          .succeeds(kOld),
      Case("backup without hard links: a copy")
          .withBackup(kEarlier)
          .withoutHardLinks()
          .succeeds(kOld),
      Case("backup, neither link nor copy")
          .withBackup(kEarlier)
          .withoutHardLinks()
          .failing(DiskOp::kCreateCopy)
          .fails(kEarlier,
                 "Can't link or copy data/game.pak to data/game.pak.bak.tmp" + kLeft + kWhere),
      Case("backup, the backup's rename fails")
          .withBackup(kEarlier)
          .failing(DiskOp::kReplaceFile)
          .fails(kEarlier, renameLink + kWhere),
      Case("backup name taken by a directory")
          .withBackup(kDirectory)
          .fails(kDirectory, renameLink + kWhere),
      Case("backup made, then the rename fails")
          .withBackup(kEarlier)
          .failing(DiskOp::kReplaceFile, 2)
          .fails(kOld, renameTemp + ", the old archive is also data/game.pak.bak" + kWhere),
      Case("backup, leftovers of a killed run")
          .withBackup(kEarlier)
          .withLeftover("half a copy")
          .succeeds(kOld)
          .leaves(kNone, "half a copy"),
      Case("backup, a killed run's backup is the archive's second name")
          .withBackupLinkedToArchive()
          .withLeftover("half a copy")
          .succeeds(kOld)
          .leaves(kNone, "half a copy"),
      Case("other volume").onOtherVolume().succeeds(kNone),
      Case("other volume, backup").onOtherVolume().withBackup(kEarlier).succeeds(kOld),
      Case("other volume, without hard links")
          .onOtherVolume()
          .withBackup(kEarlier)
          .withoutHardLinks()
          .succeeds(kOld),
      Case("other volume, a killed run's leftovers")
          .onOtherVolume()
          .withBackup()
          .withLeftover("half a copy")
          .succeeds(kOld),
      Case("other volume, not known until the rename")
          .onOtherVolume()
          .failing(DiskOp::kIdentityOf)
          .succeeds(kNone),
      Case("other volume, the copy fails")
          .onOtherVolume()
          .withBackup(kEarlier)
          .failing(DiskOp::kCreateCopy)
          .fails(kEarlier, copyTemp + kLeft + kWhere),
      Case("other volume, another run's copy")
          .onOtherVolume()
          .withBackup(kEarlier)
          .withLeftover("another run's copy", true)
          .fails(kEarlier, copyTemp + " (another run is using it)" + kLeft + kWhere)
          .leaves(kNew, "another run's copy"),
      Case("other volume, the rename fails")
          .onOtherVolume()
          .failing(DiskOp::kReplaceFile)
          .fails(kNone, renameStaging + kLeft + kWhere),
      Case("other volume, the copy's name was taken over")
          .onOtherVolume()
          .failing(DiskOp::kNameIdentityOf, 2)  // the first: pack.tmp's, before the swap
          .fails(kNone,
                 renameStaging + ": it no longer names the copy this run made" + kLeft + kWhere)
          .leaves(kNew, kNew),
      Case("other volume, the copy can't be looked at")
          .onOtherVolume()
          .failing(DiskOp::kIdentity, 2)
          .fails(kNone,
                 "Can't look at data/game.pak.rebuilt.tmp, the copy this run made; it "
                 "was removed" +
                     kLeft + kWhere),
      // The copy across volumes goes again whatever fails after it.
      Case("other volume, backup name taken by a directory")
          .onOtherVolume()
          .withBackup(kDirectory)
          .fails(kDirectory, renameLink + kWhere),
      Case("other volume, the backup's rename fails")
          .onOtherVolume()
          .withBackup(kEarlier)
          .failing(DiskOp::kReplaceFile)
          .fails(kEarlier, renameLink + kWhere),
      Case("other volume, backup made, then the rename fails")
          .onOtherVolume()
          .withBackup(kEarlier)
          .failing(DiskOp::kReplaceFile, 2)
          .fails(kOld,
                 renameStaging + kLeft + ", the old archive is also data/game.pak.bak" + kWhere),
      // A copy that can't take the archive's attributes is not put in place.
      Case("other volume, the copy refuses the attributes")
          .onOtherVolume()
          .withBackup(kEarlier)
          .failing(DiskOp::kSetAttributes, 2)
          .fails(kEarlier, "Can't give data/game.pak.rebuilt.tmp, the copy this run made, " +
                               kModeText + " of data/game.pak" + kLeft + kWhere),
      Case("backup copy refuses the attributes")
          .withBackup(kEarlier)
          .withoutHardLinks()
          .failing(DiskOp::kSetAttributes, 2)
          .fails(kEarlier, "Can't give data/game.pak.bak.tmp, the copy this run made, " +
                               kModeText + " of data/game.pak" + kLeft + kWhere),
      Case("other volume, pack.tmp cannot be deleted")
          .onOtherVolume()
          .failing(DiskOp::kRemoveFile)
          .succeeds(kNone,
                    "Can't delete pack.tmp: it is a spare copy of the rebuilt archive, which "
                    "stands under data/game.pak\n")
          .leaves(kNew, kNone),
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDisk disk;
    disk.putFile(kArchive, kOld);
    disk.setAttributes(kArchive, kMode);
    if (c.earlier == kDirectory) {
      disk.makeDirectory(kBackup);
    } else if (c.earlier) {
      disk.putFile(kBackup, c.earlier);
    }
    if (c.backupIsArchive) {
      ASSERT_TRUE(disk.link(kArchive, kBackup));
    }
    if (c.leftover) {
      disk.putFile(kStaging, c.leftover);
      if (!c.stagingHeld) disk.putFile(kBackupLink, c.leftover);
    }
    std::unique_ptr<DiskFile> otherRun = c.stagingHeld ? disk.openForUpdate(kStaging) : nullptr;
    if (c.otherVolume) disk.setOtherVolume("data");
    disk.setHardLinks(c.hardLinks);
    // The run still holds pack.tmp when it swaps, and has given it the
    // archive's attributes, read through the archive's open file.
    std::optional<TempFile> temp;
    writeRebuilt(disk, &temp);
    FileAttributes attributes;
    {
      std::unique_ptr<DiskFile> archive = disk.openForRead(kArchive);
      ASSERT_TRUE(archive && archive->attributes(&attributes));
    }
    ASSERT_TRUE(temp->file().setAttributes(attributes));
    if (c.fault) disk.setFault(*c.fault);

    StringConsole out, err;
    EXPECT_EQ(replaceArchive(kArchive, *temp, c.backup, &attributes, disk, out, err),
              c.ok ? PackResult::kDone : PackResult::kNotReplaced);
    EXPECT_FALSE(temp->owned()) << "pack.tmp kept or discarded";
    EXPECT_EQ(out.text(), c.backupAfter == kOld ? kMade : "");
    EXPECT_EQ(err.text(), c.errors);
    if (c.fault) {
      EXPECT_TRUE(disk.faultedOperation()) << "the fault struck nothing";
    }
    temp.reset();
    otherRun.reset();
    EXPECT_EQ(contentOf(disk, kArchive), c.archive);
    EXPECT_EQ(contentOf(disk, kBackup), c.backupAfter);
    EXPECT_EQ(contentOf(disk, kTemp), c.temp);
    EXPECT_EQ(contentOf(disk, kStaging), c.staging);
    EXPECT_EQ(contentOf(disk, kBackupLink), kNone);
    EXPECT_EQ(disk.attributes(kArchive), kMode) << "the archive's permission bits";
    if (c.backupAfter == kOld) {
      EXPECT_EQ(disk.attributes(kBackup), kMode);
    }
    EXPECT_EQ(disk.openFileCount(), 0u);
  }
}

// A disk on which another program puts its own file at the archive path
// right after the rebuilt archive was renamed there, as a link put at
// pack.tmp between the last check and the rename would.
class SwappedUnderfootDisk : public MemoryDisk {
 public:
  DiskResult replaceFile(const char* from, const char* to) override {
    const DiskResult result = MemoryDisk::replaceFile(from, to);
    if (result == DiskResult::kDone && normalise(to) == kArchive) {
      removeFile(kArchive);
      putFile(kArchive, "planted");
    }
    return result;
  }
};

TEST(ReplaceTest, AnotherFileAtTheArchivePathAfterTheRenameIsReported) {
  for (bool otherVolume : {false, true}) {
    SCOPED_TRACE(otherVolume ? "across volumes" : "one volume");
    SwappedUnderfootDisk disk;
    disk.putFile(kArchive, kOld);
    if (otherVolume) disk.setOtherVolume("data");
    std::optional<TempFile> temp;
    writeRebuilt(disk, &temp);
    StringConsole out, err;
    EXPECT_EQ(replaceArchive(kArchive, *temp, true, nullptr, disk, out, err),
              PackResult::kNotReplaced);
    EXPECT_EQ(out.text(), kMade);
    EXPECT_NE(err.text().find("After the rename, data/game.pak names another file than the "
                              "rebuilt archive"),
              std::string::npos)
        << err.text();
    EXPECT_NE(err.text().find("the old archive is data/game.pak.bak"), std::string::npos);
    EXPECT_EQ(contentOf(disk, kBackup), kOld);
    temp.reset();
    EXPECT_EQ(disk.openFileCount(), 0u);
  }
}

}  // namespace
}  // namespace dunmarsh
