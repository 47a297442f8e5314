// What every Disk shares, no unnamed files or permission bits where the
// system has none, and files that share no blocks.
#include "platform/disk.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace dunmarsh {

DiskResult DiskDirectory::listEach(std::vector<FolderItem>* items, const ItemListed& listed) {
  const DiskResult result = list(items);
  if (result == DiskResult::kDone && listed)
    for (const FolderItem& item : *items) listed(item);
  return result;
}

bool copyAll(DiskFile& from, DiskFile& to) {
  std::vector<uint8_t> block(kCopyBlock);
  uint64_t offset = 0;
  const BlockSink write = [&to, &offset](const uint8_t* bytes, uint32_t length) {
    if (!to.writeAt(bytes, length, offset)) return false;
    offset += length;
    return true;
  };
  for (;;) {
    size_t got = 0;
    if (!from.readAt(block.data(), block.size(), offset, &got)) return false;
    if (got == 0) return to.sync();
    if (!write(block.data(), static_cast<uint32_t>(got))) return false;
  }
}

const char kNoCloneVariable[] = "DUNMARSH_NO_CLONE";

bool cloningTurnedOff() {
  const char* value = std::getenv(kNoCloneVariable);
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// A file that can't be resized or share blocks.
bool DiskFile::setSize(uint64_t) { return false; }

uint32_t DiskFile::shareableBlockSize() { return 0; }

bool DiskFile::cloneFrom(DiskFile&, uint64_t, uint64_t, uint64_t) { return false; }

// A disk without unnamed files: every file is written under a name.
std::unique_ptr<DiskFile> Disk::createUnnamed(const char*) { return nullptr; }

// Only a file made without a name can be given one.
bool DiskFile::nameUnnamed(const char*) { return false; }

std::string DiskFile::failureText() const { return std::string(); }

// A disk whose files have no permission bits.
bool Disk::usualFileBits(uint32_t*) { return false; }

}  // namespace dunmarsh
