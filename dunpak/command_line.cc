/*
 * Turns dunpak's arguments into a DunpakOptions, or into a refusal with its reason. The first
 * argument is settled first, as help, version or a verb, because the verb decides which options
 * are accepted and how many operands are needed. The rest is then split into options, which are
 * stored at once, and operands, which are counted before they become archive, directory and
 * patterns. A refusal can therefore leave the options partly filled, and they are to be used only
 * after a true result.
 */
#include "dunpak/command_line.h"

namespace dunmarsh {
namespace {

// Matches the whole word in lower case only, and leaves *verb alone when nothing matches.
bool verbOf(const std::string& word, Verb* verb) {
  if (word == "list" || word == "l") {
    *verb = Verb::kList;
  } else if (word == "extract" || word == "x") {
    *verb = Verb::kExtract;
  } else if (word == "test" || word == "t") {
    *verb = Verb::kTest;
  } else if (word == "plan" || word == "p") {
    *verb = Verb::kPlan;
  } else {
    return false;
  }
  return true;
}

// Sets the option `arg` names for `verb`; false when there is none.
bool setOption(const std::string& arg, Verb verb, DunpakOptions* options) {
  // Each test pairs the option with its verbs, so a known option under the wrong verb falls
  // through to the refusal: "list -f" fails. Letters can't be joined ("-fs"), and repeating an
  // option changes nothing.
  if ((verb == Verb::kList || verb == Verb::kPlan) && arg == "--csv") {
    options->csv = true;
  } else if (verb != Verb::kExtract && arg == "--json") {
    options->json = true;
  } else if (verb == Verb::kPlan && arg == "-b") {
    options->backup = true;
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

// Messages use the long name even when the short one was typed: "x" alone gives "extract needs an
// archive and a directory".
const char* nameOf(Verb verb) {
  switch (verb) {
    case Verb::kList:
      return "list";
    case Verb::kExtract:
      return "extract";
    case Verb::kTest:
      return "test";
    case Verb::kPlan:
      return "plan";
  }
  return "";
}

// Shown when setOption refuses an argument, so the two have to be changed together.
const char* optionsOf(Verb verb) {
  switch (verb) {
    case Verb::kList:
      return "list takes --csv --json";
    case Verb::kExtract:
      return "extract takes -f -s -p";
    case Verb::kTest:
      return "test takes --json";
    case Verb::kPlan:
      return "plan takes -b --csv --json";
  }
  return "";
}

// Splits the arguments after the verb into operands and options; false,
// with the reason, at the first option the verb does not take.
bool splitArguments(const std::vector<std::string>& args, DunpakOptions* options,
                    std::vector<std::string>* operands, std::string* problem) {
  bool optionsEnded = false;
  // Starts at 1, as args[0] is the verb.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only the first "--" is dropped; after it everything is an operand, so "extract a.pak out --
    // -f" asks for an entry pattern "-f".
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (!setOption(arg, options->verb, options)) {
        *problem = "Not understood: " + arg + " (" + optionsOf(options->verb) + ")";
        return false;
      }
    } else {
      operands->push_back(arg);
    }
  }
  return true;
}

}  // namespace

bool parseDunpakCommandLine(const std::vector<std::string>& args, DunpakOptions* options,
                            std::string* problem) {
  // Cleared first, so that no arguments at all gives false with an empty reason, unlike the other
  // refusals.
  problem->clear();
  if (args.empty()) return false;
  // Looked for only in first place: "list --help" reaches setOption and is refused.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "/?") {
    options->help = true;
    return true;
  }
  if (args[0] == "--version") {
    options->version = true;
    return true;
  }
  if (!verbOf(args[0], &options->verb)) {
    *problem = "Not understood: " + args[0] + " (the commands are list, extract, test and plan)";
    return false;
  }
  std::vector<std::string> operands;
  if (!splitArguments(args, options, &operands, problem)) return false;
  // Checked after the split, since the two may come in either order with operands between them.
  if (options->csv && options->json) {
    *problem = "Not understood: --csv with --json (one form at a time)";
    return false;
  }
  const bool extract = options->verb == Verb::kExtract;
  const bool plan = options->verb == Verb::kPlan;
  const std::string verb = nameOf(options->verb);
  if (operands.empty()) {
    *problem = verb + (extract ? " needs an archive and a directory"
                       : plan  ? " needs an archive and a folder"
                               : " needs an archive");
    return false;
  }
  if (extract && operands.size() < 2) {
    *problem = "extract needs a directory after the archive";
    return false;
  }
  if (plan && operands.size() < 2) {
    *problem = "plan needs the folder of replacement files after the archive";
    return false;
  }
  // Extract has no upper limit, its further operands being patterns. For the others operands[most]
  // is the first one too many: "list a b" has most 1 and names "b".
  const size_t most = extract ? operands.size() : plan ? 2 : 1;
  if (operands.size() > most) {
    *problem = "Not understood: " + operands[most] + " (" + verb +
               (plan ? " takes one archive and one folder)" : " takes one archive)");
    return false;
  }
  options->archive = operands[0];
  // The counts checked above guarantee that operands[1] exists here, and that begin() + 2 below is
  // within the list.
  if (extract || plan) options->dir = operands[1];
  // With only an archive and a directory this leaves names empty.
  if (extract) options->names.assign(operands.begin() + 2, operands.end());
  return true;
}

// Written by hand, so a verb or option added to verbOf or setOption needs its line here as well.
void printDunpakUsage(Console& out) {
  static const char* const kLines[] = {
      "Usage: dunpak list ARCHIVE [--csv | --json]",
      "       dunpak extract ARCHIVE DIR [PATTERN ...] [-f] [-s] [-p]",
      "       dunpak test ARCHIVE [--json]",
      "       dunpak plan ARCHIVE DIR [-b] [--csv | --json]",
      "  list (l)     one row per entry, then totals; --csv prints the rows as CSV",
      "  extract (x)  writes entries to DIR, each under the name a rebuild looks up",
      "               PATTERN: NAME.EXT, or with * and ? (in double quotes: \"*.tex\")",
      "               -f  overwrite existing files  -s  no percentage",
      "               -p  also write packed entries, as NAME.EXT.packed",
      "  test (t)     checks the archive as a rebuild does before it starts",
      "  plan (p)     what dunmarsh ARCHIVE DIR [-b] would do, without doing it",
      "  --json       one JSON document (UTF-8) in place of the text",
  };
  for (const char* line : kLines) out.line(line);
}

std::string dunpakVersionLine() { return std::string("dunpak ") + DUNMARSH_VERSION; }

}  // namespace dunmarsh
