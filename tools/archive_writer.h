// Writes pack archives byte by byte: make_archive's generated archives and
// the archives the tests write. It is a writing of the format of its own and
// uses none of the tool's archive/ code, so that a test whose archive comes
// from here still catches a fault in the tool's reading of it; and it uses
// nothing of tests/, so that the shipped generator does not depend on them.
//
// Layout written: a 16-byte header (two free words, dataSize, entryCount),
// the data area, then one 48-byte record per entry and a 2-byte trailer.
// All integers are 32-bit little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dunmarsh {

// Little-endian 32-bit word as 4 bytes.
std::string le32(uint32_t value);
uint32_t readLe32(const std::string& bytes, size_t at);

// The 16-byte header.
std::string headerBytes(uint32_t word0, uint32_t word1, uint32_t dataSize, uint32_t entryCount);

// One table record as it is stored. Name and extension are written into
// their 21- and 3-byte fields and padded with NULs; longer text is cut to
// the field (a 21-byte name then has no NUL, a 3-byte extension never has
// one).
struct EntryRecord {
  std::string name;
  std::string extension;
  uint32_t offset = 0;
  uint32_t unpackedSize = 0;
  uint32_t storedSize = 0;
  uint8_t packedFlag = 0;
  std::array<uint8_t, 11> tail{};
};
std::string entryRecordBytes(const EntryRecord& record);

// One entry as a test plans it. Its stored bytes and then its gap bytes
// are appended to the data area; every field left unset is computed from
// where those bytes land and how many there are.
struct EntryPlan {
  std::string name;
  std::string extension;
  std::string bytes;                     // stored bytes, appended to the data area
  std::string gap;                       // bytes appended right after them
  std::optional<uint32_t> offset;        // default: where `bytes` land
  std::optional<uint32_t> storedSize;    // default: bytes.size()
  std::optional<uint32_t> unpackedSize;  // default: the stored size
  uint8_t packedFlag = 0;
  std::array<uint8_t, 11> tail{};

  // Convenience for odd archives: an entry that adds nothing to the data
  // area and points at bytes already there (overlapping, out of order, past
  // the end).
  static EntryPlan at(std::string name, std::string extension, uint32_t offset,
                      uint32_t storedSize);
};

class ArchiveBuilder {
 public:
  ArchiveBuilder& headerWords(uint32_t word0, uint32_t word1);
  // Overrides of the computed header fields.
  ArchiveBuilder& dataSize(uint32_t value);
  ArchiveBuilder& entryCount(uint32_t value);
  // Bytes at the start of the data area, before the first entry.
  ArchiveBuilder& lead(std::string bytes);
  // Raw bytes appended to the data area at the current position.
  ArchiveBuilder& data(std::string bytes);
  ArchiveBuilder& entry(EntryPlan spec);
  // Shorthand: an entry of `bytes` followed by `gap`.
  ArchiveBuilder& entry(std::string name, std::string extension, std::string bytes,
                        std::string gap = std::string());
  ArchiveBuilder& trailer(uint8_t first, uint8_t second);
  // Bytes after the table, which a reader must ignore.
  ArchiveBuilder& extra(std::string bytes);

  std::string build() const;
  std::vector<uint8_t> buildBytes() const;

 private:
  struct Piece {
    bool isEntry = false;
    EntryPlan spec;     // when isEntry
    std::string bytes;  // when not
  };
  uint32_t word0_ = 0x4b434150;  // "PACK"
  uint32_t word1_ = 1;
  std::optional<uint32_t> dataSize_;
  std::optional<uint32_t> entryCount_;
  std::string lead_;
  std::vector<Piece> pieces_;
  std::array<uint8_t, 2> trailer_{{0xee, 0xff}};
  std::string extra_;
};

}  // namespace dunmarsh
