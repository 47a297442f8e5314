#include "platform/code_page.h"

namespace dunmarsh {

size_t characterLength(const char* text, size_t length) {
  if (length < 2) return 1;
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  const unsigned char trail = static_cast<unsigned char>(text[1]);
  const bool isLead = lead >= 0x81 && lead <= 0xFE;
  const bool isTrail = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE);
  return isLead && isTrail ? 2 : 1;
}

}  // namespace dunmarsh
