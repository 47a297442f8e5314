#include "app/exit_status.h"
#include "app/options.h"
#include "pack/rebuild.h"
#include "platform/console.h"

namespace {

const char kBanner[] =
    "\tPack Archive Tools \r\n \t  Dunmarsh 1.0 by the Dunmarsh authors 2026-12-15 \r\n\t  "
    "Thanks to all who tested it";

}  // namespace

int main(int argc, char** argv) {
  using namespace dunmarsh;
  standardOutput().line(kBanner);
  if (parseCommandLine(argc, argv)) return runRebuild();
  printUsage();
  return kExitUsage;
}
