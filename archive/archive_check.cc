#include "archive/archive_check.h"

#include <algorithm>

#include "archive/gap.h"
#include "fileio/block.h"

namespace dunmarsh {
namespace {

class Checker {
 public:
  Checker(PackFile& archive, const char* packPath, ArchiveLayout& layout)
      : archive_(archive), packPath_(packPath), layout_(layout) {}

  ArchiveCheck run();

 private:
  ArchiveCheck unreadable() const {
    return {PackResult::kUnreadable, archiveName() + " can't be read"};
  }
  ArchiveCheck damaged(const std::string& what) const {
    return {PackResult::kDamaged, archiveName() + " is damaged: " + what};
  }
  std::string archiveName() const { return std::string("File: ") + packPath_; }
  // `partOfOne`: the reason fits an archive cut short as well.
  ArchiveCheck notPackArchive(const std::string& reason, bool partOfOne) const {
    ArchiveCheck check{PackResult::kDamaged, std::string(packPath_) + " is not a pack archive" +
                                                 (partOfOne ? ", or only part of one" : "") + " (" +
                                                 reason + "): check that you gave the right file"};
    check.notPackArchive = true;
    return check;
  }
  ArchiveCheck judgeHeader() const;
  ArchiveCheck judgeEntries() const;
  ArchiveCheck readTable();
  ArchiveCheck checkPiece(int64_t start, uint32_t length, uint32_t index, bool afterEntry) const;

  PackFile& archive_;
  const char* packPath_;
  ArchiveLayout& layout_;
};

std::string bytes(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// Whether the header can be a pack archive's, the header read. The game
// reads the table where the header puts it, so a file whose table cannot
// lie there is no archive it could load; one whose table merely runs past
// the end of the file is an archive cut short, and damaged. A file of no
// entries with bytes after its table (a file of zeros, or any whose bytes
// 8 to 15 are zero, as an ELF file's) could be loaded, but holds nothing
// to rebuild: its rebuilt form would keep 18 of its bytes.
ArchiveCheck Checker::judgeHeader() const {
  const uint64_t fileSize = layout_.fileSize;
  const uint64_t tableStart = uint64_t{kDataBase} + layout_.header.dataSize();
  const uint64_t length = tableLength(layout_.header.entryCount());
  // (A file of 2 GiB or more is called too large instead: checkArchive.)
  if (tableStart + length >= static_cast<uint64_t>(kPositionLimit))
    return notPackArchive("its header puts the entry table at 2 GiB or beyond", false);
  if (tableStart > fileSize)
    return notPackArchive("its header puts the entry table past the end of the file", true);
  if (length > fileSize) {
    return notPackArchive("its header gives " + std::to_string(layout_.header.entryCount()) +
                              " entries, a table longer than the whole file",
                          true);
  }
  if (layout_.header.entryCount() == 0 && tableStart + length < fileSize) {
    const uint64_t after = fileSize - tableStart - length;
    return notPackArchive("its header gives no entries, and " + bytes(after) +
                              (after == 1 ? " follows" : " follow") + " its entry table",
                          false);
  }
  return {};
}

// Whether the entries can be an archive's, the table read: one entry
// outside the file, or fewer than half, is damage; at least two and half of
// them outside is a file read as an archive (an executable's header gives a
// table of 65,535 entries, which fits in a large one).
ArchiveCheck Checker::judgeEntries() const {
  uint32_t outside = 0;
  for (uint32_t i = 0; i < layout_.entryCount(); ++i) {
    const PackEntry entry = layout_.entry(i);
    // An empty entry reads nothing, wherever its offset points: never
    // outside, as checkPiece has it.
    if (entry.storedSize() == 0) continue;
    if (uint64_t{kDataBase} + entry.offset() + entry.storedSize() > layout_.fileSize) ++outside;
  }
  if (outside < 2 || outside < layout_.entryCount() - outside) return {};
  return notPackArchive(std::to_string(outside) + " of the " +
                            std::to_string(layout_.entryCount()) +
                            " entries its header gives lie outside the file",
                        false);
}

ArchiveCheck Checker::readTable() {
  if (!archive_.size(&layout_.fileSize)) return unreadable();
  if (layout_.fileSize < kHeaderLength) {
    return notPackArchive("it is " + bytes(layout_.fileSize) + " long, shorter than a header",
                          true);
  }
  if (archive_.readHead(layout_.header.bytes, kHeaderLength) != IoResult::kDone)
    return unreadable();
  const ArchiveCheck header = judgeHeader();
  if (!header.sound()) return header;

  const int64_t tableStart = int64_t{kDataBase} + layout_.header.dataSize();
  const uint64_t length = tableLength(layout_.header.entryCount());
  if (tableStart + length > layout_.fileSize)
    return damaged("its entry table lies outside the file");
  layout_.tableLength = static_cast<uint32_t>(length);
  layout_.table = allocateBlock(layout_.tableLength);
  if (!layout_.table) {
    return {PackResult::kNoMemory, "Not enough memory for the entry table of " +
                                       std::to_string(layout_.tableLength) + " bytes"};
  }
  uint8_t* block = layout_.table.get();
  if (archive_.readAt(&block, tableStart, layout_.tableLength) != IoResult::kDone)
    return unreadable();
  return {};
}

ArchiveCheck Checker::checkPiece(int64_t start, uint32_t length, uint32_t index,
                                 bool afterEntry) const {
  if (length == 0) return {};
  if (start + length > static_cast<int64_t>(layout_.fileSize))
    return damaged(layout_.pieceLabel(index, afterEntry) + " lies outside the file");
  if (start + length >= kPositionLimit)
    return damaged(layout_.pieceLabel(index, afterEntry) + " reaches 2 GiB");
  return {};
}

ArchiveCheck Checker::run() {
  ArchiveCheck result = readTable();
  if (result.sound()) result = judgeEntries();
  if (!result.sound()) return result;
  for (uint32_t i = 0; i < layout_.entryCount(); ++i) {
    const PackEntry entry = layout_.entry(i);
    const int64_t storedStart = int64_t{kDataBase} + entry.offset();
    result = checkPiece(storedStart, entry.storedSize(), i, false);
    if (!result.sound()) return result;
    const int32_t gap = layout_.gap(i);
    if (gap > 0) {
      result = checkPiece(storedStart + entry.storedSize(), static_cast<uint32_t>(gap), i, true);
      if (!result.sound()) return result;
    }
  }
  return result;
}

}  // namespace

ArchiveCheck checkArchive(PackFile& archive, const char* packPath, ArchiveLayout* layout) {
  ArchiveCheck result = Checker(archive, packPath, *layout).run();
  // Only a file of 2 GiB or more can have a piece reach 2 GiB inside it:
  // that archive is too large for the format's offsets, not damaged.
  if (result.verdict == PackResult::kDamaged &&
      layout->fileSize >= static_cast<uint64_t>(kPositionLimit)) {
    result.problem = std::string("File: ") + packPath + " is 2 GiB or larger, too large to rebuild";
    result.notPackArchive = false;
  }
  return result;
}

ArchiveCheck checkBytesAfterTable(const ArchiveLayout& layout, const char* packPath) {
  const uint64_t after = layout.bytesAfterTable();
  if (after == 0) return {};
  // A file that is no archive at all often reads as one with a short table
  // (bytes 8 to 15 zero: no data, no entries) and everything after it.
  return {PackResult::kDamaged,
          std::string("File: ") + packPath + " has " + std::to_string(after) +
              (after == 1 ? " byte" : " bytes") +
              " after its entry table, which a rebuild does not keep (or it is no pack "
              "archive); -b keeps every byte in the backup " +
              packPath + ".bak"};
}

std::string bytesAfterTableNote(const ArchiveLayout& layout, const char* packPath) {
  const uint64_t after = layout.bytesAfterTable();
  if (after == 0) return std::string();
  return "Note: the " + std::to_string(after) + (after == 1 ? " byte" : " bytes") +
         " after the entry table of " + packPath + " are not in the rebuilt archive; the backup " +
         packPath + ".bak keeps them.";
}

}  // namespace dunmarsh
