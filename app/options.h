// The command line: archive path, directory, then options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"

namespace dunmarsh {

struct Options {
  std::vector<std::string> arguments;  // every argument after the program's name
  const char* packPath = nullptr;      // argv[1], also when it is the only argument; the
                                       // rebuilt archive takes this name again
  const char* sourceDir = nullptr;     // argv[2]; holds the replacement files
  bool backup = false;                 // "-b": keep the old archive as packPath + ".bak"
  bool silent = false;                 // "-s": no percentage per entry
  int32_t compressMode = 2;            // "-c" gives 1, "-n" 2; the tool has no compression
  std::vector<std::string> ignored;    // from the third argument on, those that are no option

  // An archive and a directory were given: a run can start.
  bool complete() const { return sourceDir != nullptr; }
};

// Reads argv as the tool always has: the first two arguments are the
// archive and the directory, whatever they look like; options count from
// the third on, whole arguments only and case sensitive.
Options parseCommandLine(int argc, const char* const* argv);

// The usage text, frozen as it always was (LEGACY_TEXTS.md).
void printUsage(Console& out);

}  // namespace dunmarsh
