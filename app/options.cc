/*
 * Sorts argv into Options by position: the first two arguments are stored whatever they are, and
 * spelling decides only from the third on. Arguments not taken as written are listed for
 * optionLines to report; nothing is rejected or printed while parsing.
 */
#include "app/options.h"

#include <cstring>
#include <string>

#include "platform/console.h"
#include "rebuild/legacy_texts.h"

namespace dunmarsh {

bool isBackupSpelling(const std::string& arg) { return arg == "-B" || arg == "/b" || arg == "/B"; }

Options parseCommandLine(int argc, const char* const* argv) {
  Options options;
  for (int i = 1; i < argc; ++i) options.arguments.push_back(argv[i]);
  if (argc > 1) {
    const std::string first = argv[1];
    options.help = first == "--help" || first == "-h" || first == "/?";
    options.version = first == "--version";
  }
  // Only the pointers are kept, so argv's strings must outlive the returned Options.
  if (argc > 1) options.packPath = argv[1];
  if (argc > 2) options.sourceDir = argv[2];
  for (int i = 3; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "-b") == 0) {
      options.backup = true;
    } else if (std::strcmp(arg, "-n") == 0) {
      // The last of "-n" and "-c" wins: "-c -n" ends at 2.
      options.compressMode = 2;
    } else if (std::strcmp(arg, "-c") == 0) {
      options.compressMode = 1;
    } else if (std::strcmp(arg, "-s") == 0) {
      options.silent = true;
    } else if (isBackupSpelling(arg)) {
      options.backup = true;  // said on standard error
      options.takenAsBackup.push_back(arg);
    } else {
      options.ignored.push_back(arg);  // said on standard error, and otherwise ignored
    }
  }
  return options;
}

void printUsage(Console& out) {
  for (const char* line : legacy::kUsage) out.line(line);
}

std::string versionLine() { return std::string("dunmarsh ") + DUNMARSH_VERSION; }

}  // namespace dunmarsh
