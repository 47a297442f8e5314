#include "dunpak/open_archive.h"

#include "app/exit_status.h"

namespace dunmarsh {

int openArchive(const std::string& path, bool forUpdate, bool wholeCheck, PackFile* archive,
                ArchiveTable* table, Console& out) {
  const bool open =
      forUpdate ? archive->openForUpdate(path.c_str()) : archive->openForRead(path.c_str());
  if (!open) {
    out.line("File: " + path + " Can't be open!");
    return kExitCannotOpen;
  }
  std::string message;
  int status = table->read(*archive, path, &message);
  if (status == kExitDone && wholeCheck) status = table->checkPieces(path, &message);
  if (status != kExitDone) {
    out.line(message + ".");
    archive->close();
  }
  return status;
}

}  // namespace dunmarsh
