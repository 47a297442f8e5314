#include "dunpak/list.h"

#include "app/exit_status.h"
#include "dunpak/open_archive.h"
#include "pack/listing.h"

namespace dunmarsh {

int runList(const DunpakOptions& options, Disk& disk, Console& out) {
  PackFile archive(disk);
  ArchiveTable table;
  // The table is all a listing needs: it shows an entry that lies outside
  // the file as it stands; `dunpak test` says what is wrong.
  int status = openArchive(options.archive, false, false, &archive, &table, out);
  if (status != kExitDone) return status;
  archive.close();

  // Rows go out in large writes: a line each, flushed, would cost a system
  // call per entry.
  std::string text = options.csv ? csvHeading() : listingHeading();
  text += '\n';
  for (uint32_t i = 0; i < table.count(); ++i) {
    text += options.csv ? csvRow(table, i) : listingRow(table, i);
    text += '\n';
    if (text.size() >= (64 << 10)) {
      out.write(text);
      text.clear();
    }
  }
  if (!options.csv) text += totalsText(totalsOf(table)) + '\n';
  out.write(text);
  out.showNow();
  return kExitDone;
}

}  // namespace dunmarsh
