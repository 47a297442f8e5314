// What the rebuild and its dry run say about the source folder, on standard
// error: why the folder cannot be used, what in it replaced nothing, and the
// run's closing line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/disk.h"
#include "source_folder/source_folder.h"

namespace dunmarsh {

// Why the folder `folder` cannot be used (SourceFolder::open's reasons),
// naming it: one sentence, with no full stop at its end.
std::string sourceFolderProblem(const char* folder, DiskResult why);

// Why an item replaced nothing, in words: no path, no full stop at its end.
std::string unusedReason(const UnusedItem& item);

// The item with the entry name its reason gives (the nearest entry's, or
// the one two files matched) as `show` turns it (platform/display_name.h).
UnusedItem withEntryNameShown(const UnusedItem& item, std::string (*show)(const std::string&));

// One line for an item of `folder` that replaced nothing: its path and
// unusedReason, the names as the console shows them.
std::string unusedLine(const char* folder, const UnusedItem& item);

// The most "Not used" lines a rebuild prints: a folder of thousands of
// files would bury the "Get File:" lines and the closing line.
constexpr size_t kUnusedLinesShown = 20;

// unusedLine for each item, in order, up to kUnusedLinesShown; then one
// line for the rest, counted by reason: "... and 9,977 more files not used
// (9,975 named like no entry, 2 empty); dunpak plan lists them all."
void reportUnused(const char* folder, const UnusedItems& items, Console& err);

// The line that stands for the items past the first `shown` listed and
// those only counted, by reason; empty when there are none.
std::string moreUnusedLine(const UnusedItems& items, size_t shown);

// "Replaced N of M entries; ARCHIVE is now X bytes."
std::string closingLine(uint32_t replaced, uint32_t entries, const char* packPath, uint64_t size);

}  // namespace dunmarsh
