// What dunmarsh says on standard error about a command line that will not
// do what its writer meant: arguments it ignores, an archive given alone,
// and the archive, the folder and the options in the wrong places. Advice
// only: the command line is taken as it always was.
#pragma once

#include <string>
#include <vector>

#include "app/options.h"
#include "platform/disk.h"

namespace dunmarsh {

// One line per argument from the third on that is not taken as written, in
// the order given: "-B taken as -b"; for -e, -o and -f, which the usage
// text describes but this version does not have, what does the job
// instead; for any other, "-x ignored (the options are -b -n -c -s, as
// written)".
std::vector<std::string> optionLines(const Options& options);

// The line that follows the usage text when one argument was given (an
// archive dropped on the program): what else is needed, and the command
// that runs it from a console.
std::string loneArgumentLine(const char* argument, Disk& disk);

// When the first or second argument cannot be what its place makes it (a
// folder as the archive, an option as the archive or the folder), a line
// that says which argument was taken as what and the command meant;
// otherwise empty. Looks at the disk, changes nothing.
std::string argumentOrderLine(const Options& options, Disk& disk);

// An option given first ("dunmarsh -b game.pak mods") where no file has its
// name: the run could only fail to open it, and argumentOrderLine alone
// says what was meant.
bool optionTakenAsArchive(const Options& options, Disk& disk);

}  // namespace dunmarsh
