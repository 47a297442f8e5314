#include "dunpak/command_line.h"

namespace dunmarsh {
namespace {

bool verbOf(const std::string& word, Verb* verb) {
  if (word == "list" || word == "l") {
    *verb = Verb::kList;
  } else if (word == "extract" || word == "x") {
    *verb = Verb::kExtract;
  } else if (word == "test" || word == "t") {
    *verb = Verb::kTest;
  } else {
    return false;
  }
  return true;
}

// Sets the option `arg` names for `verb`; false when there is none.
bool setOption(const std::string& arg, Verb verb, DunpakOptions* options) {
  if (verb == Verb::kList && arg == "--csv") {
    options->csv = true;
  } else if (verb == Verb::kExtract && arg == "-f") {
    options->overwrite = true;
  } else if (verb == Verb::kExtract && arg == "-s") {
    options->silent = true;
  } else if (verb == Verb::kExtract && arg == "-p") {
    options->packed = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool parseDunpakCommandLine(const std::vector<std::string>& args, DunpakOptions* options) {
  if (args.empty() || !verbOf(args[0], &options->verb)) return false;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (!setOption(arg, options->verb, options)) return false;
    } else {
      operands.push_back(arg);
    }
  }
  const bool extract = options->verb == Verb::kExtract;
  if (operands.size() < (extract ? 2u : 1u)) return false;
  if (!extract && operands.size() != 1) return false;
  options->archive = operands[0];
  if (extract) {
    options->dir = operands[1];
    options->names.assign(operands.begin() + 2, operands.end());
  }
  return true;
}

void printDunpakUsage(Console& out) {
  static const char* const kLines[] = {
      "Usage: dunpak list ARCHIVE [--csv]",
      "       dunpak extract ARCHIVE DIR [NAME.EXT ...] [-f] [-s] [-p]",
      "       dunpak test ARCHIVE",
      "  list (l)     one row per entry, then totals; --csv prints the rows as CSV",
      "  extract (x)  writes entries to DIR, each under the name a rebuild looks up",
      "               -f  overwrite existing files  -s  no percentage",
      "               -p  also write packed entries, as NAME.EXT.packed",
      "  test (t)     checks the archive as a rebuild does before it starts",
  };
  for (const char* line : kLines) out.line(line);
}

}  // namespace dunmarsh
