/*
 * Assembles a whole archive in memory as one string. The builder's setters only record what is
 * asked for; build() then lays it out in one pass over the pieces, growing the data area and the
 * table side by side. The header goes in front last, since its size and count are known only after
 * that pass. Planned values are written as given, even when they contradict the bytes.
 */
#include "tools/archive_writer.h"

#include <utility>

namespace dunmarsh {
namespace {

constexpr size_t kNameWidth = 21;
constexpr size_t kExtensionWidth = 3;

// Returns exactly width bytes whatever the length of text, which keeps the later fields of a
// record in place: "hello" in a width of 21 gets 16 NULs.
std::string field(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, '\0');
  return out;
}

}  // namespace

std::string le32(uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}

// Needs at + 4 <= bytes.size(). The cast to uint8_t keeps a byte of 0x80 or more from
// sign-extending over the bytes already gathered.
uint32_t readLe32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

std::string headerBytes(uint32_t word0, uint32_t word1, uint32_t dataSize, uint32_t entryCount) {
  return le32(word0) + le32(word1) + le32(dataSize) + le32(entryCount);
}

// The fields add up to 48 bytes: 21 + 3 + 3 * 4 + 1 + 11.
std::string entryRecordBytes(const EntryRecord& record) {
  std::string out = field(record.name, kNameWidth) + field(record.extension, kExtensionWidth) +
                    le32(record.offset) + le32(record.unpackedSize) + le32(record.storedSize);
  out += static_cast<char>(record.packedFlag);
  out.append(record.tail.begin(), record.tail.end());
  return out;
}

EntryPlan EntryPlan::at(std::string name, std::string extension, uint32_t offset,
                        uint32_t storedSize) {
  EntryPlan spec;
  spec.name = std::move(name);
  spec.extension = std::move(extension);
  spec.offset = offset;
  spec.storedSize = storedSize;
  return spec;
}

ArchiveBuilder& ArchiveBuilder::headerWords(uint32_t word0, uint32_t word1) {
  word0_ = word0;
  word1_ = word1;
  return *this;
}

ArchiveBuilder& ArchiveBuilder::dataSize(uint32_t value) {
  dataSize_ = value;
  return *this;
}

ArchiveBuilder& ArchiveBuilder::entryCount(uint32_t value) {
  entryCount_ = value;
  return *this;
}

ArchiveBuilder& ArchiveBuilder::lead(std::string bytes) {
  lead_ = std::move(bytes);
  return *this;
}

// Pieces keep the order of the calls, so raw data shifts the computed offset of every entry added
// after it.
ArchiveBuilder& ArchiveBuilder::data(std::string bytes) {
  Piece piece;
  piece.bytes = std::move(bytes);
  pieces_.push_back(std::move(piece));
  return *this;
}

ArchiveBuilder& ArchiveBuilder::entry(EntryPlan spec) {
  Piece piece;
  piece.isEntry = true;
  piece.spec = std::move(spec);
  pieces_.push_back(std::move(piece));
  return *this;
}

ArchiveBuilder& ArchiveBuilder::entry(std::string name, std::string extension, std::string bytes,
                                      std::string gap) {
  EntryPlan spec;
  spec.name = std::move(name);
  spec.extension = std::move(extension);
  spec.bytes = std::move(bytes);
  spec.gap = std::move(gap);
  return entry(std::move(spec));
}

ArchiveBuilder& ArchiveBuilder::trailer(uint8_t first, uint8_t second) {
  trailer_ = {{first, second}};
  return *this;
}

ArchiveBuilder& ArchiveBuilder::extra(std::string bytes) {
  extra_ = std::move(bytes);
  return *this;
}

std::string ArchiveBuilder::build() const {
  std::string area = lead_;
  std::string table;
  uint32_t count = 0;
  for (const Piece& piece : pieces_) {
    if (!piece.isEntry) {
      area += piece.bytes;
      continue;
    }
    const EntryPlan& spec = piece.spec;
    EntryRecord record;
    record.name = spec.name;
    record.extension = spec.extension;
    // Read before the entry's bytes are appended, and counted from the start of the data area, not
    // of the archive: after a 4-byte lead and an entry of 10 bytes with a gap of 2, the next
    // offset is 16.
    record.offset = spec.offset.value_or(static_cast<uint32_t>(area.size()));
    record.storedSize = spec.storedSize.value_or(static_cast<uint32_t>(spec.bytes.size()));
    // Must follow storedSize, whose override it also takes over.
    record.unpackedSize = spec.unpackedSize.value_or(record.storedSize);
    record.packedFlag = spec.packedFlag;
    record.tail = spec.tail;
    table += entryRecordBytes(record);
    area += spec.bytes;
    area += spec.gap;
    ++count;
  }
  table += static_cast<char>(trailer_[0]);
  table += static_cast<char>(trailer_[1]);
  // Overrides change only the header's words; the area and table are still written in full.
  return headerBytes(word0_, word1_, dataSize_.value_or(static_cast<uint32_t>(area.size())),
                     entryCount_.value_or(count)) +
         area + table + extra_;
}

std::vector<uint8_t> ArchiveBuilder::buildBytes() const {
  std::string bytes = build();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace dunmarsh
