#include "dunpak/test.h"

#include "dunpak/extraction.h"
#include "dunpak/json_output.h"
#include "dunpak/listing.h"
#include "dunpak/open_archive.h"

namespace dunmarsh {
namespace {

std::string count(uint32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What is odd about the archive as a whole but no damage.
void noteLayout(const ArchiveLayout& layout, Console& err) {
  const ListingTotals totals = totalsOf(layout);
  if (totals.droppedLead > 0) {
    err.line("Note: " + count(totals.droppedLead, "byte", "bytes") +
             " before the first entry, which a rebuild drops.");
  }
  if (totals.overlapping > 0) {
    err.line("Note: " + count(totals.overlapping, "entry shares", "entries share") +
             " stored bytes with another; a rebuild writes them once for each.");
  }
  if (totals.outOfOrder > 0) {
    err.line("Note: " + count(totals.outOfOrder, "entry starts", "entries start") +
             " before the entry listed ahead of it.");
  }
}

void noteName(const std::string& label, const EntryName& name, Console& err) {
  switch (name.problem) {
    case NameProblem::kUnsafe:
      err.line(label + "its name could lead out of a directory; a rebuild never replaces it.");
      break;
    case NameProblem::kWindowsCannot:
      err.line(label + "Windows cannot hold a file of this name (" + name.why +
               "); dunpak does not extract it.");
      break;
    case NameProblem::kDuplicate:
      err.line(label + "entry " + std::to_string(name.firstIndex) +
               " has the same name; one file replaces both in a rebuild.");
      break;
    case NameProblem::kNone:
      break;
  }
}

void noteSizes(const std::string& label, const PackEntry& entry, Console& err) {
  const uint8_t flag = entry.packedFlag();
  if (flag == 0 && entry.unpackedSize() != entry.storedSize()) {
    err.line(label + "its unpacked size, " + std::to_string(entry.unpackedSize()) +
             ", is not its stored size, " + std::to_string(entry.storedSize()) +
             ", though it is not packed; a rebuild that replaces it sets both to the file's.");
  }
  if (flag != 0) {
    err.line(label + "packed (flag " + std::to_string(flag) +
             "); dunpak does not decode it, and a rebuild stores a replacement as plain data.");
  }
}

// What is odd about each entry: its name, its sizes.
void noteEntries(const ArchiveLayout& layout, Console& err) {
  const std::vector<EntryName> names = checkEntryNames(layout);
  for (uint32_t i = 0; i < layout.entryCount(); ++i) {
    const std::string label = "Note: entry " + std::to_string(i) + ", " +
                              printableName(fileNameOf(layout.entry(i))) + ": ";
    noteName(label, names[i], err);
    noteSizes(label, layout.entry(i), err);
  }
}

DunpakStatus testArchive(const DunpakOptions& options, Disk& disk, Console& out, Console& err) {
  PackFile archive(disk);
  ArchiveLayout layout;
  ArchiveCheck check;
  // Opened for reading and writing, as the rebuild opens it: an archive the
  // rebuild cannot open fails here too. Nothing is written.
  const DunpakStatus status = openArchive(options.archive, true, &archive, &layout, &check, err);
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
  noteLayout(layout, err);
  noteEntries(layout, err);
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
