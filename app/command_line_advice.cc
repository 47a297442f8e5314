/*
 * Words the advice for a command line that will not do what was meant; optionLines and
 * argumentOrderLine give back nothing when there is nothing to say. Arguments are told apart by
 * spelling in looksLikeOption, and argumentOrderLine and optionTakenAsArchive ask the disk as
 * well, because a real file or folder may bear an option's name. Where the right order can be
 * worked out, commandMeant puts together the command to type.
 */
#include "app/command_line_advice.h"

#include <algorithm>
#include <utility>

namespace dunmarsh {
namespace {

// An argument a person meant as an option ("-b", "-B", "--s"). On Windows
// "/b" too; elsewhere that is a path.
bool looksLikeOption(const std::string& arg) {
  // A lone "-" is too short and counts as a path; "-bs" counts as an option though the parser
  // knows none of that name.
  if (arg.size() >= 2 && arg[0] == '-') return true;
#ifdef _WIN32
  if (arg.size() == 2 && arg[0] == '/') return true;
#endif
  return false;
}

std::string baseName(const std::string& path) {
  // A name without a separator comes back whole; a path that ends in one gives an empty string.
  const size_t cut = path.find_last_of(kPathSeparators);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The command meant by `arguments`: those that are no options in the order
// given (the first two swapped with `swap`, missing ones named), then the
// options.
std::string commandMeant(const std::vector<std::string>& arguments, bool swap) {
  std::vector<std::string> paths, options;
  // Each list keeps the order given: "-b -s game.pak mods" ends as "dunmarsh game.pak mods -b -s".
  for (const std::string& arg : arguments) (looksLikeOption(arg) ? options : paths).push_back(arg);
  if (swap && paths.size() >= 2) std::swap(paths[0], paths[1]);
  std::string command = "dunmarsh";
  // A single path is put in the archive's place, so only FOLDER is named after it; with no path
  // both words appear.
  if (paths.empty()) command += " ARCHIVE";
  for (const std::string& path : paths) command += " " + typedArgument(path);
  if (paths.size() < 2) command += " FOLDER";
  for (const std::string& option : options) command += " " + typedArgument(option);
  return command;
}

bool isFile(const std::string& path, Disk& disk) {
  FileId id;
  return !disk.directoryExists(path.c_str()) && disk.identityOf(path.c_str(), &id);
}

// For an option the usage text describes that this version lacks, what
// does its job; otherwise empty.
std::string missingOptionLine(const std::string& arg, const Options& options) {
  // Both paths are set by now: optionLines starts at the third argument, and parseCommandLine
  // fills packPath and sourceDir from the first two.
  if (arg == "-e") {
    return "-e (extract) is not part of this version: dunpak x " + typedArgument(options.packPath) +
           " " + typedArgument(options.sourceDir) + " extracts.";
  }
  if (arg == "-o") {
    return "-o (overwrite in place) is not part of this version: the rebuilt archive is always "
           "written to pack.tmp first and put in the archive's place whole.";
  }
  if (arg == "-f") {
    return "-f (added data size) is not part of this version: each entry is stored at its own "
           "size.";
  }
  return std::string();
}

}  // namespace

std::vector<std::string> optionLines(const Options& options) {
  std::vector<std::string> lines;
  for (size_t i = 2; i < options.arguments.size(); ++i) {
    const std::string& arg = options.arguments[i];
    if (isBackupSpelling(arg)) {
      lines.push_back(arg + " taken as -b");
      continue;
    }
    // Looking up by value is enough, since parseCommandLine sorts equal texts alike. An argument
    // not found here was accepted as written; a repeated one gets its line each time.
    if (std::find(options.ignored.begin(), options.ignored.end(), arg) == options.ignored.end())
      continue;
    const std::string missing = missingOptionLine(arg, options);
    lines.push_back(!missing.empty() ? missing
                                     : typedArgument(arg) +
                                           " ignored (the options are -b -n -c -s, as written)");
  }
  return lines;
}

std::string loneArgumentLine(const char* argument, Disk& disk) {
  const std::string arg = argument;
  // Spelling comes before the disk here, so even an existing folder named "-n" is answered as an
  // option.
  if (looksLikeOption(arg)) {
    return "An archive and a folder of replacement files are needed, then the options: "
           "dunmarsh ARCHIVE FOLDER " +
           typedArgument(arg);
  }
  if (disk.directoryExists(argument)) {
    return typedArgument(arg) +
           " is a folder: the archive is needed too, before it: dunmarsh ARCHIVE " +
           typedArgument(arg) + " -b";
  }
  return "A folder of replacement files is needed too. From a console in the archive's folder, "
         "run: dunmarsh " +
         typedArgument(baseName(arg)) + " FOLDER -b";
}

std::string argumentOrderLine(const Options& options, Disk& disk) {
  // Neither pointer may be null, as a std::string is built from each: call this only with both
  // arguments given.
  const std::string archive = options.packPath, folder = options.sourceDir;
  if (disk.directoryExists(archive.c_str())) {
    // Swapping makes sense only when the second argument is a file. With two folders nothing tells
    // which archive was meant, so the line below names no paths.
    if (isFile(folder, disk)) {
      return typedArgument(archive) + ", a folder, was taken as the archive and " +
             typedArgument(folder) +
             ", a file, as the folder of replacement files; the archive comes first: " +
             commandMeant(options.arguments, true);
    }
    return typedArgument(archive) +
           ", a folder, was taken as the archive; the archive comes first, then the folder of "
           "replacement files: dunmarsh ARCHIVE FOLDER";
  }
  if (optionTakenAsArchive(options, disk)) {
    return typedArgument(archive) + " was taken as the archive and " + typedArgument(folder) +
           " as the folder of replacement files; the archive comes first, then the folder, "
           "then the options: " +
           commandMeant(options.arguments, false);
  }
  // An existing folder with an option's name is a valid second argument. A missing folder with an
  // ordinary name gets no line here either.
  if (looksLikeOption(folder) && !disk.directoryExists(folder.c_str())) {
    return typedArgument(folder) +
           " was taken as the folder of replacement files; the folder comes right after the "
           "archive, the options after both: " +
           commandMeant(options.arguments, false);
  }
  return std::string();
}

bool optionTakenAsArchive(const Options& options, Disk& disk) {
  FileId id;
  return options.packPath != nullptr && looksLikeOption(options.packPath) &&
         !disk.identityOf(options.packPath, &id);
}

}  // namespace dunmarsh
