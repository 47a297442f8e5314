#include "platform/name_text.h"

namespace dunmarsh {
namespace {

// Bytes of the UTF-8 sequence that begins with `lead`, 0 when none does,
// and the least code point a sequence of that length may encode.
size_t sequenceLength(unsigned char lead, unsigned long* least) {
  if (lead < 0x80) return *least = 0, 1;
  if (lead >= 0xc2 && lead <= 0xdf) return *least = 0x80, 2;
  if (lead >= 0xe0 && lead <= 0xef) return *least = 0x800, 3;
  if (lead >= 0xf0 && lead <= 0xf4) return *least = 0x10000, 4;
  return 0;
}

}  // namespace

bool isUtf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    unsigned long least = 0;
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const size_t length = sequenceLength(lead, &least);
    if (length == 0 || text.size() - at < length) return false;
    unsigned long point = length == 1 ? lead : lead & (0x7f >> length);
    for (size_t i = 1; i < length; ++i) {
      const unsigned char next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xc0) != 0x80) return false;
      point = (point << 6) | (next & 0x3f);
    }
    if (point < least || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return false;
    at += length;
  }
  return true;
}

}  // namespace dunmarsh
