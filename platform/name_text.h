// Whether bytes are UTF-8 text: names read as UTF-8 under a UTF-8 locale
// (source_folder/name_reading.h), patterns typed in UTF-8, text written to
// dunpak's JSON.
#pragma once

#include <string>

namespace dunmarsh {

// True when `text` is well-formed UTF-8 (no overlong form, no surrogate,
// nothing above U+10FFFF).
bool isUtf8(const std::string& text);

}  // namespace dunmarsh
