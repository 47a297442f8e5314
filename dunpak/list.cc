#include "dunpak/list.h"

#include "dunpak/json_output.h"
#include "dunpak/listing.h"
#include "dunpak/open_archive.h"

namespace dunmarsh {

DunpakStatus runList(const DunpakOptions& options, Disk& disk, Console& out, Console& err) {
  PackFile archive(disk);
  ArchiveLayout layout;
  ArchiveCheck check;
  const DunpakStatus status =
      openArchive(disk, options.archive, false, &archive, &layout, &check, err);
  if (status != DunpakStatus::kDone) return status;
  archive.close();
  // A table that was read whole is listed also when an entry or a gap
  // lies outside the file: the rows show where. The check's line follows.
  const bool tableRead =
      check.verdict == PackResult::kDamaged && !check.notPackArchive && layout.table;
  if (!check.sound() && !tableRead) return reportCheck(check, ".", err);

  if (options.json) {
    out.write(listingJson(options.archive, layout));
    out.showNow();
    return reportCheck(check, ".", err);
  }
  // Rows go out in large writes: a line each, flushed, would cost a system
  // call per entry.
  std::string text = options.csv ? csvHeading() : listingHeading();
  text += '\n';
  for (uint32_t i = 0; i < layout.entryCount(); ++i) {
    text += options.csv ? csvRow(layout, i) : listingRow(layout, i);
    text += '\n';
    if (text.size() >= (64 << 10)) {
      out.write(text);
      text.clear();
    }
  }
  if (!options.csv) text += totalsText(totalsOf(layout)) + '\n';
  out.write(text);
  out.showNow();
  return reportCheck(check, ".", err);
}

}  // namespace dunmarsh
