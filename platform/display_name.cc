#include "platform/display_name.h"

#include "platform/code_page.h"

namespace dunmarsh {
namespace {

enum class Controls { kEscaped, kKept };

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

void appendEscaped(unsigned char byte, std::string* out) {
  static const char kHexDigits[] = "0123456789abcdef";
  *out += "\\x";
  *out += kHexDigits[byte >> 4];
  *out += kHexDigits[byte & 15];
}

bool hasControl(const std::string& bytes) {
  for (const char c : bytes)
    if (isControl(static_cast<unsigned char>(c))) return true;
  return false;
}

// Read once: the locale does not change while the tool runs.
bool consoleIsUtf8() {
  static const bool utf8 = fileNamesAreUtf8();
  return utf8;
}

std::string controlsEscaped(const std::string& bytes) {
  if (!hasControl(bytes)) return bytes;
  std::string out;
  for (const char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (isControl(u)) {
      appendEscaped(u, &out);
    } else {
      out += c;
    }
  }
  return out;
}

// Bytes in the code page names are read in, character by character: a
// character that does not convert has its first byte escaped, and the next
// is looked at by itself (it may be a character of its own).
std::string codePageToUtf8(const std::string& bytes, Controls controls) {
  std::string whole;
  if ((controls == Controls::kKept || !hasControl(bytes)) && charactersOf(bytes, &whole))
    return whole;
  std::string out;
  for (size_t at = 0; at < bytes.size();) {
    const unsigned char u = static_cast<unsigned char>(bytes[at]);
    if (u < 0x80) {
      if (controls == Controls::kEscaped && isControl(u)) {
        appendEscaped(u, &out);
      } else {
        out += bytes[at];
      }
      ++at;
      continue;
    }
    const size_t length = characterLength(bytes.data() + at, bytes.size() - at);
    std::string character;
    if (charactersOf(bytes.substr(at, length), &character)) {
      out += character;
      at += length;
    } else {
      appendEscaped(u, &out);
      ++at;
    }
  }
  return out;
}

// Bytes of one UTF-8 character at text[0] (`left` bytes there), or 0 when
// none begins there: a stray or missing continuation byte, an overlong
// form, a surrogate, or a value past U+10FFFF.
size_t utf8CharacterLength(const unsigned char* text, size_t left) {
  const unsigned char lead = text[0];
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || text[1] < low || text[1] > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (text[i] < 0x80 || text[i] > 0xBF) return 0;
  return length;
}

std::string utf8Checked(const std::string& bytes, Controls controls) {
  std::string out;
  const unsigned char* text = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = utf8CharacterLength(text + at, bytes.size() - at);
    if (length == 0 || (controls == Controls::kEscaped && isControl(text[at]))) {
      appendEscaped(text[at], &out);
      ++at;
    } else {
      out.append(bytes, at, length);
      at += length;
    }
  }
  return out;
}

}  // namespace

std::string entryNameForConsole(const std::string& bytes) {
  return consoleIsUtf8() ? codePageToUtf8(bytes, Controls::kEscaped) : controlsEscaped(bytes);
}

std::string fileNameForConsole(const std::string& bytes) {
  return consoleIsUtf8() ? utf8Checked(bytes, Controls::kEscaped) : controlsEscaped(bytes);
}

std::string entryNameAsUtf8(const std::string& bytes) {
  return codePageToUtf8(bytes, Controls::kKept);
}

std::string fileNameAsUtf8(const std::string& bytes) {
  return consoleIsUtf8() ? utf8Checked(bytes, Controls::kKept)
                         : codePageToUtf8(bytes, Controls::kKept);
}

}  // namespace dunmarsh
