#include <new>
#include <string>

#include "app/command_line_advice.h"
#include "app/exit_status.h"
#include "app/options.h"
#include "app/run_status.h"
#include "app/standard_streams.h"
#include "platform/console.h"
#include "platform/console_wait.h"
#include "platform/disk.h"
#include "platform/interrupts.h"
#include "platform/memory_reserve.h"
#include "platform/process_setup.h"
#include "rebuild/legacy_texts.h"
#include "rebuild/rebuild.h"

namespace {

// Set once standard output is known not to be one of the run's files: only
// then may a message go there.
bool gConsoleChecked = false;

// The usage text; after it, for a single argument (an archive dropped on
// the program), what else is needed.
dunmarsh::ExitStatus usage(const dunmarsh::Options& options, dunmarsh::Console& out,
                           dunmarsh::Console& err) {
  using namespace dunmarsh;
  printUsage(out);
  if (options.arguments.size() == 1) err.line(loneArgumentLine(options.packPath, realDisk()));
  return ExitStatus::kUsage;
}

dunmarsh::ExitStatus rebuild(const dunmarsh::Options& options, dunmarsh::Console& out,
                             dunmarsh::Console& err) {
  using namespace dunmarsh;
  if (optionTakenAsArchive(options, realDisk())) {
    // The run would stop at the open with this legacy line; the other
    // arguments' lines would only mislead before the command meant.
    out.line(legacy::kArchivePrefix + std::string(options.packPath) + legacy::kCannotOpen);
    err.line(argumentOrderLine(options, realDisk()));
    return ExitStatus::kCannotOpen;
  }
  for (const std::string& line : optionLines(options)) err.line(line);
  // Looked at before the run changes anything, said after its own lines.
  const std::string order = argumentOrderLine(options, realDisk());
  const ExitStatus status =
      exitStatusOf(runRebuild(rebuildSettingsOf(options), realDisk(), out, err));
  if (!order.empty()) err.line(order);
  return status;
}

dunmarsh::ExitStatus start(int argc, char** argv) {
  using namespace dunmarsh;
  const Options options = parseCommandLine(argc, argv);
  if (options.complete()) {
    const ExitStatus status = checkStandardStreams(options, realDisk());
    if (status != ExitStatus::kDone) return status;
  }
  gConsoleChecked = true;
  // Up to the swap an interrupt leaves everything as it was (the run's
  // pack.tmp goes with it); the swap says otherwise once it has ended.
  interruptSays("Interrupted: nothing was changed.");
  Console& out = standardOutput();
  Console& err = standardError();
  if (options.version) {
    out.line(versionLine());
    return ExitStatus::kDone;
  }
  out.line(legacy::kBanner);
  if (options.help) {
    printUsage(out);
    return ExitStatus::kDone;
  }
  return options.complete() ? rebuild(options, out, err) : usage(options, out, err);
}

}  // namespace

// The run answers for memory that runs out while it works (it removes
// "pack.tmp"); before it starts nothing has been touched, and running out
// of memory there ends the process with the same status and no abort.
int main(int argc, char** argv) {
  using namespace dunmarsh;
  // Before anything is opened, and before anything is written: the banner
  // itself would land in the archive if standard output were the archive.
  if (!prepareProcess()) return static_cast<int>(ExitStatus::kStreamClash);
  if (!holdMemoryReserve()) return static_cast<int>(ExitStatus::kNoMemory);
  ExitStatus status = ExitStatus::kNoMemory;
  try {
    status = start(argc, argv);
  } catch (const std::bad_alloc&) {
    if (gConsoleChecked) standardError().line("Not enough memory. Nothing was changed.");
  }
  // Not while standard error may be one of the run's files.
  if (gConsoleChecked) waitForKeyIfConsoleIsOwn(standardError());
  return static_cast<int>(status);
}
