#include "fileio/temp_file.h"

#include <optional>

#include "platform/interrupts.h"

namespace dunmarsh {

const char kTempFileName[] = "pack.tmp";

void TempFile::madeIt() {
  owned_ = true;
  identityKnown_ = false;
  if (onInterrupt_ == OnInterrupt::kRemoved) disk_.removeOnInterrupt(name());
}

DiskResult TempFile::create(std::string* systemText) {
  // From the moment the file stands until its name is registered, an
  // interrupt waits: it would otherwise leave the file behind.
  std::optional<InterruptHold> hold;
  if (onInterrupt_ == OnInterrupt::kRemoved) hold.emplace();
  DiskResult why = DiskResult::kDone;
  if (!file_.openForCreate(name(), &why, systemText))
    return why == DiskResult::kDone ? DiskResult::kFailed : why;
  madeIt();
  return DiskResult::kDone;
}

DiskResult TempFile::createCopyOf(const char* from) {
  DiskResult why = DiskResult::kFailed;
  if (!file_.createCopyOf(from, name(), &why))
    return why == DiskResult::kDone ? DiskResult::kFailed : why;
  madeIt();
  return DiskResult::kDone;
}

bool TempFile::linkTo(const char* existing) {
  if (!disk_.linkFile(existing, name())) return false;
  madeIt();
  // If this check fails, the link is not known to be this object's, and
  // discarding leaves it where it is.
  identityKnown_ = disk_.nameIdentityOf(name(), &identity_);
  return true;
}

bool TempFile::identity(FileId* id) {
  if (!identityKnown_ && file_.isOpen()) identityKnown_ = file_.identity(&identity_);
  if (identityKnown_) *id = identity_;
  return identityKnown_;
}

bool TempFile::namesThisFile(FileId* id) {
  FileId made, named;
  if (id == nullptr) id = &made;
  // Not followed: a symbolic link to the file, put at the name by another
  // program, must not pass for the file, or the swap would put the link in
  // the archive's place.
  return identity(id) && disk_.nameIdentityOf(name(), &named) && *id == named;
}

void TempFile::keep() {
  if (owned_ && onInterrupt_ == OnInterrupt::kRemoved) disk_.removeOnInterrupt(nullptr);
  owned_ = false;
  file_.close();
}

bool TempFile::discard() {
  if (!owned_) return true;
  const bool removed = namesThisFile() && disk_.removeFile(name());
  keep();
  return removed;
}

}  // namespace dunmarsh
