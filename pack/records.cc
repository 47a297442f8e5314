/*
 * Reads an entry's name and extension and joins them into a replacement's file name, and moves
 * 32-bit numbers in and out of little-endian bytes. The 3 extension bytes directly follow the 21
 * name bytes. replacementName refuses unsuitable parts by returning an empty string, which
 * replacementPath passes on instead of a path.
 */
#include "pack/records.h"

#include <cstring>

namespace dunmarsh {
namespace {

constexpr size_t kNameField = 21;
constexpr size_t kExtensionField = 3;

// Text that fills its field has no zero after it, so the width bounds the search: 21 name bytes
// without a zero give 21 and never run on into the extension.
size_t fieldLength(const uint8_t* field, size_t width) {
  const void* nul = std::memchr(field, 0, width);
  return nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : width;
}

std::string fieldText(const uint8_t* field, size_t width) {
  return std::string(reinterpret_cast<const char*>(field), fieldLength(field, width));
}

// A separator or a drive colon. Every entry is asked this of every byte of
// its name, so it is a plain loop rather than a search for a set.
bool leavesDirectory(const uint8_t* part, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (part[i] == '/' || part[i] == '\\' || part[i] == ':') return true;
  }
  return false;
}

}  // namespace

uint32_t getLe32(const uint8_t* bytes) {
  // Widened before the shift: in a plain int, a top byte of 0x80 or more would reach the sign bit.
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

void putLe32(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
  bytes[2] = static_cast<uint8_t>(value >> 16);
  bytes[3] = static_cast<uint8_t>(value >> 24);
}

std::string PackEntry::name() const { return fieldText(bytes_, kNameField); }

std::string PackEntry::extension() const { return fieldText(bytes_ + kNameField, kExtensionField); }

std::string replacementName(const PackEntry& entry) {
  const uint8_t* name = entry.bytes();
  const uint8_t* extension = name + kNameField;
  const size_t nameLength = fieldLength(name, kNameField);
  const size_t extensionLength = fieldLength(extension, kExtensionField);
  // At length 1 both tests read the same byte; length 0 fails before the index could wrap.
  const bool dots = (nameLength == 1 || nameLength == 2) && name[0] == '.' &&
                    name[nameLength - 1] == '.';  // "." or ".."
  if (dots || leavesDirectory(name, nameLength) || leavesDirectory(extension, extensionLength))
    return std::string();
  std::string result;
  result.reserve(nameLength + 1 + extensionLength);
  result.append(reinterpret_cast<const char*>(name), nameLength);
  // Added even without an extension: "hero" gives "hero."
  result += '.';
  result.append(reinterpret_cast<const char*>(extension), extensionLength);
  return result;
}

std::string replacementPath(const char* sourceDir, const PackEntry& entry) {
  const std::string name = replacementName(entry);
  if (name.empty()) return name;
  std::string path(sourceDir);
  path += kPathSeparator;
  path += name;
  return path;
}

}  // namespace dunmarsh
