// dunpak: lists, extracts and tests a pack archive; the other half of a
// rebuild with dunmarsh.
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "dunpak/command_line.h"
#include "dunpak/extract.h"
#include "dunpak/list.h"
#include "dunpak/test.h"

int main(int argc, char** argv) {
  using namespace dunmarsh;
  Console& out = standardOutput();
  DunpakOptions options;
  if (!parseDunpakCommandLine(std::vector<std::string>(argv + 1, argv + argc), &options)) {
    printDunpakUsage(out);
    return kExitUsage;
  }
  Disk& disk = realDisk();
  switch (options.verb) {
    case Verb::kList:
      return runList(options, disk, out);
    case Verb::kExtract:
      return runExtract(options, disk, out);
    case Verb::kTest:
      return runTest(options, disk, out);
  }
  return kExitUsage;
}
