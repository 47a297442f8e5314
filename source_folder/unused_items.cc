// The report of what in the folder replaced nothing, and why: names no
// entry has or can have, files that were empty, unreadable or ambiguous,
// the run's own files, and the nearest entry names of near misses.
#include <algorithm>
#include <cstring>
#include <utility>

#include "archive/replacement_path.h"
#include "source_folder/name_folding.h"
#include "source_folder/nearest_name.h"
#include "source_folder/source_folder.h"

namespace dunmarsh {
namespace {

// The fields an entry forms its name from (archive/records.h).
constexpr size_t kNameLength = 21;
constexpr size_t kExtensionLength = 3;

// Whether some entry forms `name` (replacementName), tried at each dot
// that could stand between an entry's name and its extension. Otherwise
// *why says what stands in the way.
bool someEntryForms(const std::string& name, std::string* why) {
  bool dot = false;
  bool fits = false;
  for (size_t at = name.find('.'); at != std::string::npos; at = name.find('.', at + 1)) {
    dot = true;
    const size_t extension = name.size() - at - 1;
    if (at > kNameLength || extension > kExtensionLength) continue;
    fits = true;
    uint8_t record[kEntryLength] = {};
    std::memcpy(record, name.data(), at);
    std::memcpy(record + kNameLength, name.data() + at + 1, extension);
    if (replacementName(PackEntry(record)) == name) return true;
  }
  if (!dot) {
    *why = "it has no dot; the name an entry forms always has one before its extension";
  } else if (!fits) {
    *why = "too long: an entry's name has at most " + std::to_string(kNameLength) +
           " bytes before the dot and " + std::to_string(kExtensionLength) + " after it";
  } else {
    *why = "no entry's name can hold it (a separator, a drive colon, or dots alone)";
  }
  return false;
}

}  // namespace

SourceFolder::Unused SourceFolder::unusedReport(size_t index, UnusedItem* report) {
  const ItemState& state = states_[index];
  report->name = items_[index].name;
  switch (state.use) {
    case Use::kUsed:
      return Unused::kNot;
    case Use::kEmpty:
      report->reason = UnusedReason::kEmpty;
      break;
    case Use::kUnreadable:
      report->reason = UnusedReason::kUnreadable;
      report->detail = state.detail;
      break;
    case Use::kAmbiguous:
      report->reason = UnusedReason::kAmbiguous;
      report->detail = state.detail;
      break;
    case Use::kOwnFile:
      report->reason = UnusedReason::kRunsOwnFile;
      break;
    case Use::kShadowed:
      report->reason = UnusedReason::kShadowed;
      report->detail = state.detail;
      break;
    case Use::kUnseen:
      return unseenReport(items_[index], report);
  }
  return Unused::kReported;
}

SourceFolder::Unused SourceFolder::unseenReport(const FolderItem& item, UnusedItem* report) {
  const std::string& reached = reachedAs(item);
  if (item.kind == FolderItem::Kind::kFolder) {
    report->reason = UnusedReason::kFolder;
  } else if (item.kind == FolderItem::Kind::kOther) {
    report->reason = UnusedReason::kNotAFile;
  } else if (!item.spelled && item.asciiAlias.empty() && item.shortName.empty()) {
    report->reason = UnusedReason::kNeverLookedUp;
    report->detail = "the code page can't spell its name";
  } else if (!hasHighByte(reached) && !someEntryForms(reached, &report->detail)) {
    report->reason = UnusedReason::kNeverLookedUp;
  } else if (std::string why = matcher_->whyNoFileOpens(reached); !why.empty()) {
    // An entry of a device's name opens the device, never this file: the
    // name is no near miss of its own.
    report->reason = UnusedReason::kNeverLookedUp;
    report->detail = std::move(why);
  } else if (usedUnderOtherName(reached)) {
    return Unused::kNot;
  } else {
    return Unused::kNoEntry;
  }
  return Unused::kReported;
}

std::vector<UnusedItem> SourceFolder::unused(uint32_t entryCount, const EntryName& entryName,
                                             size_t nearestFor) {
  std::vector<UnusedItem> found;
  found.reserve(items_.size());
  // For each, the item no entry forms the name of, whose nearest entry
  // name is sought, else kNone.
  constexpr size_t kNone = SIZE_MAX;
  std::vector<size_t> noEntry;
  for (size_t i = 0; i < items_.size(); ++i) {
    UnusedItem report;
    const Unused verdict = unusedReport(i, &report);
    if (verdict == Unused::kNot) continue;
    noEntry.push_back(verdict == Unused::kNoEntry ? i : kNone);
    found.push_back(std::move(report));
  }
  // Only the items a report prints need their order: a folder of 90,000
  // unused files is not sorted to print 20 of them.
  std::vector<size_t> order(found.size());
  for (size_t n = 0; n < order.size(); ++n) order[n] = n;
  const auto byName = [&found](size_t a, size_t b) { return found[a].name < found[b].name; };
  const size_t shown = std::min(nearestFor, order.size());
  if (shown < order.size()) {
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown),
                      order.end(), byName);
  } else {
    std::sort(order.begin(), order.end(), byName);
  }
  NearestNames nearest(entryCount, entryName);
  for (size_t k = 0; k < shown; ++k) {
    const size_t n = order[k];
    if (noEntry[n] == kNone) continue;
    UnusedItem& item = found[n];
    item.detail = nearest.nearestTo(reachedAs(items_[noEntry[n]]));
    // An entry has its very bytes, but the name is read as UTF-8: no near
    // miss, the two names meet.
    if (item.detail == item.name && matcher_->readsAsUtf8(item.name)) {
      item.reason = UnusedReason::kReadAsUtf8;
      item.detail.clear();
    }
  }
  // Into that order where they stand, one cycle of the order at a time.
  for (size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    UnusedItem first = std::move(found[start]);
    size_t hole = start;
    for (;;) {
      const size_t from = order[hole];
      order[hole] = hole;
      if (from == start) break;
      found[hole] = std::move(found[from]);
      hole = from;
    }
    found[hole] = std::move(first);
  }
  return found;
}

}  // namespace dunmarsh
