// dunpak's command line: a verb, the archive, for extract a directory and
// optional entry names, for plan the folder of replacement files; options
// anywhere after the verb.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace dunmarsh {

enum class Verb { kList, kExtract, kTest, kPlan };

struct DunpakOptions {
  Verb verb = Verb::kList;
  std::string archive;
  std::string dir;  // extract: where the files go; plan: the source folder
  // extract: the entries wanted, each a "name.ext" or a pattern
  // (dunpak/name_pattern.h); empty: all
  std::vector<std::string> names;
  bool csv = false;        // list --csv, plan --csv
  bool json = false;       // list --json, test --json, plan --json
  bool backup = false;     // plan -b: the rebuild it plans makes a backup
  bool overwrite = false;  // extract -f
  bool silent = false;     // extract -s
  bool packed = false;     // extract -p
  bool help = false;       // "--help", "-h" or "/?" as the first argument
  bool version = false;    // "--version" as the first argument
};

// False when the arguments make no command: the caller prints the usage,
// then *problem when it is not empty: the argument not understood, or what
// is missing. "--" ends the options: every argument after it is a name.
bool parseDunpakCommandLine(const std::vector<std::string>& args, DunpakOptions* options,
                            std::string* problem);

void printDunpakUsage(Console& out);

// "dunpak 1.0.0": the program and CMake's project version.
std::string dunpakVersionLine();

}  // namespace dunmarsh
