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

bool TempFile::namesThisFile() {
  FileId held, named;
  return file_.identity(&held) && disk_.identityOf(name(), &named) && held == named;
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
