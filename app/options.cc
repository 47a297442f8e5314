#include "app/options.h"

#include <cstring>

#include "platform/console.h"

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
  // -f, -o and -e are described but were never implemented; the parser
  // ignores them like any other unknown argument.
  static const char* const kLines[] = {
      "Useage: Dunmarsh file dir [-b] [-n] [-c] [-s]",
      "\tfile  the Filename you want to be update",
      "\tdir   the file you want to be load in Dirname,Donnot include last \\",
      "\t-b    Bakup org file to .bak file",
      "\t-n    Not Compress loaded file data(default)",
      "\t-c    Use Compress loaded file data",
      "\t-f    Addtion data size, ever file in pack will be peace to X2 size",
      "\t-o    Overwrite data mode, Don't use tmp file to writes,same file name data will be "
      "overwrite immediacy",
      "\t-e    Extract Data mode,like the extract tools, in this mode,the dir will mean write to "
      "directory.",
      "\t-s    Running in Silent Mode Not(xx% display)",
      // GBK text, written as bytes whatever the console's code page.
      "\t\t\xd5\xe2\xd0\xa9\xb9\xa6\xc4\xdc\xb6\xbc\xca\xc7KUSO....\xb8\xf9\xb1\xbe\xc3\xbb\xd3\xd0"
      "\xbf\xc9\xc4\xdc\xb5\xc4\xca\xc2\xa3\xac\xd2\xd4\xc9\xcf\xa1\xad\xa1\xad",
  };
  for (const char* line : kLines) out.line(line);
}

}  // namespace dunmarsh
