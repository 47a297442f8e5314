#include "dunpak/test.h"

#include "dunpak/extraction.h"
#include "dunpak/json_output.h"
#include "dunpak/listing.h"
#include "dunpak/open_archive.h"
#include "platform/display_name.h"

namespace dunmarsh {
namespace {

std::string count(uint32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The kinds of note, for the line that counts those not shown.
enum class NoteKind {
  kLayout,
  kUnsafeName,
  kWindowsName,
  kSameName,
  kReadAsAnother,
  kSizes,
  kPacked,
  kCount
};

const char* kindCounted(NoteKind kind) {
  switch (kind) {
    case NoteKind::kLayout:
      return "on the layout";
    case NoteKind::kUnsafeName:
      return "on names that could lead out of a directory";
    case NoteKind::kWindowsName:
      return "on names Windows cannot hold";
    case NoteKind::kSameName:
      return "on names given twice";
    case NoteKind::kReadAsAnother:
      return "on names read as another's under this locale";
    case NoteKind::kSizes:
      return "on sizes";
    case NoteKind::kPacked:
      return "on packed entries";
    case NoteKind::kCount:
      break;
  }
  return "";
}

// The notes, printed as they come up to kShown; past it, only counted, and
// said in one line at the end: an archive of thousands of packed entries
// would bury the verdict under its notes.
class Notes {
 public:
  explicit Notes(Console& err) : err_(err) {}

  void line(NoteKind kind, const std::string& text) {
    if (shown_ < kShown) {
      err_.line(text);
      ++shown_;
      return;
    }
    ++counts_[static_cast<size_t>(kind)];
    ++more_;
  }

  // "... and 1,234 more notes (1,200 on packed entries, 34 on sizes);
  // dunpak list shows every entry." when notes were held back.
  void finish() {
    if (more_ == 0) return;
    std::string by;
    for (size_t k = 0; k < static_cast<size_t>(NoteKind::kCount); ++k) {
      if (counts_[k] == 0) continue;
      by += (by.empty() ? "" : ", ") + countText(counts_[k]) + " " +
            kindCounted(static_cast<NoteKind>(k));
    }
    err_.line("... and " + countText(more_) + (more_ == 1 ? " more note (" : " more notes (") + by +
              "); dunpak list shows every entry.");
  }

 private:
  static constexpr uint32_t kShown = 20;
  Console& err_;
  uint32_t shown_ = 0;
  uint64_t more_ = 0;
  uint64_t counts_[static_cast<size_t>(NoteKind::kCount)] = {};
};

// What is odd about the archive as a whole but no damage.
void noteLayout(const ArchiveLayout& layout, Notes& notes) {
  const ListingTotals totals = totalsOf(layout);
  if (totals.droppedLead > 0) {
    notes.line(NoteKind::kLayout, "Note: " + count(totals.droppedLead, "byte", "bytes") +
                                      " before the first entry, which a rebuild drops.");
  }
  if (totals.overlapping > 0) {
    notes.line(NoteKind::kLayout,
               "Note: " + count(totals.overlapping, "entry shares", "entries share") +
                   " stored bytes with another; a rebuild writes them once for each.");
  }
  if (totals.outOfOrder > 0) {
    notes.line(NoteKind::kLayout,
               "Note: " + count(totals.outOfOrder, "entry starts", "entries start") +
                   " before the entry listed ahead of it.");
  }
}

void noteName(const std::string& label, const EntryNameCheck& name, Notes& notes) {
  switch (name.problem) {
    case NameProblem::kUnsafe:
      notes.line(NoteKind::kUnsafeName,
                 label + "its name could lead out of a directory; a rebuild never replaces it.");
      break;
    case NameProblem::kWindowsCannot:
      notes.line(NoteKind::kWindowsName, label + "Windows cannot hold a file of this name (" +
                                             name.why + "); dunpak does not extract it.");
      break;
    case NameProblem::kDuplicate:
      notes.line(NoteKind::kSameName,
                 label + "entry " + std::to_string(name.firstIndex) +
                     " has the same name; one file replaces both in a rebuild.");
      break;
    case NameProblem::kReadAsAnother:
      notes.line(NoteKind::kReadAsAnother, label + name.why + ".");
      break;
    case NameProblem::kNone:
      break;
  }
}

void noteSizes(const std::string& label, const PackEntry& entry, Notes& notes) {
  const uint8_t flag = entry.packedFlag();
  if (flag == 0 && entry.unpackedSize() != entry.storedSize()) {
    notes.line(
        NoteKind::kSizes,
        label + "its unpacked size, " + std::to_string(entry.unpackedSize()) +
            ", is not its stored size, " + std::to_string(entry.storedSize()) +
            ", though it is not packed; a rebuild that replaces it sets both to the file's.");
  }
  if (flag != 0) {
    notes.line(
        NoteKind::kPacked,
        label + "packed (flag " + std::to_string(flag) +
            "); dunpak does not decode it, and a rebuild stores a replacement as plain data.");
  }
}

// What is odd about each entry: its name, its sizes.
void noteEntries(const ArchiveLayout& layout, Notes& notes) {
  const std::vector<EntryNameCheck> names = checkEntryNames(layout, NameReading::ofLocale());
  for (uint32_t i = 0; i < layout.entryCount(); ++i) {
    const std::string label = "Note: entry " + std::to_string(i) + ", " +
                              entryNameForConsole(layout.entry(i).fileName()) + ": ";
    noteName(label, names[i], notes);
    noteSizes(label, layout.entry(i), notes);
  }
}

DunpakStatus testArchive(const DunpakOptions& options, Disk& disk, Console& out, Console& err) {
  PackFile archive(disk);
  ArchiveLayout layout;
  ArchiveCheck check;
  // Opened for reading and writing, as the rebuild opens it: an archive the
  // rebuild cannot open fails here too. Nothing is written.
  const DunpakStatus status =
      openArchive(disk, options.archive, true, &archive, &layout, &check, err);
  archive.close();
  if (status != DunpakStatus::kDone) return status;
  // What a rebuild without -b refuses fails the test too.
  if (check.sound()) check = checkBytesAfterTable(layout, options.archive.c_str());
  if (!check.sound()) return reportCheck(check, ".", err);

  // The verdict is the result a script reads; the notes after it are
  // warnings.
  if (options.json) {
    out.write(soundTestJson(options.archive, layout));
    out.showNow();
  } else {
    out.line(options.archive + ": sound; a rebuild would accept it (" +
             count(layout.entryCount(), "entry", "entries") + ").");
  }
  Notes notes(err);
  noteLayout(layout, notes);
  noteEntries(layout, notes);
  notes.finish();
  return DunpakStatus::kDone;
}

}  // namespace

// With --json a refusal gets its document too, so that a script always
// has one to read.
DunpakStatus runTest(const DunpakOptions& options, Disk& disk, Console& out, Console& err) {
  const DunpakStatus status = testArchive(options, disk, out, err);
  if (options.json && status != DunpakStatus::kDone) {
    out.write(refusedTestJson(options.archive, static_cast<int>(status)));
    out.showNow();
  }
  return status;
}

}  // namespace dunmarsh
