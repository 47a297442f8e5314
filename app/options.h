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
  // "-B", "/b", "/B" from the third argument on: taken as "-b", as a player
  // who typed them meant (losing the original archive costs too much).
  std::vector<std::string> takenAsBackup;
  // The first argument asks for the usage text ("--help", "-h", "/?") or
  // the version ("--version"), and nothing else is done.
  bool help = false;
  bool version = false;

  // An archive and a directory were given: a run can start.
  bool complete() const { return sourceDir != nullptr && !help && !version; }
};

// Reads argv as the tool always has: the first two arguments are the
// archive and the directory, whatever they look like (but for a first
// argument that asks for help or the version); options count from the
// third on, whole arguments only and case sensitive, but for the spellings
// of -b in takenAsBackup.
Options parseCommandLine(int argc, const char* const* argv);

// Whether `arg` is one of the spellings taken as "-b" besides "-b" itself.
bool isBackupSpelling(const std::string& arg);

// The usage text, frozen as it always was (LEGACY_TEXTS.md).
void printUsage(Console& out);

// "dunmarsh 1.0.0": the program and CMake's project version.
std::string versionLine();

}  // namespace dunmarsh
