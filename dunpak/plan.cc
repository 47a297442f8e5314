#include "dunpak/plan.h"

#include <cstdio>
#include <string>
#include <vector>

#include "archive/replacement_path.h"
#include "dunpak/json_output.h"
#include "dunpak/listing.h"
#include "dunpak/open_archive.h"
#include "fileio/temp_file.h"
#include "rebuild/replace.h"
#include "source_folder/source_folder.h"
#include "source_folder/source_report.h"

namespace dunmarsh {
namespace {

// An entry the rebuild would replace, and the file it would take.
struct Replacement {
  uint32_t index = 0;
  std::string file;     // its name in the folder, as the folder holds it
  uint32_t length = 0;  // the entry's stored size after the rebuild
};

struct Plan {
  std::vector<Replacement> replacements;
  std::vector<UnusedItem> unused;  // in the folder, replacing nothing
  uint64_t sizeBefore = 0;
  uint64_t sizeAfter = 0;
};

const char kPackedNote[] = "packed, would be stored plain";

std::string pathOf(const DunpakOptions& options, const std::string& file) {
  return options.dir + kPathSeparator + file;
}

// Numbers right-aligned in columns, as in the listing; the names last.
std::string columns(const std::string& index, const std::string& oldSize,
                    const std::string& newSize) {
  char text[64];
  std::snprintf(text, sizeof text, "%7s %10s %10s  ", index.c_str(), oldSize.c_str(),
                newSize.c_str());
  return text;
}

std::string textRow(const DunpakOptions& options, const ArchiveLayout& layout,
                    const Replacement& r) {
  const PackEntry entry = layout.entry(r.index);
  std::string row = columns(std::to_string(r.index), std::to_string(entry.storedSize()),
                            std::to_string(r.length)) +
                    printableName(fileNameOf(entry)) + " <- " +
                    printableName(pathOf(options, r.file));
  if (entry.packedFlag() != 0) row += std::string(" (") + kPackedNote + ")";
  return row;
}

std::string planClosingLine(const DunpakOptions& options, const ArchiveLayout& layout,
                            const Plan& plan) {
  return "Would replace " + std::to_string(plan.replacements.size()) + " of " +
         std::to_string(layout.entryCount()) +
         (layout.entryCount() == 1 ? " entry; " : " entries; ") + options.archive +
         " would go from " + std::to_string(plan.sizeBefore) + " to " +
         std::to_string(plan.sizeAfter) + " bytes.";
}

// CSV, one row per line, the kind of row first:
//   what,index,name,name_hex,old_size,new_size,file,file_hex,why
// "replace": an entry, its stored size now and after, the file;
// "unused": a file of the folder and why; "archive": the archive's size
// now and after. Texts quoted as the listing's names; a field that does
// not apply is empty.
const char kCsvHeading[] = "what,index,name,name_hex,old_size,new_size,file,file_hex,why";

std::string csvRow(const char* what, const std::string& index, const std::string& name,
                   const std::string& oldSize, const std::string& newSize, const std::string& file,
                   const std::string& why) {
  auto text = [](const std::string& bytes) { return bytes.empty() ? "" : csvQuoted(bytes); };
  return std::string(what) + "," + index + "," + text(name) + "," + hexOf(name) + "," + oldSize +
         "," + newSize + "," + text(file) + "," + hexOf(file) + "," + text(why);
}

std::string csvReplaceRow(const ArchiveLayout& layout, const Replacement& r) {
  const PackEntry entry = layout.entry(r.index);
  return csvRow("replace", std::to_string(r.index), fileNameOf(entry),
                std::to_string(entry.storedSize()), std::to_string(r.length), r.file,
                entry.packedFlag() != 0 ? kPackedNote : "");
}

class Planner {
 public:
  Planner(const DunpakOptions& options, Disk& disk, Console& out, Console& err)
      : options_(options), disk_(disk), out_(out), err_(err) {}

  DunpakStatus run();

 private:
  DunpakStatus readArchive();
  void judgeBytesAfterTable();
  bool openFolder();
  void excludeRunsOwnFiles();
  void matchEntries();
  void print();
  void emit(const std::string& line);
  // The rebuild would stop with `status`, saying `line`; the first
  // refusal gives the status, as the rebuild stops at the first.
  void refuse(DunpakStatus status, const std::string& line);

  const DunpakOptions& options_;
  Disk& disk_;
  Console& out_;  // the plan
  Console& err_;  // why the rebuild would refuse, and notes
  // The archive's real path, where a link leads, and its identity.
  std::string archivePath_;
  FileId archiveId_;
  bool archiveIdKnown_ = false;
  ArchiveLayout layout_;
  std::unique_ptr<SourceFolder> folder_;
  Plan plan_;
  DunpakStatus status_ = DunpakStatus::kDone;
  std::vector<std::string> refusals_;
  std::vector<std::string> notes_;
  std::string text_;  // output held back for a large write
};

void Planner::refuse(DunpakStatus status, const std::string& line) {
  if (status_ == DunpakStatus::kDone) status_ = status;
  refusals_.push_back(line);
}

// Opened for reading only: a plan writes nothing, so it does not learn
// whether the rebuild could open the archive for writing. The real path,
// where a link leads, places the backup as the rebuild places it.
DunpakStatus Planner::readArchive() {
  archivePath_ = disk_.resolveLink(options_.archive.c_str());
  PackFile archive(disk_);
  ArchiveCheck check;
  const DunpakStatus status =
      openArchive(options_.archive, false, &archive, &layout_, &check, err_);
  if (status != DunpakStatus::kDone) return status;
  archiveIdKnown_ = archive.identity(&archiveId_);
  return reportCheck(check, ".", err_);
}

// Bytes after the table: the rebuild refuses them without -b, and with
// -b goes on and notes that only the backup keeps them.
void Planner::judgeBytesAfterTable() {
  const char* archive = options_.archive.c_str();
  if (options_.backup) {
    const std::string note = bytesAfterTableNote(layout_, archive);
    if (!note.empty()) notes_.push_back(note);
    return;
  }
  const ArchiveCheck after = checkBytesAfterTable(layout_, archive);
  if (after.sound()) return;
  refuse(DunpakStatus::kDamaged, after.problem + ".");
  refusals_.push_back(
      "So dunmarsh refuses this archive without -b (status 2), and with -b goes ahead as "
      "planned.");
}

// False, with the rebuild's refusal, when the folder can't be used.
bool Planner::openFolder() {
  DiskResult why = DiskResult::kFailed;
  folder_ = SourceFolder::open(disk_, options_.dir.c_str(), platformNameMatching(), &why);
  if (!folder_) {
    refuse(DunpakStatus::kNoSourceFolder, sourceFolderProblem(options_.dir.c_str(), why) + ".");
    return false;
  }
  excludeRunsOwnFiles();
  return true;
}

// The files the rebuild never reads as replacements, should the folder
// hold them: the archive, its backup and the swap's names, a pack.tmp
// already there.
void Planner::excludeRunsOwnFiles() {
  if (archiveIdKnown_) folder_->exclude(archiveId_);
  for (const FileId& id : filesKeptBeside(disk_, archivePath_)) folder_->exclude(id);
  FileId temp;
  if (disk_.identityOf(kTempFileName, &temp)) folder_->exclude(temp);
}

// Each entry asked for once, in table order, as the rebuild asks; a file
// that matched is opened, measured and closed again.
void Planner::matchEntries() {
  const char* archive = options_.archive.c_str();
  std::vector<uint32_t> storedSizes(layout_.entryCount());
  for (uint32_t i = 0; i < layout_.entryCount(); ++i) {
    const PackEntry entry = layout_.entry(i);
    storedSizes[i] = entry.storedSize();
    const SourceMatch match = folder_->find(entry);
    const std::string path = replacementPath(options_.dir.c_str(), entry);
    switch (match.file.result) {
      case IoResult::kDone:
        plan_.replacements.push_back({i, match.name, match.file.length});
        storedSizes[i] = match.file.length;
        break;
      case IoResult::kTooLarge:
        refuse(DunpakStatus::kTooLarge,
               "File " + path + " is 2 GiB or larger, too large for " + archive + ".");
        break;
      case IoResult::kUnreadable:
        refuse(DunpakStatus::kReplacementUnread,
               "Can't read " + path + " whole: it changed while it was read, or a read failed.");
        break;
      default:  // absent or empty: the entry keeps its stored bytes
        break;
    }
  }
  plan_.unused = folder_->unused(layout_.entryCount(),
                                 [this](uint32_t i) { return replacementName(layout_.entry(i)); });
  plan_.sizeBefore = layout_.fileSize;
  plan_.sizeAfter = layout_.rebuiltSize(storedSizes);
  if (plan_.sizeAfter >= static_cast<uint64_t>(kPositionLimit)) {
    refuse(DunpakStatus::kTooLarge,
           std::string("The rebuilt archive would reach 2 GiB, too large for ") + archive + ".");
  }
}

// Rows go out in large writes: a line each, flushed, would cost a system
// call per row.
void Planner::emit(const std::string& line) {
  text_ += line;
  text_ += '\n';
  if (text_.size() >= (64 << 10)) {
    out_.write(text_);
    text_.clear();
  }
}

void Planner::print() {
  if (options_.json) {
    PlanJson json{options_.archive, options_.dir, {}, {}, plan_.sizeBefore, plan_.sizeAfter};
    for (const Replacement& r : plan_.replacements) {
      const bool packed = layout_.entry(r.index).packedFlag() != 0;
      json.replacements.push_back({r.index, r.file, r.length, packed ? kPackedNote : ""});
    }
    for (const UnusedItem& u : plan_.unused) json.unused.push_back({u.name, unusedReason(u)});
    text_ += planJson(json, layout_);
  } else if (options_.csv) {
    emit(kCsvHeading);
    for (const Replacement& r : plan_.replacements) emit(csvReplaceRow(layout_, r));
    for (const UnusedItem& u : plan_.unused)
      emit(csvRow("unused", "", "", "", "", u.name, unusedReason(u)));
    emit(csvRow("archive", "", options_.archive, std::to_string(plan_.sizeBefore),
                std::to_string(plan_.sizeAfter), "", ""));
  } else {
    emit(columns("index", "old stored", "new stored") + "entry <- file");
    for (const Replacement& r : plan_.replacements) emit(textRow(options_, layout_, r));
    for (const UnusedItem& u : plan_.unused)
      emit(printableName(unusedLine(options_.dir.c_str(), u)));
    emit(planClosingLine(options_, layout_, plan_));
  }
  out_.write(text_);
  text_.clear();
  out_.showNow();
}

// The rebuild's order: the archive and its layout, then the folder, then
// each entry.
DunpakStatus Planner::run() {
  const DunpakStatus status = readArchive();
  if (status != DunpakStatus::kDone) return status;
  judgeBytesAfterTable();
  if (openFolder()) {
    matchEntries();
    print();
  }
  for (const std::string& line : refusals_) err_.line(line);
  for (const std::string& line : notes_) err_.line(line);
  return status_;
}

}  // namespace

DunpakStatus runPlan(const DunpakOptions& options, Disk& disk, Console& out, Console& err) {
  return Planner(options, disk, out, err).run();
}

}  // namespace dunmarsh
