// dunpak: lists, extracts and tests a pack archive, and plans a rebuild;
// the other half of a rebuild with dunmarsh.
#include <new>
#include <string>
#include <vector>

#include "dunpak/command_line.h"
#include "dunpak/exit_status.h"
#include "dunpak/extract.h"
#include "dunpak/list.h"
#include "dunpak/open_archive.h"
#include "dunpak/plan.h"
#include "dunpak/test.h"
#include "platform/console_wait.h"
#include "platform/interrupts.h"
#include "platform/memory_reserve.h"
#include "platform/process_setup.h"

namespace {

dunmarsh::DunpakStatus run(int argc, char** argv) {
  using namespace dunmarsh;
  // Listing rows, the test's verdict, the plan and the extraction's count
  // go to standard output, for scripts; warnings and failures to standard
  // error.
  Console& out = standardOutput();
  Console& err = standardError();
  // An extraction says otherwise once it writes.
  interruptSays("Interrupted: nothing was changed.");
  DunpakOptions options;
  std::string problem;
  const std::vector<std::string> args(argv + 1, argv + argc);
  Disk& disk = realDisk();
  if (!parseDunpakCommandLine(args, &options, &problem)) {
    printDunpakUsage(out);
    // An archive dropped on the program: the command that lists it.
    if (args.size() == 1) problem = loneFileLine(args[0], disk, problem);
    if (!problem.empty()) err.line(problem);
    return DunpakStatus::kUsage;
  }
  if (options.version) {
    out.line(dunpakVersionLine());
    return DunpakStatus::kDone;
  }
  if (options.help) {
    printDunpakUsage(out);
    return DunpakStatus::kDone;
  }
  switch (options.verb) {
    case Verb::kList:
      return runList(options, disk, out, err);
    case Verb::kExtract:
      return runExtract(options, disk, out, err);
    case Verb::kTest:
      return runTest(options, disk, out, err);
    case Verb::kPlan:
      return runPlan(options, disk, out, err);
  }
  return DunpakStatus::kUsage;
}

}  // namespace

// Memory that runs out anywhere ends the verb here, with status 3 and a
// line; on the way up, an extraction's part file removes itself
// (fileio/temp_file.h), so nothing partial is left behind.
int main(int argc, char** argv) {
  using namespace dunmarsh;
  // As in the rebuild: closed standard descriptors filled before anything
  // is opened, and a reader of the output that goes away (SIGPIPE) never
  // cuts an extraction short.
  if (!prepareProcess()) return static_cast<int>(DunpakStatus::kStreamClash);
  if (!holdMemoryReserve()) return static_cast<int>(DunpakStatus::kNoMemory);
  DunpakStatus status = DunpakStatus::kNoMemory;
  try {
    status = run(argc, argv);
  } catch (const std::bad_alloc&) {
    standardError().line("Not enough memory to go on.");
  }
  waitForKeyIfConsoleIsOwn(standardError());
  return static_cast<int>(status);
}
