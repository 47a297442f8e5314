#include "rebuild/replace.h"

#include <memory>
#include <string>

#include "fileio/temp_file.h"
#include "rebuild/clone_copy.h"
#include "rebuild/legacy_texts.h"

namespace dunmarsh {

const char kStagingSuffix[] = ".rebuilt.tmp";
const char kBackupLinkSuffix[] = ".bak.tmp";

std::vector<FileId> filesKeptBeside(Disk& disk, const std::string& archivePath) {
  std::vector<FileId> ids;
  for (const char* suffix : {".bak", kStagingSuffix, kBackupLinkSuffix}) {
    const std::string path = archivePath + suffix;
    FileId id;
    if (disk.identityOf(path.c_str(), &id)) ids.push_back(id);
  }
  return ids;
}

namespace {

class Swap {
 public:
  Swap(const char* archive, const char* temp, bool backup, Disk& disk, Console& out, Console& err,
       const RebuiltFile& rebuilt)
      : archive_(archive),
        temp_(temp),
        backup_(archive_ + ".bak"),
        source_(temp_),
        withBackup_(backup),
        disk_(disk),
        out_(out),
        err_(err),
        rebuilt_(rebuilt),
        staging_(disk, archive_ + kStagingSuffix, OnInterrupt::kLeft) {}

  bool run();

 private:
  bool onOtherVolume();
  bool stage();
  DiskResult stageWithClones();
  bool makeBackup();
  void giveAttributes(PackFile& file);
  bool renameOverArchive();
  bool archiveIsOurs();
  bool removeSpareTemp();
  bool fail(const std::string& step);

  const std::string archive_, temp_, backup_;
  std::string source_;  // the file renamed over the archive: temp_ or the staging copy
  const bool withBackup_;
  Disk& disk_;
  Console& out_;  // the legacy backup line only
  Console& err_;  // every other message
  const RebuiltFile& rebuilt_;
  // The copy in the archive's directory, made across file systems: owned
  // from the copy until the rename over the archive.
  TempFile staging_;
  bool staged_ = false;  // the copy was made (and so is what is renamed)
  bool backupMade_ = false;
};

// Removes this step's staging copy, if any, and prints what failed and
// where everything is; the archive is unchanged.
bool Swap::fail(const std::string& step) {
  std::string where = ": " + archive_ + " is left unchanged";
  if (backupMade_) where += ", the old archive is also " + backup_;
  where += ", the rebuilt archive is " + temp_ + " in the current directory";
  if (!staging_.discard()) where += " and a copy of it is left as " + std::string(staging_.name());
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
  const std::string staging = staging_.name();
  const DiskResult result =
      rebuilt_.sameAsArchive.empty() ? staging_.createCopyOf(temp_.c_str()) : stageWithClones();
  if (result != DiskResult::kDone) {
    return fail("Can't copy " + temp_ + " to " + staging +
                (result == DiskResult::kBusy ? " (another run is using it)" : ""));
  }
  staged_ = true;
  source_ = staging;
  FileId staged;  // taken now, while the name surely names it
  if (!staging_.identity(&staged)) {
    // While still held it is ours, whatever its name says.
    disk_.removeFile(staging_.name());
    staging_.keep();
    return fail("Can't look at " + staging + ", the copy this run made; it was removed");
  }
  return true;
}

// The staging copy with the archive's unchanged ranges cloned from it, as
// long as the archive path still names the file the run read.
DiskResult Swap::stageWithClones() {
  const DiskResult made = staging_.create();
  if (made != DiskResult::kDone) return made;
  PackFile rebuilt(disk_), archive(disk_);
  FileId archiveId;
  const bool cloneable = archive.openForRead(archive_.c_str()) && archive.identity(&archiveId) &&
                         archiveId == rebuilt_.archiveId;
  if (rebuilt.openForRead(temp_.c_str()) && copyWithClones(rebuilt, cloneable ? &archive : nullptr,
                                                           rebuilt_.sameAsArchive, staging_.file()))
    return DiskResult::kDone;
  staging_.discard();
  return DiskResult::kFailed;
}

void Swap::giveAttributes(PackFile& file) {
  if (rebuilt_.known) file.setAttributes(rebuilt_.attributes);
}

bool Swap::makeBackup() {
  TempFile link(disk_, archive_ + kBackupLinkSuffix, OnInterrupt::kLeft);
  disk_.removeFile(link.name());  // left by a killed run, if anything
  // No hard links here (or the link failed): a flushed copy does too.
  if (!link.linkTo(archive_.c_str()) && link.createCopyOf(archive_.c_str()) != DiskResult::kDone)
    return fail("Can't link or copy " + archive_ + " to " + link.name());
  if (link.file().isOpen()) giveAttributes(link.file());
  if (disk_.replaceFile(link.name(), backup_.c_str()) != DiskResult::kDone) {
    link.discard();
    return fail("Can't rename " + std::string(link.name()) + " to " + backup_);
  }
  link.keep();
  disk_.syncDirectoryOf(backup_.c_str());
  backupMade_ = true;
  out_.line(legacy::kBackupMade + backup_);
  return true;
}

// The rename that puts the rebuilt archive, or its staging copy, in the
// archive's place.
bool Swap::renameOverArchive() {
  if (staged_) giveAttributes(staging_.file());
  if (staged_ && !staging_.namesThisFile()) {
    staging_.keep();  // not ours to remove
    return fail("Can't rename " + source_ + " to " + archive_ +
                ": it no longer names the copy this run made");
  }
  DiskResult result = disk_.replaceFile(source_.c_str(), archive_.c_str());
  if (result == DiskResult::kOtherVolume && !staged_) {
    if (!stage()) return false;
    giveAttributes(staging_.file());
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
  FileId renamed = rebuilt_.id;
  if (staged_) staging_.identity(&renamed);
  FileId named;
  return !disk_.nameIdentityOf(archive_.c_str(), &named) || named == renamed;
}

// The rebuilt archive stands; a temporary file copied across is a spare.
bool Swap::removeSpareTemp() {
  staging_.keep();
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
    staging_.keep();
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
