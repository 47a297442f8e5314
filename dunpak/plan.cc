#include "dunpak/plan.h"

#include <cstdio>
#include <string>
#include <vector>

#include "dunpak/json_output.h"
#include "dunpak/listing.h"
#include "dunpak/open_archive.h"
#include "platform/display_name.h"
#include "rebuild/backup_note.h"
#include "rebuild/plan.h"
#include "source_folder/source_report.h"

namespace dunmarsh {
namespace {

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
                    entryNameForConsole(entry.fileName()) + " <- " +
                    fileNameForConsole(pathOf(options, r.file));
  if (entry.packedFlag() != 0) row += std::string(" (") + kPackedNote + ")";
  return row;
}

std::string planClosingLine(const DunpakOptions& options, const ArchiveLayout& layout,
                            const RebuildPlan& plan) {
  return "Would replace " + std::to_string(plan.replacements().size()) + " of " +
         std::to_string(layout.entryCount()) +
         (layout.entryCount() == 1 ? " entry; " : " entries; ") + options.archive +
         " would go from " + std::to_string(plan.sizeBefore()) + " to " +
         std::to_string(plan.sizeAfter()) + " bytes.";
}

// CSV, one row per line, the kind of row first:
//   what,index,name,name_hex,old_size,new_size,file,file_hex,why
// "replace": an entry, its stored size now and after, the file;
// "unused": a file of the folder and why; "archive": the archive's size
// now and after. Texts in UTF-8 and quoted as the listing's names, the
// bytes of a name in hex beside it; a field that does not apply is empty.
const char kCsvHeading[] = "what,index,name,name_hex,old_size,new_size,file,file_hex,why";

// A name's text, in UTF-8, and its bytes.
struct CsvName {
  std::string text, bytes;
};

CsvName entryCsvName(const std::string& bytes) { return {entryNameAsUtf8(bytes), bytes}; }
CsvName fileCsvName(const std::string& bytes) { return {fileNameAsUtf8(bytes), bytes}; }

std::string csvRow(const char* what, const std::string& index, const CsvName& name,
                   const std::string& oldSize, const std::string& newSize, const CsvName& file,
                   const std::string& why) {
  auto text = [](const std::string& utf8) { return utf8.empty() ? "" : csvQuoted(utf8); };
  return std::string(what) + "," + index + "," + text(name.text) + "," + hexOf(name.bytes) + "," +
         oldSize + "," + newSize + "," + text(file.text) + "," + hexOf(file.bytes) + "," +
         text(why);
}

std::string csvReplaceRow(const ArchiveLayout& layout, const Replacement& r) {
  const PackEntry entry = layout.entry(r.index);
  return csvRow("replace", std::to_string(r.index), entryCsvName(entry.fileName()),
                std::to_string(entry.storedSize()), std::to_string(r.length), fileCsvName(r.file),
                entry.packedFlag() != 0 ? kPackedNote : "");
}

// Rows go out in large writes: a line each, flushed, would cost a system
// call per row.
class PlanText {
 public:
  explicit PlanText(Console& out) : out_(out) {}
  void line(const std::string& line) {
    text_ += line;
    text_ += '\n';
    if (text_.size() >= (64 << 10)) flush();
  }
  // Text that holds its own line ends.
  void add(const std::string& text) { text_ += text; }
  void flush() {
    out_.write(text_);
    text_.clear();
  }

 private:
  Console& out_;
  std::string text_;
};

void print(const DunpakOptions& options, const ArchiveLayout& layout, const RebuildPlan& plan,
           Console& out) {
  PlanText text(out);
  if (options.json) {
    PlanJson json{options.archive, options.dir, {}, {}, plan.sizeBefore(), plan.sizeAfter()};
    for (const Replacement& r : plan.replacements()) {
      const bool packed = layout.entry(r.index).packedFlag() != 0;
      json.replacements.push_back({r.index, r.file, r.length, packed ? kPackedNote : ""});
    }
    for (const UnusedItem& u : plan.unused().listed)
      json.unused.push_back({u.name, unusedReason(u)});
    text.add(planJson(json, layout));
  } else if (options.csv) {
    text.line(kCsvHeading);
    for (const Replacement& r : plan.replacements()) text.line(csvReplaceRow(layout, r));
    for (const UnusedItem& u : plan.unused().listed)
      text.line(csvRow("unused", "", {}, "", "", fileCsvName(u.name),
                       unusedReason(withEntryNameShown(u, entryNameAsUtf8))));
    text.line(csvRow("archive", "", fileCsvName(options.archive), std::to_string(plan.sizeBefore()),
                     std::to_string(plan.sizeAfter()), {}, ""));
  } else {
    text.line(columns("index", "old stored", "new stored") + "entry <- file");
    for (const Replacement& r : plan.replacements()) text.line(textRow(options, layout, r));
    for (const UnusedItem& u : plan.unused().listed) text.line(unusedLine(options.dir.c_str(), u));
    text.line(planClosingLine(options, layout, plan));
  }
  text.flush();
  out.showNow();
}

// Why the rebuild would stop, each with a full stop; bytes after the table
// with what -b would change.
void printRefusals(const RebuildPlan& plan, bool bytesAfterTableRefused, Console& err) {
  for (size_t i = 0; i < plan.refusals().size(); ++i) {
    err.line(plan.refusals()[i].text + ".");
    if (i == 0 && bytesAfterTableRefused) {
      err.line(
          "So dunmarsh refuses this archive without -b (status 2), and with -b goes ahead as "
          "planned.");
    }
  }
  if (!plan.note().empty()) err.line(plan.note());
}

}  // namespace

// Every step the rebuild takes, in its order, without writing anything:
// the archive is opened for reading only, so the plan does not learn
// whether the rebuild could open it for writing. Its real path, where a
// link leads, places the backup as the rebuild places it.
DunpakStatus runPlan(const DunpakOptions& options, Disk& disk, Console& out, Console& err) {
  const std::string archivePath = disk.resolveLink(options.archive.c_str());
  PackFile archive(disk);
  ArchiveLayout layout;
  ArchiveCheck check;
  DunpakStatus status = openArchive(disk, options.archive, false, &archive, &layout, &check, err);
  if (status != DunpakStatus::kDone) return status;
  FileId archiveId;
  const bool archiveIdKnown = archive.identity(&archiveId);
  status = reportCheck(check, ".", err);
  if (status != DunpakStatus::kDone) return status;

  RebuildPlan plan(layout, options.archive.c_str(), options.dir.c_str(), options.backup);
  const bool bytesAfterTableRefused = !plan.judgeBytesAfterTable();
  if (plan.openFolder(disk, archivePath, archiveIdKnown ? &archiveId : nullptr)) {
    // A file the rebuild would take is closed again when its step goes.
    for (uint32_t i = 0; i < layout.entryCount(); ++i) plan.matchEntry(i);
    plan.finish();
    print(options, layout, plan, out);
  }
  printRefusals(plan, bytesAfterTableRefused, err);
  if (options.backup && earlierBackupStands(disk, archivePath))
    err.line(earlierBackupWouldGoLine(archivePath));
  return plan.refused() ? statusOf(plan.refusals().front().result) : DunpakStatus::kDone;
}

}  // namespace dunmarsh
