// The entries `dunpak extract` is asked for: shell-style patterns matched
// against an entry's "name.ext" as a rebuild matches file names. ASCII
// letters match either case; the pattern and the name are taken character
// by character in the code page names are read in, so the second byte of a
// double-byte character is never a letter and never a wildcard. Where a
// name has a UTF-8 spelling (not on Windows), a pattern typed in UTF-8
// matches that spelling too.
//
//   *      any run of characters, none included
//   ?      exactly one character
//   [abc]  one of the characters listed; [a-z] a range of single bytes;
//          [!abc] or [^abc] one character not listed. A "[" with no "]"
//          after it stands for itself.
//
// A pattern with none of these is a plain NAME.EXT.
#pragma once

#include <string>
#include <vector>

namespace dunmarsh {

class NamePattern {
 public:
  explicit NamePattern(const std::string& pattern);

  // True when `fileName` ("name.ext", its bytes as stored) matches.
  bool matches(const std::string& fileName) const;

 private:
  std::vector<std::string> characters_;      // folded, by the code page
  std::vector<std::string> utf8Characters_;  // folded as UTF-8; empty when not UTF-8
};

}  // namespace dunmarsh
