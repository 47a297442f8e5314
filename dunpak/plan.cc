#include "dunpak/plan.h"

#include <cstdio>
#include <string>
#include <vector>

#include "dunpak/open_archive.h"
#include "fileio/loader.h"
#include "pack/listing.h"
#include "pack/replacement_path.h"

namespace dunmarsh {
namespace {

// An entry the rebuild would replace, and the file it would take.
struct Replacement {
  uint32_t index = 0;
  std::string file;     // its name in the folder, as the folder holds it
  uint32_t length = 0;  // the entry's stored size after the rebuild
};

// A file or folder in the source folder that would replace nothing.
struct UnusedFile {
  std::string name;  // as the folder holds it
  std::string why;
};

struct Plan {
  std::vector<Replacement> replacements;
  std::vector<UnusedFile> unused;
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

std::string closingLine(const DunpakOptions& options, const ArchiveLayout& layout,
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
  DunpakStatus matchFolder();
  void print();
  void emit(const std::string& line);
  DunpakStatus verdict();

  const DunpakOptions& options_;
  Disk& disk_;
  Console& out_;  // the plan
  Console& err_;  // a refusal, and notes
  ArchiveLayout layout_;
  Plan plan_;
  std::string text_;  // output held back for a large write
};

// Opened for reading only: a plan writes nothing, so it does not learn
// whether the rebuild could open the archive for writing.
DunpakStatus Planner::readArchive() {
  PackFile archive(disk_);
  ArchiveCheck check;
  const DunpakStatus status =
      openArchive(options_.archive, false, &archive, &layout_, &check, err_);
  if (status != DunpakStatus::kDone) return status;
  return reportCheck(check, ".", err_);
}

DunpakStatus Planner::matchFolder() {
  if (!disk_.directoryExists(options_.dir.c_str())) {
    err_.line("The folder " + options_.dir + " can't be found.");
    return DunpakStatus::kNoSourceFolder;
  }
  std::unique_ptr<DiskDirectory> folder = disk_.openDirectory(options_.dir.c_str());
  std::vector<uint32_t> storedSizes(layout_.entryCount());
  for (uint32_t i = 0; i < layout_.entryCount(); ++i) {
    storedSizes[i] = layout_.entry(i).storedSize();
    const std::string name = replacementName(layout_.entry(i));
    if (name.empty()) continue;
    const OpenedFile file = openFile(*folder, name);
    if (!file.found()) continue;
    plan_.replacements.push_back({i, name, file.length});
    storedSizes[i] = file.length;
  }
  plan_.sizeBefore = layout_.fileSize;
  plan_.sizeAfter = layout_.rebuiltSize(storedSizes);
  return DunpakStatus::kDone;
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
  if (options_.csv) {
    emit(kCsvHeading);
    for (const Replacement& r : plan_.replacements) emit(csvReplaceRow(layout_, r));
    for (const UnusedFile& u : plan_.unused) emit(csvRow("unused", "", "", "", "", u.name, u.why));
    emit(csvRow("archive", "", options_.archive, std::to_string(plan_.sizeBefore),
                std::to_string(plan_.sizeAfter), "", ""));
  } else {
    emit(columns("index", "old stored", "new stored") + "entry <- file");
    for (const Replacement& r : plan_.replacements) emit(textRow(options_, layout_, r));
    for (const UnusedFile& u : plan_.unused)
      emit("Unused: " + printableName(pathOf(options_, u.name)) + ": " + u.why);
    emit(closingLine(options_, layout_, plan_));
  }
  out_.write(text_);
  text_.clear();
  out_.showNow();
}

// Whether the rebuild would start, with the status it would end with.
DunpakStatus Planner::verdict() {
  const char* archive = options_.archive.c_str();
  if (plan_.sizeAfter >= static_cast<uint64_t>(kPositionLimit)) {
    err_.line(std::string("The rebuilt archive would reach 2 GiB, too large for ") + archive + ".");
    return DunpakStatus::kTooLarge;
  }
  if (options_.backup) {
    const std::string note = bytesAfterTableNote(layout_, archive);
    if (!note.empty()) err_.line(note);
    return DunpakStatus::kDone;
  }
  const ArchiveCheck after = checkBytesAfterTable(layout_, archive);
  if (after.sound()) return DunpakStatus::kDone;
  err_.line(after.problem + ".");
  err_.line(
      "So dunmarsh refuses this archive without -b (status 2), and with -b goes ahead as "
      "planned above.");
  return DunpakStatus::kDamaged;
}

DunpakStatus Planner::run() {
  DunpakStatus status = readArchive();
  if (status == DunpakStatus::kDone) status = matchFolder();
  if (status != DunpakStatus::kDone) return status;
  print();
  return verdict();
}

}  // namespace

DunpakStatus runPlan(const DunpakOptions& options, Disk& disk, Console& out, Console& err) {
  return Planner(options, disk, out, err).run();
}

}  // namespace dunmarsh
