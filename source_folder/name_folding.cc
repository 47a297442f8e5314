#include "source_folder/name_folding.h"

#include "platform/code_page.h"

namespace dunmarsh {

std::string foldCase(const std::string& name) {
  std::string folded(name);
  for (size_t at = 0; at < folded.size();) {
    // A byte below 0x80 is a character of its own in every code page (no
    // lead byte is that low): only the others need the code page to say
    // how long their character is.
    const char c = folded[at];
    if (static_cast<unsigned char>(c) >= 0x80) {
      at += characterLength(folded.data() + at, folded.size() - at);
      continue;
    }
    if (c >= 'A' && c <= 'Z') folded[at] = static_cast<char>(c + ('a' - 'A'));
    ++at;
  }
  return folded;
}

std::string foldUtf8Case(const std::string& spelling) {
  std::string folded(spelling);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  return folded;
}

}  // namespace dunmarsh
