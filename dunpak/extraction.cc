#include "dunpak/extraction.h"

#include <algorithm>
#include <map>
#include <memory>

#include "archive/replacement_path.h"
#include "archive/windows_names.h"
#include "dunpak/listing.h"
#include "fileio/block.h"
#include "fileio/temp_file.h"

namespace dunmarsh {

const char kPackedSuffix[] = ".packed";
const char kPartSuffix[] = ".dunpak-part";

namespace {

// Why no file can stand for the entry named `fileName`: a file of that
// name is read as UTF-8, and stands for another entry's name (the entry in
// `fileNames`, each entry's file name, that has it) or for none.
std::string whyReadAsAnother(const std::map<std::string, uint32_t>& fileNames,
                             const std::string& fileName) {
  const auto other = fileNames.find(fileName);
  const std::string standsFor = other == fileNames.end()
                                    ? std::string("a name no entry has")
                                    : "the name of entry " + std::to_string(other->second);
  return "under this locale a file of its name is read as UTF-8 and stands for " + standsFor +
         "; no file can replace it in a rebuild";
}

}  // namespace

std::vector<EntryNameCheck> checkEntryNames(const ArchiveLayout& layout,
                                            const NameReading& reading) {
  std::vector<EntryNameCheck> names(layout.entryCount());
  // The file name each entry is reached by, where it has one.
  std::map<std::string, uint32_t> fileNames;
  for (uint32_t i = 0; i < layout.entryCount(); ++i) {
    const std::string fileName = reading.fileNameFor(layout.entry(i).fileName());
    if (!fileName.empty()) fileNames.emplace(fileName, i);
  }
  std::map<std::string, uint32_t> first;
  for (uint32_t i = 0; i < layout.entryCount(); ++i) {
    EntryNameCheck& name = names[i];
    const std::string fileName = layout.entry(i).fileName();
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
    if (reading.fileNameFor(fileName).empty()) {
      name.problem = NameProblem::kReadAsAnother;
      name.why = whyReadAsAnother(fileNames, fileName);
      continue;
    }
    auto found = first.emplace(fileName, i);
    if (!found.second) {
      name.problem = NameProblem::kDuplicate;
      name.firstIndex = found.first->second;
    }
  }
  return names;
}

namespace {

// Copies the stored bytes to `write`, block by block.
PackResult copyStoredBytes(PackFile& archive, uint32_t offset, uint32_t length,
                           const BlockSink& write) {
  if (length == 0) return PackResult::kDone;
  Block block = allocateBlock(std::min(length, kCopyBlock));
  if (!block) return PackResult::kNoMemory;
  for (uint32_t done = 0; done < length;) {
    const uint32_t count = std::min(length - done, kCopyBlock);
    uint8_t* bytes = block.get();
    if (archive.readAt(&bytes, int64_t{kDataBase} + offset + done, count) != IoResult::kDone)
      return PackResult::kUnreadable;
    if (!write(bytes, count)) return PackResult::kWriteFailed;
    done += count;
  }
  return PackResult::kDone;
}

// A part file is made private to its owner, as pack.tmp is (TempFile);
// the file it becomes takes the bits any tool gives a new file. Best
// effort: some file systems keep no permission bits.
void giveUsualBits(PackFile& part, Disk& disk) {
  uint32_t bits = 0;
  FileAttributes attributes;
  if (!disk.usualFileBits(&bits) || !part.attributes(&attributes)) return;
  attributes.bits = bits;
  part.setAttributes(attributes);
}

// Gives the written part file the entry's name, while it is still held.
PackResult namePartFile(TempFile& part, const std::string& path, bool overwrite, Disk& disk) {
  // A directory is never removed; the rename then fails on it.
  if (overwrite) disk.removeFile(path.c_str());
  if (disk.renameNoReplace(part.name(), path.c_str())) {
    part.keep();
    return PackResult::kDone;
  }
  FileId taken;
  return disk.identityOf(path.c_str(), &taken) ? PackResult::kExists : PackResult::kWriteFailed;
}

// Why the part file could not be made: in a few words where the result
// tells, else in the system's own (`systemText`, empty where it gave none).
std::string whyNotCreated(DiskResult result, const std::string& systemText) {
  switch (result) {
    case DiskResult::kDenied:
      return "no permission to create a file there";
    case DiskResult::kReadOnly:
      return "the file system is read-only";
    case DiskResult::kBusy:
      return "another run or program holds its part file";
    case DiskResult::kNotRegular:
      return "something that is not a file stands at its part file's name";
    default:
      return systemText;
  }
}

}  // namespace

PackResult writeEntryFile(PackFile& archive, uint32_t offset, uint32_t length,
                          const std::string& path, bool overwrite, Disk& disk, FileId* id,
                          std::string* failure) {
  std::string ignored;
  if (!failure) failure = &ignored;
  failure->clear();
  // Whatever ends this early (a failure, memory running out, an interrupt)
  // removes the part file.
  TempFile part(disk, path + kPartSuffix, OnInterrupt::kRemoved);
  std::string systemText;
  const DiskResult created = part.create(&systemText);
  if (created != DiskResult::kDone) {
    *failure = whyNotCreated(created, systemText);
    return PackResult::kWriteFailed;
  }
  uint32_t at = 0;
  PackResult outcome =
      copyStoredBytes(archive, offset, length, [&](const uint8_t* bytes, uint32_t count) {
        if (part.file().writeAt(bytes, at, count) != IoResult::kDone) return false;
        at += count;
        return true;
      });
  if (outcome == PackResult::kDone && (!part.file().flush() || !part.file().identity(id)))
    outcome = PackResult::kWriteFailed;
  if (outcome == PackResult::kWriteFailed) *failure = part.file().failureText();
  if (outcome != PackResult::kDone) return outcome;
  giveUsualBits(part.file(), disk);
  return namePartFile(part, path, overwrite, disk);
}

std::optional<PackResult> writeEntryUnnamed(PackFile& archive, uint32_t offset, uint32_t length,
                                            const std::string& dir, const std::string& path,
                                            bool overwrite, Disk& disk, FileId* id,
                                            std::string* failure) {
  if (failure) failure->clear();
  std::unique_ptr<DiskFile> file = disk.createUnnamed(dir.c_str());
  if (!file) return std::nullopt;
  uint32_t at = 0;
  const PackResult outcome =
      copyStoredBytes(archive, offset, length, [&](const uint8_t* bytes, uint32_t count) {
        if (!file->writeAt(bytes, count, at)) return false;
        at += count;
        return true;
      });
  if (outcome == PackResult::kWriteFailed && failure) *failure = file->failureText();
  if (outcome != PackResult::kDone) return outcome;
  if (!file->identity(id)) return PackResult::kWriteFailed;
  // A directory is never removed; naming then fails on it.
  if (overwrite) disk.removeFile(path.c_str());
  if (file->nameUnnamed(path.c_str())) {
    file->close();  // named and whole: a failing close takes nothing back
    return PackResult::kDone;
  }
  // Anything at the name, a dangling link included, takes it.
  FileId taken;
  if (disk.nameIdentityOf(path.c_str(), &taken)) return PackResult::kExists;
  return std::nullopt;
}

}  // namespace dunmarsh
