// The pack archive's records. An archive is a 16-byte header, a data area
// holding the entries' stored bytes, and an entry table right after the data
// area: one 48-byte record per entry and a 2-byte trailer. All integers are
// 32-bit little-endian. Header and table are kept as the raw bytes read from
// the archive and changed field by field in place, so every byte the tool
// does not interpret passes through unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dunmarsh {

constexpr uint32_t kHeaderLength = 16;
constexpr uint32_t kDataBase = 16;  // file offset of the data area
constexpr uint32_t kEntryLength = 48;
constexpr uint32_t kTrailerLength = 2;

// Length of an entry table of `entryCount` records, trailer included. 64-bit,
// since a damaged header can ask for more than 32 bits hold.
inline uint64_t tableLength(uint32_t entryCount) {
  return uint64_t{entryCount} * kEntryLength + kTrailerLength;
}

uint32_t getLe32(const uint8_t* bytes);
void putLe32(uint8_t* bytes, uint32_t value);

// The 16-byte header: two words the tool does not interpret, the length of
// the data area and the number of entries.
struct PackHeader {
  uint8_t bytes[kHeaderLength] = {};

  uint32_t dataSize() const { return getLe32(bytes + 8); }
  void setDataSize(uint32_t value) { putLe32(bytes + 8, value); }
  uint32_t entryCount() const { return getLe32(bytes + 12); }
};

// One 48-byte record inside the table block, read and changed in place:
//   0  name, NUL-terminated within 21 bytes
//  21  extension, up to 3 bytes, NUL-terminated when shorter
//  24  offset of the stored bytes, relative to the data area
//  28  unpacked size
//  32  stored size: bytes the entry takes in the data area
//  36  packed flag
//  37  11 bytes the tool does not interpret
class PackEntry {
 public:
  explicit PackEntry(uint8_t* record) : bytes_(record) {}

  // The name up to its NUL; all 21 bytes when there is none.
  std::string name() const;
  // The extension: its first 3 bytes, fewer when a NUL comes earlier.
  std::string extension() const;
  // "name.ext", the bytes as stored: the file a rebuild looks up, when its
  // name is safe (archive/replacement_path.h).
  std::string fileName() const;
  // The same bytes as name() and extension(), read in place: a rebuild
  // forms every entry's name, and a string for each part would cost more
  // than the rest of the look-up.
  std::string_view nameView() const;
  std::string_view extensionView() const;

  uint32_t offset() const { return getLe32(bytes_ + 24); }
  void setOffset(uint32_t value) { putLe32(bytes_ + 24, value); }
  uint32_t unpackedSize() const { return getLe32(bytes_ + 28); }
  void setUnpackedSize(uint32_t value) { putLe32(bytes_ + 28, value); }
  uint32_t storedSize() const { return getLe32(bytes_ + 32); }
  void setStoredSize(uint32_t value) { putLe32(bytes_ + 32, value); }
  uint8_t packedFlag() const { return bytes_[36]; }
  void setPackedFlag(uint8_t value) { bytes_[36] = value; }

  // Marks the entry as holding a replacement file of `length` bytes, stored
  // as it is.
  void markReplaced(uint32_t length) {
    setUnpackedSize(length);
    setStoredSize(length);
    setPackedFlag(0);
  }

 private:
  uint8_t* bytes_;
};

}  // namespace dunmarsh
