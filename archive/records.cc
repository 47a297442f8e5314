/*
 * Turns raw record bytes into integers and text, whatever the machine's byte order; the string
 * getters copy what the view getters find in place.
 */
#include "archive/records.h"

#include <cstring>

namespace dunmarsh {
namespace {

constexpr size_t kNameField = 21;
constexpr size_t kExtensionField = 3;

// The view points into the record, so it lives no longer than the table block. A field without a
// NUL gives its full width, never reading into the next field.
std::string_view fieldText(const uint8_t* field, size_t width) {
  const void* nul = std::memchr(field, 0, width);
  size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : width;
  return std::string_view(reinterpret_cast<const char*>(field), length);
}

}  // namespace

// Widening before the shift keeps a top byte of 0x80 or more out of int's sign bit.
uint32_t getLe32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

void putLe32(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
  bytes[2] = static_cast<uint8_t>(value >> 16);
  bytes[3] = static_cast<uint8_t>(value >> 24);
}

std::string PackEntry::name() const { return std::string(nameView()); }

std::string PackEntry::extension() const { return std::string(extensionView()); }

std::string PackEntry::fileName() const { return name() + '.' + extension(); }

std::string_view PackEntry::nameView() const { return fieldText(bytes_, kNameField); }

std::string_view PackEntry::extensionView() const {
  return fieldText(bytes_ + kNameField, kExtensionField);
}

}  // namespace dunmarsh
