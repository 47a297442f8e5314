#include "app/standard_streams.h"

#include <string>

#include "app/exit_status.h"
#include "platform/process_setup.h"
#include "rebuild/rebuild.h"

namespace dunmarsh {
namespace {

struct Target {
  const char* what;
  std::string path;
};

// The file among `targets` that `stream` writes into, or null.
const Target* clashOf(StandardStream stream, const Target (&targets)[3], Disk& disk) {
  FileId streamId;
  if (!standardStreamIdentity(stream, &streamId)) return nullptr;
  for (const Target& target : targets) {
    FileId id;
    if (disk.identityOf(target.path.c_str(), &id) && id == streamId) return &target;
  }
  return nullptr;
}

}  // namespace

ExitStatus checkStandardStreams(const Options& options, Disk& disk) {
  // The backup name counts without -b too: a file kept as a backup is no
  // place for console text either.
  const Target targets[3] = {{"the archive", options.packPath},
                             {"the temporary file", kTempFileName},
                             {"the backup", std::string(options.packPath) + ".bak"}};
  const Target* output = clashOf(StandardStream::kOutput, targets, disk);
  const Target* error = clashOf(StandardStream::kError, targets, disk);
  if (output == nullptr && error == nullptr) return ExitStatus::kDone;
  if (error == nullptr) {
    writeStandardError("Standard output is " + std::string(output->what) + " " + output->path +
                       "; send it elsewhere. Nothing was changed.\n");
  }
  return ExitStatus::kStreamClash;
}

}  // namespace dunmarsh
