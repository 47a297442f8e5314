/*
 * Turns the outcome of reading a folder of replacement files into console text. Most functions
 * here only build strings; reportUnused alone prints, through the Console it is given. For each
 * item it lists, unusedLine has withEntryNameShown convert the entry name and then unusedReason
 * word the result. What is not listed falls to moreUnusedLine, which counts it by reason in the
 * short wording of reasonCounted.
 */
#include "source_folder/source_report.h"

#include <array>

#include "platform/disk.h"
#include "platform/display_name.h"

namespace dunmarsh {

std::string sourceFolderProblem(const char* folder, DiskResult why) {
  // `folder` must not be null, as a std::string is built from it.
  const std::string name(folder);
  switch (why) {
    case DiskResult::kMissing:
      return "The folder of replacement files " + name +
             " does not exist: check its name, then run again";
    case DiskResult::kNotFolder:
      return name + " is not a folder: give the folder that holds the replacement files";
    case DiskResult::kDenied:
      return "No permission to read the folder of replacement files " + name;
    // Any other result ends here, so a DiskResult without a case of its own still gets a sentence.
    default:
      return "The system refused to read the folder of replacement files " + name;
  }
}

std::string unusedReason(const UnusedItem& item) {
  switch (item.reason) {
    case UnusedReason::kNoEntry:
      if (item.detail.empty()) return "no entry has that name";
      return "no entry has that name; the nearest is " + item.detail;
    case UnusedReason::kNeverLookedUp:
      return "no entry can have that name: " + item.detail;
    case UnusedReason::kEmpty:
      return "it is empty, so its entry kept its bytes";
    case UnusedReason::kFolder:
      return "a folder: files in folders within the folder are not looked at";
    case UnusedReason::kNotAFile:
      return "not a regular file";
    case UnusedReason::kUnreadable:
      return "it can't be read (" + item.detail + "), so its entry kept its bytes";
    case UnusedReason::kAmbiguous:
      return "more than one file differs from " + item.detail +
             " only in case, and none has that name exactly: none was used";
    case UnusedReason::kShadowed:
      return "shadowed by " + item.detail +
             ", which has its entry's name in the archive's own bytes and was used instead";
    // UnusedDraft::nameNearest turns a kNoEntry item into this one when the nearest entry name
    // equals the item's own bytes. It clears the detail then, so the text quotes no name.
    case UnusedReason::kReadAsUtf8:
      return "under this locale its name is read as UTF-8 and stands for a name no entry has; "
             "the entry stored under its bytes can't be replaced from a folder here";
    case UnusedReason::kRunsOwnFile:
      return "it is the archive, pack.tmp or the backup of this run, which is never read as a "
             "replacement";
  }
  // Reached only by a value outside the cases above; a new reason needs its wording here and in
  // reasonCounted.
  return std::string();
}

UnusedItem withEntryNameShown(const UnusedItem& item, std::string (*show)(const std::string&)) {
  UnusedItem shown = item;
  // Only these two reasons keep a bare entry name in `detail`; for kNeverLookedUp, say, it is an
  // explanation to print as it stands. `show` also gets the empty detail of a kNoEntry item with
  // no nearest name, and must return it empty, or unusedReason would announce a nearest entry.
  if (item.reason == UnusedReason::kNoEntry || item.reason == UnusedReason::kAmbiguous)
    shown.detail = show(item.detail);
  return shown;
}

std::string unusedLine(const char* folder, const UnusedItem& item) {
  return "Not used: " + fileNameForConsole(std::string(folder) + kPathSeparator + item.name) +
         ": " + unusedReason(withEntryNameShown(item, entryNameForConsole));
}

namespace {

// How the line for the rest counts `n` items of a reason.
std::string reasonCounted(UnusedReason reason, uint64_t n) {
  // Only the noun phrases change with the number: "1 folder", "2 folders", but "1 empty", "2
  // empty".
  const bool one = n == 1;
  switch (reason) {
    case UnusedReason::kNoEntry:
      return "named like no entry";
    case UnusedReason::kNeverLookedUp:
      return "named as no entry can be";
    case UnusedReason::kEmpty:
      return "empty";
    case UnusedReason::kFolder:
      return one ? "folder" : "folders";
    case UnusedReason::kNotAFile:
      return one ? "not a regular file" : "not regular files";
    case UnusedReason::kUnreadable:
      return "unreadable";
    case UnusedReason::kAmbiguous:
      return "differing from another only in case";
    case UnusedReason::kRunsOwnFile:
      return one ? "the run's own file" : "the run's own files";
    case UnusedReason::kShadowed:
      return "shadowed by an entry's own name";
    case UnusedReason::kReadAsUtf8:
      return "read as UTF-8 as no entry's name";
  }
  return std::string();
}

}  // namespace

std::string moreUnusedLine(const UnusedItems& items, size_t shown) {
  // Counted in the order the reasons are declared in.
  std::array<uint64_t, kUnusedReasons> counts = items.moreByReason;
  // Items listed but not printed join a copy of the tallies, so `items` stays as it was. The
  // reason's value is the index, so each must be below kUnusedReasons.
  for (size_t i = shown; i < items.listed.size(); ++i)
    ++counts[static_cast<size_t>(items.listed[i].reason)];
  // The sizes are unsigned: 3 listed with 20 shown would wrap around without the test. With 25
  // listed, 20 shown and 7 only counted, the rest is 5 + 7 = 12, which is also the sum of
  // `counts`.
  const uint64_t rest =
      items.more() + (items.listed.size() > shown ? items.listed.size() - shown : 0);
  if (rest == 0) return std::string();
  std::string by;
  for (size_t r = 0; r < kUnusedReasons; ++r) {
    if (counts[r] == 0) continue;
    by += (by.empty() ? "" : ", ") + countText(counts[r]) + " " +
          reasonCounted(static_cast<UnusedReason>(r), counts[r]);
  }
  return "... and " + countText(rest) + (rest == 1 ? " more file" : " more files") + " not used (" +
         by + "); dunpak plan lists them all.";
}

void reportUnused(const char* folder, const UnusedItems& items, Console& err) {
  for (size_t i = 0; i < items.listed.size() && i < kUnusedLinesShown; ++i)
    err.line(unusedLine(folder, items.listed[i]));
  // The same limit as in the loop, so that no item is both printed and counted, or left out of
  // both.
  const std::string more = moreUnusedLine(items, kUnusedLinesShown);
  if (!more.empty()) err.line(more);
}

std::string closingLine(uint32_t replaced, uint32_t entries, const char* packPath, uint64_t size) {
  return "Replaced " + std::to_string(replaced) + " of " + std::to_string(entries) + " entries; " +
         packPath + " is now " + std::to_string(size) + " bytes.";
}

}  // namespace dunmarsh
