#include <cstdlib>
#include <new>

#include "app/exit_status.h"
#include "app/options.h"
#include "app/run_status.h"
#include "app/standard_streams.h"
#include "pack/rebuild.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/process_setup.h"

namespace {

const char kBanner[] =
    "\tPack Archive Tools \r\n \t  Dunmarsh 1.0 by the Dunmarsh authors 2026-12-15 \r\n\t  "
    "Thanks to all who tested it";

// Memory held from the start and given back the moment an allocation
// fails, so that the exception which reports it, and the clean-up and the
// message after it, find room. Without it a run at the very edge of its
// memory limit could not even allocate the exception and would abort.
constexpr size_t kMemoryReserve = 64 * 1024;
void* gMemoryReserve = nullptr;

void releaseMemoryReserve() {
  std::free(gMemoryReserve);
  gMemoryReserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

// Set once standard output is known not to be one of the run's files: only
// then may a message go there.
bool gConsoleChecked = false;

int start(int argc, char** argv) {
  using namespace dunmarsh;
  const bool parsed = parseCommandLine(argc, argv);
  if (parsed) {
    const int status = checkStandardStreams(gOptions);
    if (status != kExitDone) return status;
  }
  gConsoleChecked = true;
  standardOutput().line(kBanner);
  if (parsed)
    return exitStatusOf(
        runRebuild(rebuildSettingsOf(gOptions), realDisk(), standardOutput(), standardError()));
  printUsage();
  return kExitUsage;
}

}  // namespace

// The run answers for memory that runs out while it works (it removes
// "pack.tmp"); before it starts nothing has been touched, and running out
// of memory there ends the process with the same status and no abort.
int main(int argc, char** argv) {
  using namespace dunmarsh;
  // Before anything is opened, and before anything is written: the banner
  // itself would land in the archive if standard output were the archive.
  if (!prepareProcess()) return kExitStreamClash;
  gMemoryReserve = std::malloc(kMemoryReserve);
  if (!gMemoryReserve) return kExitNoMemory;  // too little even to say so
  std::set_new_handler(releaseMemoryReserve);
  try {
    return start(argc, argv);
  } catch (const std::bad_alloc&) {
    if (gConsoleChecked) standardError().line("Not enough memory. Nothing was changed.");
    return kExitNoMemory;
  }
}
