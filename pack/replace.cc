#include "pack/replace.h"

#include <memory>
#include <string>

#include "pack/legacy_texts.h"

namespace dunmarsh {

const char kStagingSuffix[] = ".rebuilt.tmp";
const char kBackupLinkSuffix[] = ".bak.tmp";

namespace {

class Swap {
 public:
  Swap(const char* archive, const char* temp, bool backup, Disk& disk, Console& out, Console& err,
       const RebuiltFile& rebuilt)
      : archive_(archive),
        temp_(temp),
        backup_(archive_ + ".bak"),
        staging_(archive_ + kStagingSuffix),
        source_(temp_),
        withBackup_(backup),
        disk_(disk),
        out_(out),
        err_(err),
        rebuilt_(rebuilt) {}

  bool run();

 private:
  bool onOtherVolume();
  bool stage();
  bool makeBackup();
  bool stagedCopyIsOurs();
  bool dropStagedCopy();
  void giveAttributes(DiskFile& file);
  bool renameOverArchive();
  bool archiveIsOurs();
  bool removeSpareTemp();
  bool fail(const std::string& step);

  const std::string archive_, temp_, backup_, staging_;
  std::string source_;  // the file renamed over the archive: temp_ or staging_
  const bool withBackup_;
  Disk& disk_;
  Console& out_;  // the legacy backup line only
  Console& err_;  // every other message
  const RebuiltFile& rebuilt_;
  std::unique_ptr<DiskFile> staged_;  // the copy in the archive's directory
  FileId stagedId_;                   // its identity, taken as it was made
  bool backupMade_ = false;
};

// Removes this step's staging copy, if any, and prints what failed and
// where everything is; the archive is unchanged.
bool Swap::fail(const std::string& step) {
  std::string where = ": " + archive_ + " is left unchanged";
  if (backupMade_) where += ", the old archive is also " + backup_;
  where += ", the rebuilt archive is " + temp_ + " in the current directory";
  if (!dropStagedCopy()) where += " and a copy of it is left as " + staging_;
  err_.line(step + where);
  return false;
}

// Known only when both names can be looked at; otherwise the rename finds
// out (kOtherVolume) before it changes anything.
bool Swap::onOtherVolume() {
  FileId archive, temp;
  return disk_.identityOf(archive_.c_str(), &archive) && disk_.identityOf(temp_.c_str(), &temp) &&
         archive.volume != temp.volume;
}

bool Swap::stage() {
  DiskResult result = DiskResult::kFailed;
  staged_ = disk_.createCopy(temp_.c_str(), staging_.c_str(), &result);
  if (!staged_) {
    return fail("Can't copy " + temp_ + " to " + staging_ +
                (result == DiskResult::kBusy ? " (another run is using it)" : ""));
  }
  source_ = staging_;
  if (!staged_->identity(&stagedId_)) {
    disk_.removeFile(staging_.c_str());  // while still held: it is ours
    staged_.reset();
    return fail("Can't look at " + staging_ + ", the copy this run made; it was removed");
  }
  return true;
}

// The copy is held open (locked), but another program may still have
// renamed something into its name.
bool Swap::stagedCopyIsOurs() {
  FileId named;
  return disk_.identityOf(staging_.c_str(), &named) && stagedId_ == named;
}

// False when a copy this step made is still there.
bool Swap::dropStagedCopy() {
  if (!staged_) return true;
  // Removed while still held, and only while the name is still ours.
  const bool removed = stagedCopyIsOurs() && disk_.removeFile(staging_.c_str());
  staged_->close();
  staged_.reset();
  return removed;
}

void Swap::giveAttributes(DiskFile& file) {
  if (rebuilt_.known) file.setAttributes(rebuilt_.attributes);
}

bool Swap::makeBackup() {
  const std::string link = archive_ + kBackupLinkSuffix;
  disk_.removeFile(link.c_str());  // left by a killed run, if anything
  std::unique_ptr<DiskFile> copy;
  bool made = disk_.linkFile(archive_.c_str(), link.c_str());
  if (!made) {
    // No hard links here (or the link failed): a flushed copy does too.
    DiskResult result = DiskResult::kFailed;
    copy = disk_.createCopy(archive_.c_str(), link.c_str(), &result);
    made = copy != nullptr;
    if (made) {
      giveAttributes(*copy);
      copy->close();
    }
  }
  if (!made) return fail("Can't link or copy " + archive_ + " to " + link);
  if (disk_.replaceFile(link.c_str(), backup_.c_str()) != DiskResult::kDone) {
    disk_.removeFile(link.c_str());
    return fail("Can't rename " + link + " to " + backup_);
  }
  disk_.syncDirectoryOf(backup_.c_str());
  backupMade_ = true;
  out_.line(legacy::kBackupMade + backup_);
  return true;
}

// The rename that puts the rebuilt archive, or its staging copy, in the
// archive's place.
bool Swap::renameOverArchive() {
  if (staged_) giveAttributes(*staged_);
  if (staged_ && !stagedCopyIsOurs()) {
    staged_.reset();  // not ours to remove
    return fail("Can't rename " + staging_ + " to " + archive_ +
                ": it no longer names the copy this run made");
  }
  DiskResult result = disk_.replaceFile(source_.c_str(), archive_.c_str());
  if (result == DiskResult::kOtherVolume && !staged_) {
    if (!stage()) return false;
    giveAttributes(*staged_);
    result = disk_.replaceFile(source_.c_str(), archive_.c_str());
  }
  if (result != DiskResult::kDone) return fail("Can't rename " + source_ + " to " + archive_);
  disk_.syncDirectoryOf(archive_.c_str());
  return true;
}

// Whether the archive path, not followed if it is a link, names the file
// just renamed there. Another program may have put a link or another file
// at the temporary name between the last look and the rename. A look that
// fails proves nothing either way.
bool Swap::archiveIsOurs() {
  if (!rebuilt_.known) return true;
  const FileId renamed = staged_ ? stagedId_ : rebuilt_.id;
  FileId named;
  return !disk_.nameIdentityOf(archive_.c_str(), &named) || named == renamed;
}

// The rebuilt archive stands; a temporary file copied across is a spare.
bool Swap::removeSpareTemp() {
  staged_->close();
  staged_.reset();
  if (disk_.removeFile(temp_.c_str())) {
    disk_.syncDirectoryOf(temp_.c_str());
  } else {
    err_.line("Can't delete " + temp_ + ": it is a spare copy of the rebuilt archive, which " +
              "stands under " + archive_);
  }
  return true;
}

bool Swap::run() {
  if (onOtherVolume() && !stage()) return false;
  if (withBackup_ && !makeBackup()) return false;
  if (!renameOverArchive()) return false;
  if (!archiveIsOurs()) {
    staged_.reset();
    err_.line("After the rename, " + archive_ +
              " names another file than the rebuilt archive: another program put it there "
              "meanwhile (through the name " +
              temp_ + ", or at " + archive_ + " itself). Look at " + archive_ +
              " before you use it" + (backupMade_ ? "; the old archive is " + backup_ : ""));
    return false;
  }
  if (!staged_) {
    disk_.syncDirectoryOf(temp_.c_str());
    return true;
  }
  return removeSpareTemp();
}

}  // namespace

bool replaceArchive(const char* archivePath, const char* tempName, bool backup, Disk& disk,
                    Console& out, Console& err, const RebuiltFile& rebuilt) {
  return Swap(archivePath, tempName, backup, disk, out, err, rebuilt).run();
}

}  // namespace dunmarsh
