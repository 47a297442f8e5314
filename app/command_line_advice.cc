#include "app/command_line_advice.h"

#include <utility>

namespace dunmarsh {
namespace {

#ifdef _WIN32
const char kSeparators[] = "\\/";
#else
const char kSeparators[] = "/";
#endif

// An argument a person meant as an option ("-b", "-B", "--s"). On Windows
// "/b" too; elsewhere that is a path.
bool looksLikeOption(const std::string& arg) {
  if (arg.size() >= 2 && arg[0] == '-') return true;
#ifdef _WIN32
  if (arg.size() == 2 && arg[0] == '/') return true;
#endif
  return false;
}

// As typed at a console: in double quotes when it is empty or holds a space.
std::string typed(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t") == std::string::npos) return arg;
  return "\"" + arg + "\"";
}

std::string baseName(const std::string& path) {
  const size_t cut = path.find_last_of(kSeparators);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The command meant by `arguments`: those that are no options in the order
// given (the first two swapped with `swap`, missing ones named), then the
// options.
std::string commandMeant(const std::vector<std::string>& arguments, bool swap) {
  std::vector<std::string> paths, options;
  for (const std::string& arg : arguments) (looksLikeOption(arg) ? options : paths).push_back(arg);
  if (swap && paths.size() >= 2) std::swap(paths[0], paths[1]);
  std::string command = "dunmarsh";
  if (paths.empty()) command += " ARCHIVE";
  for (const std::string& path : paths) command += " " + typed(path);
  if (paths.size() < 2) command += " FOLDER";
  for (const std::string& option : options) command += " " + typed(option);
  return command;
}

bool isFile(const std::string& path, Disk& disk) {
  FileId id;
  return !disk.directoryExists(path.c_str()) && disk.identityOf(path.c_str(), &id);
}

}  // namespace

std::vector<std::string> ignoredArgumentLines(const Options& options) {
  std::vector<std::string> lines;
  for (const std::string& arg : options.ignored)
    lines.push_back(typed(arg) + " ignored (the options are -b -n -c -s, as written)");
  return lines;
}

std::string loneArgumentLine(const char* argument, Disk& disk) {
  const std::string arg = argument;
  if (looksLikeOption(arg)) {
    return "An archive and a folder of replacement files are needed, then the options: "
           "dunmarsh ARCHIVE FOLDER " +
           typed(arg);
  }
  if (disk.directoryExists(argument)) {
    return typed(arg) + " is a folder: the archive is needed too, before it: dunmarsh ARCHIVE " +
           typed(arg) + " -b";
  }
  return "A folder of replacement files is needed too. From a console in the archive's folder, "
         "run: dunmarsh " +
         typed(baseName(arg)) + " FOLDER -b";
}

std::string argumentOrderLine(const Options& options, Disk& disk) {
  const std::string archive = options.packPath, folder = options.sourceDir;
  if (disk.directoryExists(archive.c_str())) {
    if (isFile(folder, disk)) {
      return typed(archive) + ", a folder, was taken as the archive and " + typed(folder) +
             ", a file, as the folder of replacement files; the archive comes first: " +
             commandMeant(options.arguments, true);
    }
    return typed(archive) +
           ", a folder, was taken as the archive; the archive comes first, then the folder of "
           "replacement files: dunmarsh ARCHIVE FOLDER";
  }
  FileId id;
  if (looksLikeOption(archive) && !disk.identityOf(archive.c_str(), &id)) {
    return typed(archive) + " was taken as the archive and " + typed(folder) +
           " as the folder of replacement files; the archive comes first, then the folder, "
           "then the options: " +
           commandMeant(options.arguments, false);
  }
  if (looksLikeOption(folder) && !disk.directoryExists(folder.c_str())) {
    return typed(folder) +
           " was taken as the folder of replacement files; the folder comes right after the "
           "archive, the options after both: " +
           commandMeant(options.arguments, false);
  }
  return std::string();
}

}  // namespace dunmarsh
