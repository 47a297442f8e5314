#include "dunpak/extract.h"

#include <map>
#include <set>

#include "dunpak/exit_status.h"
#include "dunpak/open_archive.h"
#include "pack/extract.h"
#include "pack/listing.h"
#include "pack/replacement_path.h"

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
      : options_(options), disk_(disk), out_(out), err_(err), archive_(disk) {}

  DunpakStatus run();

 private:
  DunpakStatus makeDirectory();
  void extractEntry(uint32_t index, const EntryName& name);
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

void Extraction::extractEntry(uint32_t index, const EntryName& name) {
  const PackEntry entry = layout_.entry(index);
  switch (name.problem) {
    case NameProblem::kUnsafe:
      return skipped(index,
                     "its name could lead out of the directory; a rebuild never looks it up");
    case NameProblem::kWindowsCannot:
      return skipped(index, "Windows cannot hold a file of this name (" + name.why + ")");
    case NameProblem::kDuplicate:
      return skipped(index, "entry " + std::to_string(name.firstIndex) +
                                " has the same name, and one file replaces both in a rebuild");
    case NameProblem::kNone:
      break;
  }
  std::string path = replacementPath(options_.dir.c_str(), entry);
  if (entry.packedFlag() != 0) {
    const std::string packedName = printableName(fileNameOf(layout_.entry(index))) + kPackedSuffix;
    if (!options_.packed) {
      return skipped(index,
                     "packed (flag " + std::to_string(entry.packedFlag()) +
                         "), a form this tool does not decode; -p writes its stored bytes to " +
                         packedName);
    }
    path += kPackedSuffix;
  }

  FileId id;
  if (disk_.identityOf(path.c_str(), &id)) {
    auto found = written_.find(id);
    if (found != written_.end()) {
      return skipped(index, path + " is the file of entry " + std::to_string(found->second) +
                                " on this file system, and one file replaces both in a rebuild");
    }
    if (!options_.overwrite) return notWritten(index, path + " already exists (-f overwrites it)");
  }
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
    default:  // kWriteFailed: creating, writing or naming the file failed
      return notWritten(index, path + " cannot be written");
  }
}

DunpakStatus Extraction::run() {
  ArchiveCheck check;
  DunpakStatus status = openArchive(options_.archive, false, &archive_, &layout_, &check, err_);
  if (status == DunpakStatus::kCannotOpen) return status;
  // Nothing is written from a damaged archive, and DIR is not made.
  if (!check.sound()) return reportCheck(check, err_);
  status = makeDirectory();
  if (status != DunpakStatus::kDone) return status;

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
