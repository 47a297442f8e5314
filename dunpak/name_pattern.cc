#include "dunpak/name_pattern.h"

#include "platform/code_page.h"
#include "platform/name_text.h"
#include "source_folder/name_folding.h"

namespace dunmarsh {
namespace {

using Characters = std::vector<std::string>;

Characters codePageCharacters(const std::string& text) {
  Characters characters;
  for (size_t at = 0; at < text.size();) {
    const size_t length = characterLength(text.data() + at, text.size() - at);
    characters.push_back(text.substr(at, length));
    at += length;
  }
  return characters;
}

// `text` is well-formed UTF-8: each character is its lead byte and the
// continuation bytes after it.
Characters utf8Characters(const std::string& text) {
  Characters characters;
  for (const char c : text) {
    if (characters.empty() || (static_cast<unsigned char>(c) & 0xc0) != 0x80) {
      characters.emplace_back(1, c);
    } else {
      characters.back() += c;
    }
  }
  return characters;
}

// A bracket expression starting at pattern[at] ("["): whether it takes
// `c`, and where it ends (the index after "]"); false when it has no "]".
bool bracket(const Characters& pattern, size_t at, const std::string& c, bool* takes, size_t* end) {
  size_t i = at + 1;
  const bool negated = i < pattern.size() && (pattern[i] == "!" || pattern[i] == "^");
  if (negated) ++i;
  bool found = false;
  for (bool first = true; i < pattern.size(); first = false) {
    if (pattern[i] == "]" && !first) {
      *takes = found != negated;
      *end = i + 1;
      return true;
    }
    if (i + 2 < pattern.size() && pattern[i + 1] == "-" && pattern[i + 2] != "]" &&
        pattern[i].size() == 1 && pattern[i + 2].size() == 1 && c.size() == 1) {
      found = found || (c[0] >= pattern[i][0] && c[0] <= pattern[i + 2][0]);
      i += 3;
    } else {
      found = found || pattern[i] == c;
      ++i;
    }
  }
  return false;
}

// Does the character at name[n] match the pattern's element at pattern[p]?
// *next is where the pattern goes on.
bool matchOne(const Characters& pattern, size_t p, const std::string& c, size_t* next) {
  if (pattern[p] == "?") return *next = p + 1, true;
  bool takes = false;
  if (pattern[p] == "[" && bracket(pattern, p, c, &takes, next)) return takes;
  *next = p + 1;
  return pattern[p] == c;
}

// The usual walk: on a mismatch, the last "*" takes one more character.
bool matchCharacters(const Characters& pattern, const Characters& name) {
  size_t p = 0, n = 0;
  size_t starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    size_t next = 0;
    if (p < pattern.size() && pattern[p] == "*") {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && matchOne(pattern, p, name[n], &next)) {
      p = next;
      ++n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == "*") ++p;
  return p == pattern.size();
}

}  // namespace

NamePattern::NamePattern(const std::string& pattern)
    : characters_(codePageCharacters(foldAsciiCase(pattern))) {
  if (hasHighByte(pattern) && isUtf8(pattern))
    utf8Characters_ = utf8Characters(foldUtf8Case(pattern));
}

bool NamePattern::matches(const std::string& fileName) const {
  if (matchCharacters(characters_, codePageCharacters(foldAsciiCase(fileName)))) return true;
  std::string spelling;
  return !utf8Characters_.empty() && hasHighByte(fileName) && utf8SpellingOf(fileName, &spelling) &&
         matchCharacters(utf8Characters_, utf8Characters(foldUtf8Case(spelling)));
}

}  // namespace dunmarsh
