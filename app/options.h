// The command line: archive path, directory, then options.
#pragma once

#include <cstdint>

namespace dunmarsh {

struct Options {
  const char* packPath = nullptr;   // argv[1]; the rebuilt archive takes this name again
  const char* sourceDir = nullptr;  // argv[2]; holds the replacement files
  bool backup = false;              // "-b": keep the old archive as packPath + ".bak"
  bool silent = false;              // "-s": no percentage per entry
  int32_t compressMode = 2;         // "-c" gives 1, "-n" 2; the tool has no compression
};

// The process's one set of options, written only by parseCommandLine.
extern Options gOptions;

// Fills `options` from argv. False, touching nothing, when there are fewer
// than two arguments after the program name.
bool parseCommandLine(int argc, char** argv, Options& options = gOptions);

void printUsage();

}  // namespace dunmarsh
