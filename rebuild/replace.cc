#include "rebuild/replace.h"

#include <cstdio>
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

// The archive's bits in words: permission bits in octal, or on Windows
// attribute bits in hexadecimal.
std::string bitsText(uint32_t bits) {
  char text[48];
#ifdef _WIN32
  std::snprintf(text, sizeof text, "the attributes (0x%04x)", static_cast<unsigned>(bits));
#else
  std::snprintf(text, sizeof text, "the permission bits (%04o)", static_cast<unsigned>(bits));
#endif
  return text;
}

}  // namespace

std::string attributesNotGiven(PackFile& file, const FileAttributes& attributes) {
  if (file.setAttributes(attributes)) return std::string();
  // Which of them the file lacks now: the refusal itself does not say.
  FileAttributes now;
  const bool seen = file.attributes(&now);
  const bool owner = !seen || now.owner != attributes.owner || now.group != attributes.group;
  const bool bits = !seen || now.bits != attributes.bits;
  const std::string ownerText = "the owner and group (" + std::to_string(attributes.owner) + ":" +
                                std::to_string(attributes.group) + ")";
  if (owner && bits) return ownerText + " and " + bitsText(attributes.bits);
  if (owner) return ownerText;
  return bits ? bitsText(attributes.bits) : std::string();
}

namespace {

class Swap {
 public:
  Swap(const char* archive, TempFile& rebuilt, bool backup, const FileAttributes* attributes,
       const SharedWithArchive& shared, Disk& disk, Console& out, Console& err)
      : archive_(archive),
        backup_(archive_ + ".bak"),
        rebuilt_(rebuilt),
        withBackup_(backup),
        attributes_(attributes),
        shared_(shared),
        disk_(disk),
        out_(out),
        err_(err),
        staging_(disk, archive_ + kStagingSuffix, OnInterrupt::kLeft) {}

  bool run();

 private:
  bool onOtherVolume();
  bool stage();
  DiskResult stageWithClones();
  bool makeBackup();
  bool giveAttributes(PackFile& file, const std::string& name);
  // The file renamed over the archive: the rebuilt one, or its copy.
  TempFile& renamed() { return staged_ ? staging_ : rebuilt_; }
  bool renameOverArchive();
  bool archiveIsOurs();
  bool succeed();
  bool fail(const std::string& step);

  const std::string archive_, backup_;
  TempFile& rebuilt_;
  const bool withBackup_;
  const FileAttributes* const attributes_;  // the archive's, when known
  const SharedWithArchive& shared_;
  Disk& disk_;
  Console& out_;  // the legacy backup line only
  Console& err_;  // every other message
  // The copy in the archive's directory, made across file systems: owned
  // from the copy until the rename over the archive.
  TempFile staging_;
  bool staged_ = false;  // the copy was made (and so is what is renamed)
  bool backupMade_ = false;
};

// Removes this step's staging copy, if any, keeps the rebuilt archive where
// it is, and prints what failed and where everything is; the archive is
// unchanged.
bool Swap::fail(const std::string& step) {
  rebuilt_.keep();
  std::string where = ": " + archive_ + " is left unchanged";
  if (backupMade_) where += ", the old archive is also " + backup_;
  where += ", the rebuilt archive is " + std::string(rebuilt_.name()) + " in the current directory";
  if (!staging_.discard()) where += " and a copy of it is left as " + std::string(staging_.name());
  err_.line(step + where);
  return false;
}

// Known only when both can be looked at; otherwise the rename finds out
// (kOtherVolume) before it changes anything.
bool Swap::onOtherVolume() {
  FileId archive, rebuilt;
  return disk_.identityOf(archive_.c_str(), &archive) && rebuilt_.identity(&rebuilt) &&
         archive.volume != rebuilt.volume;
}

bool Swap::stage() {
  const std::string staging = staging_.name();
  const DiskResult result =
      shared_.sameAsArchive.empty() ? staging_.createCopyOf(rebuilt_.name()) : stageWithClones();
  if (result != DiskResult::kDone) {
    return fail("Can't copy " + std::string(rebuilt_.name()) + " to " + staging +
                (result == DiskResult::kBusy ? " (another run is using it)" : ""));
  }
  staged_ = true;
  FileId staged;  // taken now, while the name surely names it
  if (!staging_.identity(&staged)) {
    // While still held it is ours, whatever its name says.
    disk_.removeFile(staging_.name());
    staging_.keep();
    return fail("Can't look at " + staging + ", the copy this run made; it was removed");
  }
  return giveAttributes(staging_.file(), staging);
}

// The staging copy with the archive's unchanged ranges cloned from it, as
// long as the archive path still names the file the run read.
DiskResult Swap::stageWithClones() {
  const DiskResult made = staging_.create();
  if (made != DiskResult::kDone) return made;
  PackFile rebuilt(disk_), archive(disk_);
  FileId archiveId;
  const bool cloneable = archive.openForRead(archive_.c_str()) && archive.identity(&archiveId) &&
                         archiveId == shared_.archiveId;
  if (rebuilt.openForRead(rebuilt_.name()) &&
      copyWithClones(rebuilt, cloneable ? &archive : nullptr, shared_.sameAsArchive,
                     staging_.file()))
    return DiskResult::kDone;
  staging_.discard();
  return DiskResult::kFailed;
}

// A copy made here takes the archive's attributes before it takes any
// name of the archive's; one that can't is not used. The rebuilt archive
// itself has them from the run.
bool Swap::giveAttributes(PackFile& file, const std::string& name) {
  if (!attributes_) return true;
  const std::string lost = attributesNotGiven(file, *attributes_);
  if (lost.empty()) return true;
  return fail("Can't give " + name + ", the copy this run made, " + lost + " of " + archive_);
}

bool Swap::makeBackup() {
  TempFile link(disk_, archive_ + kBackupLinkSuffix, OnInterrupt::kLeft);
  disk_.removeFile(link.name());  // left by a killed run, if anything
  // No hard links here (or the link failed): a flushed copy does too.
  if (!link.linkTo(archive_.c_str()) && link.createCopyOf(archive_.c_str()) != DiskResult::kDone)
    return fail("Can't link or copy " + archive_ + " to " + link.name());
  if (link.file().isOpen() && !giveAttributes(link.file(), link.name())) {
    link.discard();
    return false;
  }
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
// archive's place, once it has the archive's attributes.
bool Swap::renameOverArchive() {
  if (staged_ && !staging_.namesThisFile()) {
    staging_.keep();  // not ours to remove
    return fail("Can't rename " + std::string(staging_.name()) + " to " + archive_ +
                ": it no longer names the copy this run made");
  }
  DiskResult result = disk_.replaceFile(renamed().name(), archive_.c_str());
  if (result == DiskResult::kOtherVolume && !staged_) {
    if (!stage()) return false;
    result = disk_.replaceFile(renamed().name(), archive_.c_str());
  }
  if (result != DiskResult::kDone)
    return fail("Can't rename " + std::string(renamed().name()) + " to " + archive_);
  disk_.syncDirectoryOf(archive_.c_str());
  return true;
}

// Whether the archive path, not followed if it is a link, names the file
// just renamed there. Another program may have put a link or another file
// at the temporary name between the last check and the rename. A failed
// check is not proof either way.
bool Swap::archiveIsOurs() {
  FileId renamedId, named;
  if (!renamed().identity(&renamedId)) return true;
  return !disk_.nameIdentityOf(archive_.c_str(), &named) || named == renamedId;
}

// The rebuilt archive stands: the file renamed is let go under its new
// name, and a rebuilt archive copied across is a spare.
bool Swap::succeed() {
  if (!staged_) {
    rebuilt_.keep();
    disk_.syncDirectoryOf(rebuilt_.name());
    return true;
  }
  staging_.keep();
  if (rebuilt_.discard()) {
    disk_.syncDirectoryOf(rebuilt_.name());
  } else {
    err_.line("Can't delete " + std::string(rebuilt_.name()) +
              ": it is a spare copy of the rebuilt archive, which stands under " + archive_);
  }
  return true;
}

bool Swap::run() {
  if (onOtherVolume() && !stage()) return false;
  if (withBackup_ && !makeBackup()) return false;
  if (!renameOverArchive()) return false;
  if (!archiveIsOurs()) {
    staging_.keep();
    rebuilt_.keep();
    err_.line("After the rename, " + archive_ +
              " names another file than the rebuilt archive: another program put it there "
              "meanwhile (through the name " +
              std::string(rebuilt_.name()) + ", or at " + archive_ + " itself). Look at " +
              archive_ + " before you use it" +
              (backupMade_ ? "; the old archive is " + backup_ : ""));
    return false;
  }
  return succeed();
}

}  // namespace

PackResult replaceArchive(const char* archivePath, TempFile& rebuilt, bool backup,
                          const FileAttributes* attributes, Disk& disk, Console& out, Console& err,
                          const SharedWithArchive& shared) {
  const bool replaced =
      Swap(archivePath, rebuilt, backup, attributes, shared, disk, out, err).run();
  return replaced ? PackResult::kDone : PackResult::kNotReplaced;
}

}  // namespace dunmarsh
