#include "dunpak/extract.h"

#include <map>
#include <optional>
#include <set>

#include "archive/replacement_path.h"
#include "dunpak/exit_status.h"
#include "dunpak/extraction.h"
#include "dunpak/listing.h"
#include "dunpak/name_pattern.h"
#include "dunpak/open_archive.h"
#include "platform/code_page.h"
#include "platform/display_name.h"
#include "platform/interrupts.h"

namespace dunmarsh {
namespace {

struct IdOrder {
  bool operator()(const FileId& a, const FileId& b) const {
    return a.volume != b.volume ? a.volume < b.volume : a.index < b.index;
  }
};

class Extraction {
 public:
  Extraction(const DunpakOptions& options, Disk& disk, Console& out, Console& err)
      : options_(options),
        disk_(disk),
        out_(out),
        err_(err),
        archive_(disk),
        reading_(NameReading::ofLocale()) {}

  DunpakStatus run();

 private:
  DunpakStatus makeDirectory();
  void rememberOwnFiles();
  void extractEntry(uint32_t index, const EntryNameCheck& name);
  bool skippedForName(uint32_t index, const EntryNameCheck& name);
  bool entryPath(uint32_t index, std::string* path);
  bool skippedForWhatStands(uint32_t index, const std::string& path);
  std::optional<PackResult> writeEntry(uint32_t index, const std::string& path, FileId* id,
                                       std::string* failure);
  void writeFile(uint32_t index, const std::string& path);
  std::string label(uint32_t index) const {
    return "entry " + std::to_string(index) + ", " +
           entryNameForConsole(layout_.entry(index).fileName());
  }
  void skipped(uint32_t index, const std::string& why) {
    err_.line("Skipped " + label(index) + ": " + why);
  }
  void notWritten(uint32_t index, const std::string& why) {
    err_.line("Not written: " + label(index) + ": " + why);
    if (status_ == DunpakStatus::kDone) status_ = DunpakStatus::kNotWritten;
  }

  const DunpakOptions& options_;
  Disk& disk_;
  Console& out_;  // the percentage and the closing count
  Console& err_;  // what was skipped or failed, and why
  PackFile archive_;
  ArchiveLayout layout_;
  // Each entry is written under the file name that stands for it: under a
  // UTF-8 locale a name that converts is written in its UTF-8 spelling,
  // which a file manager shows as its characters and a rebuild reads back
  // as that entry's. Its checks were made on the stored bytes.
  const NameReading reading_;
  // The files this run must never write over, by identity: the archive it
  // reads and its backup, whatever names they go by in DIR.
  std::map<FileId, std::string, IdOrder> ownFiles_;
  // Files written by this run, by identity, with their entry: a name that
  // the file system takes for another one (case, trailing dots on
  // Windows) finds the file of the entry written first.
  std::map<FileId, uint32_t, IdOrder> written_;
  uint32_t files_ = 0;
  DunpakStatus status_ = DunpakStatus::kDone;
};

DunpakStatus Extraction::makeDirectory() {
  const char* dir = options_.dir.c_str();
  if (disk_.directoryExists(dir) || disk_.createDirectory(dir)) return DunpakStatus::kDone;
  err_.line("Cannot create the directory " + options_.dir +
            " (its parent must exist, and no file may have its name).");
  return DunpakStatus::kNoDirectory;
}

void Extraction::rememberOwnFiles() {
  FileId id;
  if (archive_.identity(&id)) ownFiles_.emplace(id, "the archive being read");
  const std::string backup = options_.archive + ".bak";
  if (disk_.identityOf(backup.c_str(), &id)) ownFiles_.emplace(id, "the backup " + backup);
}

bool Extraction::skippedForName(uint32_t index, const EntryNameCheck& name) {
  switch (name.problem) {
    case NameProblem::kUnsafe:
      skipped(index, "its name could lead out of the directory; a rebuild never looks it up");
      return true;
    case NameProblem::kWindowsCannot:
      skipped(index, "Windows cannot hold a file of this name (" + name.why + ")");
      return true;
    case NameProblem::kDuplicate:
      skipped(index, "entry " + std::to_string(name.firstIndex) +
                         " has the same name, and one file replaces both in a rebuild");
      return true;
    case NameProblem::kReadAsAnother:
      skipped(index, name.why);
      return true;
    case NameProblem::kNone:
      break;
  }
  return false;
}

// The file the entry goes to: the path a rebuild looks up (the file name
// that stands for its name), or for a packed entry with -p that path and
// kPackedSuffix. False when it is not written.
bool Extraction::entryPath(uint32_t index, std::string* path) {
  const PackEntry entry = layout_.entry(index);
  *path = replacementPath(options_.dir.c_str(), entry);
  const std::string name = replacementName(entry);
  const std::string fileName = reading_.fileNameFor(name);
  if (fileName != name) *path = options_.dir + kPathSeparator + fileName;
  if (entry.packedFlag() == 0) return true;
  if (!options_.packed) {
    skipped(index, "packed (flag " + std::to_string(entry.packedFlag()) +
                       "), a form this tool does not decode; -p writes its stored bytes to " +
                       entryNameForConsole(entry.fileName()) + kPackedSuffix);
    return false;
  }
  *path += kPackedSuffix;
  return true;
}

// The archive or its backup at `path` (a link, or DIR the archive's own
// folder): never written over, -f or not. Else a file this run wrote, which
// another entry's name reaches on this file system.
bool Extraction::skippedForWhatStands(uint32_t index, const std::string& path) {
  FileId id;
  if (!disk_.identityOf(path.c_str(), &id)) return false;
  const auto own = ownFiles_.find(id);
  if (own != ownFiles_.end()) {
    skipped(index,
            fileNameForConsole(path) + " is " + own->second + ", which dunpak never writes over");
    return true;
  }
  const auto found = written_.find(id);
  if (found == written_.end()) return false;
  skipped(index, fileNameForConsole(path) + " is the file of entry " +
                     std::to_string(found->second) +
                     " on this file system, and one file replaces both in a rebuild");
  return true;
}

// Writes the entry through an unnamed file where the disk has them, else
// through its part file, which must not be the archive or its backup:
// nothing when it is skipped for that. *failure: why a write failed, where
// the system said.
std::optional<PackResult> Extraction::writeEntry(uint32_t index, const std::string& path,
                                                 FileId* id, std::string* failure) {
  // A name already taken is told before anything is written: on a full
  // disk the write would fail first and hide that the file is there.
  FileId taken;
  if (!options_.overwrite && disk_.nameIdentityOf(path.c_str(), &taken)) return PackResult::kExists;
  const PackEntry entry = layout_.entry(index);
  const std::optional<PackResult> unnamed =
      writeEntryUnnamed(archive_, entry.offset(), entry.storedSize(), options_.dir, path,
                        options_.overwrite, disk_, id, failure);
  if (unnamed) return unnamed;
  if (skippedForWhatStands(index, path + kPartSuffix)) return std::nullopt;
  return writeEntryFile(archive_, entry.offset(), entry.storedSize(), path, options_.overwrite,
                        disk_, id, failure);
}

void Extraction::writeFile(uint32_t index, const std::string& path) {
  FileId id;
  std::string failure;
  const std::optional<PackResult> outcome = writeEntry(index, path, &id, &failure);
  if (!outcome) return;  // skipped, and said why
  switch (*outcome) {
    case PackResult::kDone:
      written_.emplace(id, index);
      ++files_;
      return;
    case PackResult::kExists:
      // Without -f what stands there is looked at only now, when the name
      // has been found taken.
      if (!options_.overwrite && skippedForWhatStands(index, path)) return;
      return notWritten(index, fileNameForConsole(path) + " already exists (-f overwrites it)");
    case PackResult::kUnreadable:
      notWritten(index, "the archive cannot be read there");
      status_ = DunpakStatus::kDamaged;
      return;
    case PackResult::kNoMemory:
      notWritten(index, "not enough memory to copy it");
      status_ = DunpakStatus::kNoMemory;
      return;
    default:  // kWriteFailed: creating, writing or naming the file failed
      return notWritten(index, fileNameForConsole(path) + " cannot be written" +
                                   (failure.empty() ? "" : " (" + failure + ")"));
  }
}

void Extraction::extractEntry(uint32_t index, const EntryNameCheck& name) {
  std::string path;
  if (skippedForName(index, name) || !entryPath(index, &path)) return;
  // With -f the file at the path is removed: it is looked at first.
  if (options_.overwrite && skippedForWhatStands(index, path)) return;
  writeFile(index, path);
}

DunpakStatus Extraction::run() {
  ArchiveCheck check;
  DunpakStatus status =
      openArchive(disk_, options_.archive, false, &archive_, &layout_, &check, err_);
  if (status != DunpakStatus::kDone) return status;
  // Nothing is written from a damaged archive, and DIR is not made.
  if (!check.sound()) return reportCheck(check, ". Nothing was changed.", err_);
  status = makeDirectory();
  if (status != DunpakStatus::kDone) return status;
  interruptSays(
      "Interrupted: the files extracted before it stay; the one being written was removed.");
  rememberOwnFiles();

  const std::vector<EntryNameCheck> names = checkEntryNames(layout_, reading_);
  const std::vector<NamePattern> wanted(options_.names.begin(), options_.names.end());
  std::vector<bool> used(wanted.size(), false);
  const uint32_t count = layout_.entryCount();
  int shown = -1;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string fileName = layout_.entry(i).fileName();
    bool asked = wanted.empty();
    for (size_t p = 0; p < wanted.size(); ++p) {
      if (wanted[p].matches(fileName)) used[p] = asked = true;
    }
    if (asked) extractEntry(i, names[i]);
    const int percent = static_cast<int>((uint64_t{i} + 1) * 100 / count);
    if (!options_.silent && percent != shown) {
      out_.write(std::to_string(percent) + "%\r");
      out_.showNow();
      shown = percent;
    }
  }
  archive_.close();
  // Each pattern that matched no entry, once, in the order given.
  std::set<std::string> named;
  for (size_t p = 0; p < wanted.size(); ++p) {
    const std::string& name = options_.names[p];
    if (used[p] || !named.insert(name).second) continue;
    err_.line("Not in the archive: " + fileNameForConsole(name));
    if (status_ == DunpakStatus::kDone) status_ = DunpakStatus::kNameMissing;
  }
  out_.line("Extracted " + std::to_string(files_) + " of " + std::to_string(count) +
            " entries to " + options_.dir + ".");
  return status_;
}

}  // namespace

DunpakStatus runExtract(const DunpakOptions& options, Disk& disk, Console& out, Console& err) {
  return Extraction(options, disk, out, err).run();
}

}  // namespace dunmarsh
