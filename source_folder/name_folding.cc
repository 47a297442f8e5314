#include "source_folder/name_folding.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/code_page.h"
#include "source_folder/simple_upper.h"

namespace dunmarsh {
namespace {

// Put before the key of a name that is not read as characters: 0xFF is
// never a byte of UTF-8.
constexpr char kBytesKey = '\xFF';

// The character that begins at text[*at], moving *at past it; false where
// no valid UTF-8 character begins there.
bool decodeUtf8(const std::string& text, size_t* at, char32_t* c) {
  const unsigned char lead = static_cast<unsigned char>(text[*at]);
  size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;  // the smallest value that needs this many bytes
  if (lead < 0x80) {
    *c = lead;
    ++*at;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return false;
  }
  if (text.size() - *at < length) return false;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[*at + k]);
    if ((next & 0xC0) != 0x80) return false;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *c = value;
  *at += length;
  return true;
}

void appendUtf8(char32_t c, std::string* text) {
  if (c < 0x80) {
    *text += static_cast<char>(c);
  } else if (c < 0x800) {
    *text += static_cast<char>(0xC0 | (c >> 6));
    *text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *text += static_cast<char>(0xE0 | (c >> 12));
    *text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *text += static_cast<char>(0xF0 | (c >> 18));
    *text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool isAscii(const std::string& name) {
  for (const char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string upperAsciiName(const std::string& name) {
  std::string folded(name);
  for (char& c : folded) c = upperAscii(c);
  return folded;
}

// The key of a name read as bytes of the code page, not as characters.
std::string bytesKey(const std::string& name) { return kBytesKey + foldAsciiCase(name); }

}  // namespace

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

std::string foldAsciiCase(std::string folded) {
  for (size_t at = 0; at < folded.size();) {
    // A byte below 0x80 is a character of its own in every code page (no
    // lead byte is that low): only the others need the code page to say
    // how long their character is.
    if (static_cast<unsigned char>(folded[at]) >= 0x80) {
      at += characterLength(folded.data() + at, folded.size() - at);
      continue;
    }
    folded[at] = upperAscii(folded[at]);
    ++at;
  }
  return folded;
}

std::string foldCase(const std::string& name) {
  // Most names are ASCII, whose characters are their bytes.
  if (isAscii(name)) return upperAsciiName(name);
  std::string characters;
  if (!charactersOf(name, &characters)) return bytesKey(name);
  return foldUtf8Case(characters);
}

std::string foldUtf8Case(const std::string& spelling) {
  std::string folded;
  folded.reserve(spelling.size());
  for (size_t at = 0; at < spelling.size();) {
    char32_t c = 0;
    if (!decodeUtf8(spelling, &at, &c)) return bytesKey(spelling);
    appendUtf8(simpleUpperCase(c), &folded);
  }
  return folded;
}

bool hasHighByte(const std::string& name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string withoutTrailingDots(const std::string& name) {
  const size_t end = name.find_last_not_of(". ");
  return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

}  // namespace dunmarsh
