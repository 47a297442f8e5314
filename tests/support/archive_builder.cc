/*
 * Lays out archives in memory for tests and predicts the bytes that a rebuild of one must give. An
 * archive is a 16-byte header, a data area, a table of 48-byte records closed by two bytes, and
 * any extra bytes, with numbers little-endian. The builder's setters only collect pieces and
 * overrides; build() then walks the pieces in the order they were added, growing data area and
 * table together. expectedRebuild() takes the same layout apart, swaps in the replacements and
 * packs the entries anew, or gives nullopt for a damaged archive.
 */
#include "tests/support/archive_builder.h"

#include <utility>

namespace dunmarsh {
namespace {

constexpr size_t kHeaderSize = 16;
// 21 name + 3 extension + three 4-byte numbers + 1 flag make 37 bytes, so the tail must bring 11.
// The numbers sit at 24 (offset), 28 (unpacked size) and 32 (stored size), the flag at 36.
constexpr size_t kRecordSize = 48;
constexpr size_t kNameWidth = 21;
constexpr size_t kExtensionWidth = 3;

// Longer text is cut and shorter text padded with NULs; text that fills the width has no NUL at
// all.
std::string field(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, '\0');
  return out;
}

// Text of a NUL-padded field: up to its first NUL, or all of it.
std::string fieldText(const std::string& bytes, size_t at, size_t width) {
  std::string out = bytes.substr(at, width);
  size_t nul = out.find('\0');
  return nul == std::string::npos ? out : out.substr(0, nul);
}

// Read as GBK: a "\\" that is the second byte of a two-byte character (lead
// 0x81..0xFE, second byte 0x40..0xFE but not 0x7F) does not leave.
bool leaves(const std::string& part) {
  for (size_t i = 0; i < part.size(); ++i) {
    const auto byte = static_cast<uint8_t>(part[i]);
    if (byte == '/' || byte == ':' || byte == '\\') return true;
    if (byte >= 0x81 && byte <= 0xfe && i + 1 < part.size()) {
      const auto next = static_cast<uint8_t>(part[i + 1]);
      // The skip can only pass over a "\\", since "/" and ":" lie below 0x40 and are still seen
      // after a lead byte.
      if (next >= 0x40 && next <= 0xfe && next != 0x7f) ++i;
    }
  }
  return false;
}

bool neverLookedUp(const std::string& name, const std::string& extension) {
  return leaves(name) || leaves(extension) || name == "." || name == "..";
}

void putLe32At(std::string& bytes, size_t at, uint32_t value) { bytes.replace(at, 4, le32(value)); }

}  // namespace

std::string le32(uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}

uint32_t readLe32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // The cast keeps a byte of 0x80 or more from being sign-extended over the higher bytes.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

std::string headerBytes(uint32_t word0, uint32_t word1, uint32_t dataSize, uint32_t entryCount) {
  return le32(word0) + le32(word1) + le32(dataSize) + le32(entryCount);
}

std::string entryRecordBytes(const EntryRecord& record) {
  std::string out = field(record.name, kNameWidth) + field(record.extension, kExtensionWidth) +
                    le32(record.offset) + le32(record.unpackedSize) + le32(record.storedSize);
  out += static_cast<char>(record.packedFlag);
  out.append(record.tail.begin(), record.tail.end());
  return out;
}

// Leaves the entry's bytes empty, so build() adds a record but no data: the entry points at a
// range that other pieces fill, which is how overlaps are made.
EntrySpec EntrySpec::at(std::string name, std::string extension, uint32_t offset,
                        uint32_t storedSize) {
  EntrySpec spec;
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

// Changes only the header's number, not the data area, so a header can contradict what follows it.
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

ArchiveBuilder& ArchiveBuilder::data(std::string bytes) {
  Piece piece;
  piece.bytes = std::move(bytes);
  pieces_.push_back(std::move(piece));
  return *this;
}

ArchiveBuilder& ArchiveBuilder::entry(EntrySpec spec) {
  Piece piece;
  piece.isEntry = true;
  piece.spec = std::move(spec);
  pieces_.push_back(std::move(piece));
  return *this;
}

ArchiveBuilder& ArchiveBuilder::entry(std::string name, std::string extension, std::string bytes,
                                      std::string gap) {
  EntrySpec spec;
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
    const EntrySpec& spec = piece.spec;
    EntryRecord record;
    record.name = spec.name;
    record.extension = spec.extension;
    // Offsets count from the end of the header, so after 10 lead bytes the first entry gets 10 by
    // default.
    record.offset = spec.offset.value_or(static_cast<uint32_t>(area.size()));
    record.storedSize = spec.storedSize.value_or(static_cast<uint32_t>(spec.bytes.size()));
    // Follows the stored size even when that was overridden, so an entry is unpacked unless told
    // otherwise.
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
  return headerBytes(word0_, word1_, dataSize_.value_or(static_cast<uint32_t>(area.size())),
                     entryCount_.value_or(count)) +
         area + table + extra_;
}

std::vector<uint8_t> ArchiveBuilder::buildBytes() const {
  std::string bytes = build();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::optional<ExpectedRebuild> expectedRebuild(
    const std::string& archive, const std::map<std::string, std::string>& replacements) {
  if (archive.size() < kHeaderSize) return std::nullopt;
  std::string header = archive.substr(0, kHeaderSize);
  const uint32_t dataSize = readLe32(header, 8);
  // Held in 64 bits so that the table size below cannot wrap, however large the header's count is.
  const uint64_t count = readLe32(header, 12);
  const uint64_t tableAt = kHeaderSize + uint64_t{dataSize};
  const uint64_t tableSize = count * kRecordSize + 2;
  if (tableAt + tableSize > archive.size()) return std::nullopt;
  std::string table = archive.substr(tableAt, tableSize);

  // Every piece read from the archive must lie inside the file.
  auto piece = [&](uint64_t at, uint64_t length, std::string* out) {
    if (at + length > archive.size()) return false;
    *out = archive.substr(at, length);
    return true;
  };

  ExpectedRebuild result;
  std::string area;
  for (uint64_t i = 0; i < count; ++i) {
    const size_t at = i * kRecordSize;
    const std::string name = fieldText(table, at, kNameWidth);
    const std::string extension = fieldText(table, at + kNameWidth, kExtensionWidth);
    const uint32_t offset = readLe32(table, at + 24);
    const uint32_t stored = readLe32(table, at + 32);
    // The gap runs to the next entry's start as it stood in the archive (the
    // end of the data area for the last one), as a signed 32-bit length.
    const uint32_t next =
        i + 1 < count ? readLe32(archive, tableAt + at + kRecordSize + 24) : dataSize;
    // Offset 100 with 50 stored and the next entry at 160 gives a gap of 10; with the next at 120
    // it gives -30, an overlap, and no gap is copied.
    const int32_t gap = static_cast<int32_t>(next - (offset + stored));

    std::string bytes;
    // Stored bytes outside the file make the archive damaged, whether or
    // not a file replaces them: the archive is judged before any look-up.
    if (stored > 0 && !piece(kHeaderSize + uint64_t{offset}, stored, &bytes)) return std::nullopt;
    const std::string key = name + "." + extension;
    auto found = neverLookedUp(name, extension) ? replacements.end() : replacements.find(key);
    // An empty replacement counts as none, and the entry keeps its old bytes.
    if (found != replacements.end() && !found->second.empty()) {
      bytes = found->second;
      const uint32_t length = static_cast<uint32_t>(bytes.size());
      // The replacement goes in unpacked: both sizes become its length and the flag is cleared,
      // while the name and tail stay.
      putLe32At(table, at + 28, length);
      putLe32At(table, at + 32, length);
      table[at + 36] = '\0';
      result.replaced.push_back(key);
      result.entryReplaced.push_back(true);
    } else if (piece(kHeaderSize + uint64_t{offset}, stored, &bytes)) {
      result.entryReplaced.push_back(false);
    } else {
      return std::nullopt;
    }
    // Must be set before the bytes are appended, while the area's size is still the entry's start.
    // The first entry gets 0, which drops any lead bytes.
    putLe32At(table, at + 24, static_cast<uint32_t>(area.size()));
    area += bytes;
    if (gap > 0) {
      std::string gapBytes;
      // Found from the old offset and stored size, not the replacement's length, because the gap
      // is read from the old archive.
      if (!piece(kHeaderSize + uint64_t{offset} + stored, static_cast<uint32_t>(gap), &gapBytes))
        return std::nullopt;
      area += gapBytes;
    }
  }
  putLe32At(header, 8, static_cast<uint32_t>(area.size()));
  // The table keeps its two closing bytes, but whatever followed it in the archive is dropped.
  result.archive = header + area + table;
  return result;
}

}  // namespace dunmarsh
