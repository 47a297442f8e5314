#include "pack/temp_file.h"

#include "platform/interrupts.h"

namespace dunmarsh {

const char kTempFileName[] = "pack.tmp";

DiskResult TempFile::create() {
  DiskResult why = DiskResult::kDone;
  if (!file_.openForCreate(name(), &why))
    return why == DiskResult::kDone ? DiskResult::kFailed : why;
  held_ = true;
  interruptRemoves(name());
  return DiskResult::kDone;
}

bool TempFile::namesThisFile(FileId* heldId) {
  FileId held, named;
  if (heldId == nullptr) heldId = &held;
  // Not followed: a symbolic link to the held file, put at the name by
  // another program, must not pass for the file, or the swap would put
  // the link in the archive's place.
  return file_.identity(heldId) && disk_.nameIdentityOf(name(), &named) && *heldId == named;
}

void TempFile::keep() {
  if (held_) interruptRemoves(nullptr);
  held_ = false;
  file_.close();
}

bool TempFile::discard() {
  if (!held_) return true;
  const bool removed = namesThisFile() && disk_.removeFile(name());
  keep();
  return removed;
}

}  // namespace dunmarsh
