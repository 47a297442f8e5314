// The report of what in the folder replaced nothing, and why: names no
// entry has or can have, files that were empty, unreadable or ambiguous,
// the run's own files, and the nearest entry names of near misses.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "archive/replacement_path.h"
#include "platform/background_task.h"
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
    // Fields holding the two parts up to a NUL: a file's name holds none.
    const std::string_view whole(name);
    if (formsFileName(whole.substr(0, at), whole.substr(at + 1))) return true;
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

// The first unused items by name, at most `most` of them, kept in a heap
// whose top is the last of them; those offered past them are counted by
// reason.
class FirstUnused {
 public:
  static constexpr size_t kNone = SIZE_MAX;
  struct Listed {
    UnusedItem item;
    size_t noEntry;  // the item no entry forms the name of, else kNone
  };

  FirstUnused(size_t most, std::array<uint64_t, kUnusedReasons>* more)
      : most_(most), more_(*more) {}

  void offer(Listed entry) {
    if (most_ == SIZE_MAX) {
      listed.push_back(std::move(entry));
      return;
    }
    if (listed.size() == most_) {
      if (most_ == 0 || !byName(entry, listed.front())) {
        ++more_[static_cast<size_t>(entry.item.reason)];
        return;
      }
      std::pop_heap(listed.begin(), listed.end(), byName);
      ++more_[static_cast<size_t>(listed.back().item.reason)];
      listed.back() = std::move(entry);
    } else {
      listed.push_back(std::move(entry));
    }
    std::push_heap(listed.begin(), listed.end(), byName);
  }

  // The items kept, in the order of their names' bytes.
  std::vector<Listed> sorted() {
    if (most_ == SIZE_MAX) {
      std::sort(listed.begin(), listed.end(), byName);
    } else {
      std::sort_heap(listed.begin(), listed.end(), byName);
    }
    return std::move(listed);
  }

  std::vector<Listed> listed;

 private:
  static bool byName(const Listed& a, const Listed& b) { return a.item.name < b.item.name; }

  const size_t most_;
  std::array<uint64_t, kUnusedReasons>& more_;
};

}  // namespace

SourceFolder::Unused SourceFolder::unusedReport(size_t index, UnusedItem* report) const {
  report->name = items_[index].name;
  const auto detail = [this, index] {
    const auto found = details_.find(index);
    return found == details_.end() ? std::string() : found->second;
  };
  switch (uses_[index]) {
    case Use::kUsed:
      return Unused::kNot;
    case Use::kEmpty:
      report->reason = UnusedReason::kEmpty;
      break;
    case Use::kUnreadable:
      report->reason = UnusedReason::kUnreadable;
      report->detail = detail();
      break;
    case Use::kAmbiguous:
      report->reason = UnusedReason::kAmbiguous;
      report->detail = detail();
      break;
    case Use::kOwnFile:
      report->reason = UnusedReason::kRunsOwnFile;
      break;
    case Use::kShadowed:
      report->reason = UnusedReason::kShadowed;
      report->detail = detail();
      break;
    case Use::kUnseen:
      return unseenReport(items_[index], report);
  }
  return Unused::kReported;
}

SourceFolder::Unused SourceFolder::unseenReport(const FolderItem& item, UnusedItem* report) const {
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
  } else {
    return Unused::kNoEntry;
  }
  return Unused::kReported;
}

void SourceFolder::settleOtherNames() {
  if (usedIds_.empty()) return;
  for (size_t i = 0; i < items_.size(); ++i) {
    UnusedItem ignored;
    if (uses_[i] == Use::kUnseen && unseenReport(items_[i], &ignored) == Unused::kNoEntry &&
        usedUnderOtherName(reachedAs(items_[i])))
      uses_[i] = Use::kUsed;
  }
}

uint64_t UnusedItems::more() const {
  uint64_t sum = 0;
  for (const uint64_t n : moreByReason) sum += n;
  return sum;
}

UnusedItems SourceFolder::unused(uint32_t entryCount, const EntryName& entryName,
                                 size_t listedFor) {
  settleOtherNames();
  UnusedDraft draft = unusedDraft(listedFor);
  draft.nameNearest(entryCount, entryName);
  return std::move(draft.items);
}

UnusedDraft SourceFolder::unusedDraft(size_t listedFor) {
  const bool limited = listedFor < items_.size();
  UnusedDraft draft;
  UnusedItems& unused = draft.items;
  FirstUnused first(limited ? listedFor : SIZE_MAX, &unused.moreByReason);
  const auto pass = [this](size_t from, size_t to, FirstUnused* kept) {
    for (size_t i = from; i < to; ++i) {
      UnusedItem report;
      const Unused verdict = unusedReport(i, &report);
      if (verdict == Unused::kNot) continue;
      kept->offer({std::move(report), verdict == Unused::kNoEntry ? i : FirstUnused::kNone});
    }
  };
  // A pass over many items is made in two halves at once, as the entries'
  // nearest names are: the first of the two lists by name are the first
  // of all.
  if (!limited || items_.size() < NearestNames::kSplitPassFrom) {
    pass(0, items_.size(), &first);
  } else {
    const size_t half = items_.size() / 2;
    std::array<uint64_t, kUnusedReasons> laterMore{};
    FirstUnused later(listedFor, &laterMore);
    BackgroundTask second([&] { pass(half, items_.size(), &later); });
    pass(0, half, &first);
    second.wait();
    for (FirstUnused::Listed& entry : later.listed) first.offer(std::move(entry));
    for (size_t reason = 0; reason < kUnusedReasons; ++reason)
      unused.moreByReason[reason] += laterMore[reason];
  }
  std::vector<FirstUnused::Listed> listed = first.sorted();
  unused.listed.reserve(listed.size());
  for (FirstUnused::Listed& entry : listed) {
    if (entry.noEntry != FirstUnused::kNone) {
      draft.nearMisses.push_back({unused.listed.size(), reachedAs(items_[entry.noEntry]),
                                  matcher_->readsAsUtf8(entry.item.name)});
    }
    unused.listed.push_back(std::move(entry.item));
  }
  return draft;
}

void UnusedDraft::nameNearest(uint32_t entryCount, const EntryName& entryName) {
  std::vector<std::string> askedAbout;
  askedAbout.reserve(nearMisses.size());
  for (const NearMiss& miss : nearMisses) askedAbout.push_back(miss.name);
  const std::vector<std::string> nearest =
      NearestNames(entryCount, entryName).nearestToEach(askedAbout);
  for (size_t k = 0; k < nearMisses.size(); ++k) {
    UnusedItem& item = items.listed[nearMisses[k].line];
    item.detail = nearest[k];
    // An entry has its very bytes, but the name is read as UTF-8: no near
    // miss, the two names meet.
    if (item.detail == item.name && nearMisses[k].readsAsUtf8) {
      item.reason = UnusedReason::kReadAsUtf8;
      item.detail.clear();
    }
  }
  nearMisses.clear();
}

}  // namespace dunmarsh
