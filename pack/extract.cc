/*
 * Decides which entry names can become files and copies an entry's bytes out of an archive into
 * one. The two functions do not call each other. Bytes go block by block into a part file beside
 * the target, which takes the final name only once it is completely written and closed.
 */
#include "pack/extract.h"

#include <algorithm>
#include <map>
#include <memory>

#include "fileio/block.h"
#include "pack/listing.h"
#include "pack/replacement_path.h"
#include "pack/windows_names.h"

namespace dunmarsh {

const char kPackedSuffix[] = ".packed";
const char kPartSuffix[] = ".dunpak-part";

namespace {

// Entries are copied through a block of at most this size.
constexpr uint32_t kCopyBlock = 1 << 20;

}  // namespace

std::vector<EntryName> checkEntryNames(const ArchiveLayout& layout) {
  std::vector<EntryName> names(layout.entryCount());
  std::map<std::string, uint32_t> first;
  for (uint32_t i = 0; i < layout.entryCount(); ++i) {
    EntryName& name = names[i];
    const std::string fileName = fileNameOf(layout.entry(i));
    // The directory does not matter for the rule; "." stands for any.
    if (replacementPath(".", layout.entry(i)).empty()) {
      name.problem = NameProblem::kUnsafe;
      continue;
    }
    name.why = whyWindowsCannotHold(fileName);
    if (!name.why.empty()) {
      name.problem = NameProblem::kWindowsCannot;
      continue;
    }
    // emplace keeps the index already stored, so if entries 0, 2 and 5 share a name, both 2 and 5
    // get firstIndex 0.
    auto found = first.emplace(fileName, i);
    if (!found.second) {
      name.problem = NameProblem::kDuplicate;
      name.firstIndex = found.first->second;
    }
  }
  return names;
}

PackResult writeEntryFile(PackFile& archive, uint32_t offset, uint32_t length,
                          const std::string& path, bool overwrite, Disk& disk, FileId* id) {
  const std::string part = path + kPartSuffix;
  if (overwrite) disk.removeFile(part.c_str());
  std::unique_ptr<DiskFile> file = disk.createNew(part.c_str());
  if (!file) return PackResult::kWriteFailed;

  PackResult outcome = PackResult::kDone;
  Block block;
  // A zero length needs no block and skips the loop, but still produces an empty file.
  if (length > 0) {
    block = allocateBlock(std::min(length, kCopyBlock));
    if (!block) outcome = PackResult::kWriteFailed;
  }
  for (uint32_t done = 0; outcome == PackResult::kDone && done < length;) {
    // A length of 2500000 is copied as 1048576, 1048576 and 402848 bytes.
    const uint32_t count = std::min(length - done, kCopyBlock);
    uint8_t* bytes = block.get();
    if (archive.readAt(&bytes, int64_t{kDataBase} + offset + done, count) != IoResult::kDone) {
      outcome = PackResult::kUnreadable;
    } else if (!file->writeAt(bytes, count, done)) {
      outcome = PackResult::kWriteFailed;
    }
    done += count;
  }
  if (outcome == PackResult::kDone && !file->identity(id)) outcome = PackResult::kWriteFailed;
  // close comes first in the condition so that it runs after a failure too, without hiding the
  // earlier outcome.
  if (!file->close() && outcome == PackResult::kDone) outcome = PackResult::kWriteFailed;

  if (outcome == PackResult::kDone) {
    // A directory is never removed; the rename then fails on it.
    if (overwrite) disk.removeFile(path.c_str());
    // The old file is removed only after the new one is complete, so a failed copy leaves it in
    // place.
    if (disk.renameNoReplace(part.c_str(), path.c_str())) return PackResult::kDone;
    FileId taken;
    // The failed rename gives no reason, so the path is looked up: something standing there means
    // kExists.
    outcome =
        disk.identityOf(path.c_str(), &taken) ? PackResult::kExists : PackResult::kWriteFailed;
  }
  // Failures after the part file's creation end here, so it gets removed.
  disk.removeFile(part.c_str());
  return outcome;
}

}  // namespace dunmarsh
