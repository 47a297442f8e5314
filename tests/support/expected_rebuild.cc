#include "tests/support/expected_rebuild.h"

#include <cstdint>

#include "tools/archive_writer.h"

namespace dunmarsh {
namespace {

constexpr uint64_t kHeaderSize = 16;
constexpr uint64_t kRecordSize = 48;
constexpr size_t kNameWidth = 21;
constexpr size_t kExtensionWidth = 3;
constexpr uint64_t k2GiB = uint64_t{1} << 31;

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
      if (next >= 0x40 && next <= 0xfe && next != 0x7f) ++i;
    }
  }
  return false;
}

// A name that leaves the folder, or that is dots alone once its dot is put
// between name and extension ("" and ".." make "..."): Windows drops the
// dots that end a name, so it would open the folder itself.
bool neverLookedUp(const std::string& name, const std::string& extension) {
  const bool dotsAlone = (name + "." + extension).find_first_not_of('.') == std::string::npos;
  return leaves(name) || leaves(extension) || name == "." || name == ".." || dotsAlone;
}

void putLe32At(std::string& bytes, size_t at, uint32_t value) { bytes.replace(at, 4, le32(value)); }

// The bytes that travel with an entry: from the end of its stored bytes up
// to where the next entry of the TABLE starts (after the last entry, the end
// of the data area), as positions in the file, which never wrap here. The
// format's writers measured that stretch as a signed 32-bit difference;
// read on the file, that gives three cases:
// - the next piece starts ahead of the end by less than 2 GiB: the bytes in
//   between are the gap;
// - it starts at the end, behind it by at most 2 GiB (the entries overlap or
//   lie out of order), or ahead by 2 GiB or more: there is no gap;
// - it starts more than 2 GiB behind the end: the 32-bit difference comes
//   out positive again, a gap that begins past 2 GiB: the archive is damaged.
struct Gap {
  bool damaged = false;
  uint64_t length = 0;
};

Gap gapBetween(uint64_t storedEnd, uint64_t nextStart) {
  Gap gap;
  if (nextStart > storedEnd) {
    if (nextStart - storedEnd < k2GiB) gap.length = nextStart - storedEnd;
  } else if (storedEnd - nextStart > k2GiB) {
    gap.damaged = true;
  }
  return gap;
}

}  // namespace

std::optional<ExpectedRebuild> expectedRebuild(
    const std::string& archive, const std::map<std::string, std::string>& replacements) {
  if (archive.size() < kHeaderSize) return std::nullopt;
  std::string header = archive.substr(0, kHeaderSize);
  const uint32_t dataSize = readLe32(header, 8);
  const uint64_t count = readLe32(header, 12);
  const uint64_t tableAt = kHeaderSize + dataSize;
  const uint64_t tableSize = count * kRecordSize + 2;
  if (tableAt + tableSize > archive.size() || tableAt + tableSize >= k2GiB) return std::nullopt;
  std::string table = archive.substr(tableAt, tableSize);

  // Every piece read from the archive must lie inside the file and below
  // 2 GiB; an empty one may point anywhere.
  auto piece = [&](uint64_t at, uint64_t length, std::string* out) {
    out->clear();
    if (length == 0) return true;
    if (at + length > archive.size() || at + length >= k2GiB) return false;
    *out = archive.substr(at, length);
    return true;
  };
  // Where entry `i` starts in the file, from the table as it stood.
  auto entryStart = [&](uint64_t i) {
    return kHeaderSize + readLe32(archive, tableAt + i * kRecordSize + 24);
  };

  ExpectedRebuild result;
  std::string area;
  for (uint64_t i = 0; i < count; ++i) {
    const size_t at = i * kRecordSize;
    const std::string name = fieldText(table, at, kNameWidth);
    const std::string extension = fieldText(table, at + kNameWidth, kExtensionWidth);
    const uint64_t storedStart = entryStart(i);
    const uint64_t storedEnd = storedStart + readLe32(table, at + 32);
    const uint64_t nextStart = i + 1 < count ? entryStart(i + 1) : kHeaderSize + dataSize;

    // The stored bytes must lie inside the file whether or not a file
    // replaces them: the archive is judged before any look-up.
    std::string bytes;
    if (!piece(storedStart, storedEnd - storedStart, &bytes)) return std::nullopt;
    const Gap gap = gapBetween(storedEnd, nextStart);
    std::string gapBytes;
    if (gap.damaged || !piece(storedEnd, gap.length, &gapBytes)) return std::nullopt;

    const std::string key = name + "." + extension;
    auto found = neverLookedUp(name, extension) ? replacements.end() : replacements.find(key);
    const bool replaced = found != replacements.end() && !found->second.empty();
    if (replaced) {
      bytes = found->second;
      const uint32_t length = static_cast<uint32_t>(bytes.size());
      putLe32At(table, at + 28, length);
      putLe32At(table, at + 32, length);
      table[at + 36] = '\0';
      result.replaced.push_back(key);
    }
    result.entryReplaced.push_back(replaced);
    putLe32At(table, at + 24, static_cast<uint32_t>(area.size()));
    area += bytes;
    area += gapBytes;
  }
  putLe32At(header, 8, static_cast<uint32_t>(area.size()));
  result.archive = header + area + table;
  return result;
}

std::string withoutClosingLine(const std::string& errors) {
  std::string line = errors;
  if (line.size() < 2 || line.back() != '\n') return errors;
  line.pop_back();
  if (line.back() == '\r') line.pop_back();
  const size_t start = line.rfind('\n') == std::string::npos ? 0 : line.rfind('\n') + 1;
  const std::string last = line.substr(start);
  const std::string end = " bytes.";
  if (last.compare(0, 9, "Replaced ") != 0 || last.size() < end.size() ||
      last.compare(last.size() - end.size(), end.size(), end) != 0)
    return errors;
  return errors.substr(0, start);
}

}  // namespace dunmarsh
