#include "app/options.h"

#include <cstring>

#include "platform/console.h"
#include "rebuild/legacy_texts.h"

namespace dunmarsh {

Options parseCommandLine(int argc, const char* const* argv) {
  Options options;
  for (int i = 1; i < argc; ++i) options.arguments.push_back(argv[i]);
  if (argc > 1) options.packPath = argv[1];
  if (argc > 2) options.sourceDir = argv[2];
  for (int i = 3; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "-b") == 0) {
      options.backup = true;
    } else if (std::strcmp(arg, "-n") == 0) {
      options.compressMode = 2;
    } else if (std::strcmp(arg, "-c") == 0) {
      options.compressMode = 1;
    } else if (std::strcmp(arg, "-s") == 0) {
      options.silent = true;
    } else {
      options.ignored.push_back(arg);  // said on standard error, and otherwise ignored
    }
  }
  return options;
}

void printUsage(Console& out) {
  for (const char* line : legacy::kUsage) out.line(line);
}

}  // namespace dunmarsh
