// dunpak: lists, extracts and tests a pack archive; the other half of a
// rebuild with dunmarsh.
#include <string>
#include <vector>

#include "dunpak/command_line.h"
#include "dunpak/exit_status.h"
#include "dunpak/extract.h"
#include "dunpak/list.h"
#include "dunpak/test.h"
#include "platform/process_setup.h"

namespace {

dunmarsh::DunpakStatus run(int argc, char** argv) {
  using namespace dunmarsh;
  // As in the rebuild: closed standard descriptors filled before anything
  // is opened, and a reader of the output that goes away (SIGPIPE) never
  // cuts an extraction short.
  if (!prepareProcess()) return DunpakStatus::kStreamClash;
  // Listing rows, the test's verdict and the extraction's count go to
  // standard output, for scripts; warnings and failures to standard error.
  Console& out = standardOutput();
  Console& err = standardError();
  DunpakOptions options;
  if (!parseDunpakCommandLine(std::vector<std::string>(argv + 1, argv + argc), &options)) {
    printDunpakUsage(out);
    return DunpakStatus::kUsage;
  }
  Disk& disk = realDisk();
  switch (options.verb) {
    case Verb::kList:
      return runList(options, disk, out, err);
    case Verb::kExtract:
      return runExtract(options, disk, out, err);
    case Verb::kTest:
      return runTest(options, disk, out, err);
  }
  return DunpakStatus::kUsage;
}

}  // namespace

int main(int argc, char** argv) { return static_cast<int>(run(argc, argv)); }
