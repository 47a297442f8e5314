#include "dunpak/extract.h"

#include <map>
#include <set>

#include "dunpak/exit_status.h"
#include "dunpak/open_archive.h"
#include "pack/extract.h"
#include "pack/listing.h"
#include "pack/replacement_path.h"
#include "platform/code_page.h"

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
        utf8Names_(fileNamesAreUtf8()) {}

  DunpakStatus run();

 private:
  DunpakStatus makeDirectory();
  void rememberOwnFiles();
  void extractEntry(uint32_t index, const EntryName& name);
  bool skippedForName(uint32_t index, const EntryName& name);
  bool entryPath(uint32_t index, std::string* path);
  bool skippedAsOwnFile(uint32_t index, const std::string& path);
  bool skippedAsTaken(uint32_t index, const std::string& path);
  void writeFile(uint32_t index, const std::string& path);
  std::string label(uint32_t index) const {
    return "entry " + std::to_string(index) + ", " +
           printableName(fileNameOf(layout_.entry(index)));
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
  // Names are shown as UTF-8 here: a name that converts is written in its
  // UTF-8 spelling, which a file manager shows as its characters and a
  // rebuild looks up too. Its checks were made on the stored bytes.
  const bool utf8Names_;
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

bool Extraction::skippedForName(uint32_t index, const EntryName& name) {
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
    case NameProblem::kNone:
      break;
  }
  return false;
}

// The file the entry goes to: the path a rebuild looks up (in its UTF-8
// spelling where names are UTF-8), or for a packed entry with -p that path
// and kPackedSuffix. False when it is not written.
bool Extraction::entryPath(uint32_t index, std::string* path) {
  const PackEntry entry = layout_.entry(index);
  *path = replacementPath(options_.dir.c_str(), entry);
  std::string utf8;
  if (utf8Names_ && utf8SpellingOf(replacementName(entry), &utf8))
    *path = options_.dir + kPathSeparator + utf8;
  if (entry.packedFlag() == 0) return true;
  if (!options_.packed) {
    skipped(index, "packed (flag " + std::to_string(entry.packedFlag()) +
                       "), a form this tool does not decode; -p writes its stored bytes to " +
                       printableName(fileNameOf(entry)) + kPackedSuffix);
    return false;
  }
  *path += kPackedSuffix;
  return true;
}

// The archive or its backup under the entry's name or its part file's (a
// link, or DIR the archive's own folder): never written over, -f or not.
bool Extraction::skippedAsOwnFile(uint32_t index, const std::string& path) {
  for (const std::string& name : {path, path + kPartSuffix}) {
    FileId id;
    if (!disk_.identityOf(name.c_str(), &id)) continue;
    const auto own = ownFiles_.find(id);
    if (own == ownFiles_.end()) continue;
    skipped(index, name + " is " + own->second + ", which dunpak never writes over");
    return true;
  }
  return false;
}

// A file already at the path: one this run wrote, or without -f any.
bool Extraction::skippedAsTaken(uint32_t index, const std::string& path) {
  FileId id;
  if (!disk_.identityOf(path.c_str(), &id)) return false;
  auto found = written_.find(id);
  if (found != written_.end()) {
    skipped(index, path + " is the file of entry " + std::to_string(found->second) +
                       " on this file system, and one file replaces both in a rebuild");
    return true;
  }
  if (options_.overwrite) return false;
  notWritten(index, path + " already exists (-f overwrites it)");
  return true;
}

void Extraction::writeFile(uint32_t index, const std::string& path) {
  const PackEntry entry = layout_.entry(index);
  FileId id;
  switch (writeEntryFile(archive_, entry.offset(), entry.storedSize(), path, options_.overwrite,
                         disk_, &id)) {
    case PackResult::kDone:
      written_.emplace(id, index);
      ++files_;
      return;
    case PackResult::kExists:
      return notWritten(index, path + " already exists (-f overwrites it)");
    case PackResult::kUnreadable:
      notWritten(index, "the archive cannot be read there");
      status_ = DunpakStatus::kDamaged;
      return;
    case PackResult::kNoMemory:
      notWritten(index, "not enough memory to copy it");
      status_ = DunpakStatus::kNoMemory;
      return;
    default:  // kWriteFailed: creating, writing or naming the file failed
      return notWritten(index, path + " cannot be written");
  }
}

void Extraction::extractEntry(uint32_t index, const EntryName& name) {
  std::string path;
  if (skippedForName(index, name) || !entryPath(index, &path)) return;
  if (skippedAsOwnFile(index, path) || skippedAsTaken(index, path)) return;
  writeFile(index, path);
}

DunpakStatus Extraction::run() {
  ArchiveCheck check;
  DunpakStatus status = openArchive(options_.archive, false, &archive_, &layout_, &check, err_);
  if (status != DunpakStatus::kDone) return status;
  // Nothing is written from a damaged archive, and DIR is not made.
  if (!check.sound()) return reportCheck(check, ". Nothing was changed.", err_);
  status = makeDirectory();
  if (status != DunpakStatus::kDone) return status;
  rememberOwnFiles();

  const std::vector<EntryName> names = checkEntryNames(layout_);
  std::set<std::string> missing(options_.names.begin(), options_.names.end());
  const std::set<std::string> wanted = missing;
  const uint32_t count = layout_.entryCount();
  int shown = -1;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string fileName = fileNameOf(layout_.entry(i));
    if (wanted.empty() || wanted.count(fileName)) {
      missing.erase(fileName);
      extractEntry(i, names[i]);
    }
    const int percent = static_cast<int>((uint64_t{i} + 1) * 100 / count);
    if (!options_.silent && percent != shown) {
      out_.write(std::to_string(percent) + "%\r");
      out_.showNow();
      shown = percent;
    }
  }
  archive_.close();
  for (const std::string& name : missing) {
    err_.line("Not in the archive: " + printableName(name));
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
