#include "app/exit_status.h"
#include "app/options.h"
#include "app/standard_streams.h"
#include "pack/rebuild.h"
#include "platform/console.h"
#include "platform/process_setup.h"

namespace {

const char kBanner[] =
    "\tPack Archive Tools \r\n \t  Dunmarsh 1.0 by the Dunmarsh authors 2026-12-15 \r\n\t  "
    "Thanks to all who tested it";

}  // namespace

int main(int argc, char** argv) {
  using namespace dunmarsh;
  // Before anything is opened, and before anything is written: the banner
  // itself would land in the archive if standard output were the archive.
  if (!prepareProcess()) return kExitStreamClash;
  const bool parsed = parseCommandLine(argc, argv);
  if (parsed) {
    const int status = checkStandardStreams(gOptions);
    if (status != kExitDone) return status;
  }
  standardOutput().line(kBanner);
  if (parsed) return runRebuild();
  printUsage();
  return kExitUsage;
}
