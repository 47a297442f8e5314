// libFuzzer target: the input is an archive, rebuilt on an in-memory disk.
//
// The header's two free words, which the tool passes through untouched,
// steer the run, so that mutating them explores the options:
//   word0 bytes 0..2  length of the replacement file for entries 0..2
//                     (0 makes an empty file, which counts as absent)
//   word1 byte 0      bit k set: entry k (k < 3) has no replacement file
//   word1 byte 1      bit 0: no backup (-b), bit 1: silent (-s),
//                     bit 2: no earlier backup, bit 3: a leftover pack.tmp,
//                     bit 4: the source directory is missing
// A replacement file's bytes are taken from the input, scrambled.
//
// After the run: with status 0 the archive path holds a well-formed archive
// whose table differs from the old one only in the fields a rebuild
// rewrites, whose entries hold their old stored bytes or their file's bytes
// at their new offsets, which equals an independent computation of the
// rebuild, and which a second rebuild without replacements leaves the same.
// With any other status nothing on the disk has changed.
//
// The input is also extracted with dunpak into an empty directory: nothing
// is written outside it, no part file stays, every file holds its entry's
// stored bytes; and where every entry is unpacked, stored as long as it
// unpacks, and named once, a rebuild from that directory gives the same
// archive as a rebuild from an empty one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "dunpak/command_line.h"
#include "dunpak/exit_status.h"
#include "dunpak/extract.h"
#include "platform/console.h"
#include "rebuild/rebuild.h"
#include "source_folder/name_folding.h"
#include "source_folder/name_reading.h"
#include "tests/support/expected_rebuild.h"
#include "tests/support/memory_disk.h"
#include "tests/support/string_console.h"
#include "tools/archive_writer.h"

namespace dunmarsh {
namespace {

const char kArchive[] = "game.pak";
const char kBackup[] = "game.pak.bak";
const char kSourceDir[] = "src";
constexpr size_t kHeader = 16, kRecord = 48, kTrailer = 2;
// Inputs past this are skipped: many overlapping entries can make the
// output grow with the square of the input, which is no tool fault.
constexpr size_t kMaxInput = 1 << 16;

[[noreturn]] void finding(const char* what, const std::string& detail = std::string()) {
  std::fprintf(stderr, "rebuild_fuzzer: %s %s\n", what, detail.c_str());
  std::abort();
}

void require(bool ok, const char* what, const std::string& detail = std::string()) {
  if (!ok) finding(what, detail);
}

uint8_t byteAt(const std::string& input, size_t at) {
  return at < input.size() ? static_cast<uint8_t>(input[at]) : 0;
}

std::string fieldText(const std::string& record, size_t at, size_t width) {
  std::string text = record.substr(at, width);
  return text.substr(0, text.find('\0'));
}

struct Setup {
  RebuildSettings options;
  MemoryDisk disk;
  std::map<std::string, std::string> replacements;  // "name.ext" -> bytes
};

// "name.ext" of the record at `at`.
std::string keyAt(const std::string& input, uint64_t at) {
  const std::string record = input.substr(at, kRecord);
  return fieldText(record, 0, 21) + "." + fieldText(record, 21, 3);
}

// A name with every ASCII letter in lower case, byte by byte: it folds more
// than the tool does (which leaves the second byte of a double-byte
// character alone), so what it finds apart is surely apart.
std::string foldedBytes(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return name;
}

// Whether some entry whose record lies inside the input forms a name that
// differs from `key` only in case: the tool would give that entry the file
// too, as Windows would, which the expected rebuild does not model. Case
// here is ASCII case byte by byte, and also the tool's own fold, which
// folds letters beyond ASCII (full-width, Greek) that bytes do not show.
bool anotherEntryFoldsTo(const std::string& input, uint64_t tableAt, uint32_t count,
                         const std::string& key) {
  const std::string folded = foldedBytes(key);
  for (uint64_t i = 0; i < count && tableAt + (i + 1) * kRecord <= input.size(); ++i) {
    const std::string other = keyAt(input, tableAt + i * kRecord);
    if (other != key && (foldedBytes(other) == folded || foldCase(other) == foldCase(key)))
      return true;
  }
  return false;
}

// Places the replacement files the control bytes ask for, for those of the
// first three entries whose record lies inside the input.
void addReplacements(const std::string& input, Setup* setup) {
  const uint64_t tableAt = kHeader + uint64_t{readLe32(input, 8)};
  const uint32_t count = readLe32(input, 12);
  for (uint32_t k = 0; k < 3 && k < count; ++k) {
    if (byteAt(input, 4) & (1u << k)) continue;
    const uint64_t at = tableAt + uint64_t{k} * kRecord;
    if (at + kRecord > input.size()) break;
    const std::string record = input.substr(at, kRecord);
    const std::string name = fieldText(record, 0, 21);
    const std::string key = name + "." + fieldText(record, 21, 3);
    const std::string path = std::string(kSourceDir) + "/" + key;
    // The tool never looks up a name that could leave the directory, nor
    // one of dots alone ("" and ".." make "...", which Windows would open
    // as the directory itself); other names get a file only where it stays
    // a plain file inside it (an empty name and extension would name the
    // directory itself).
    // Nor a name the locale reads as UTF-8: it stands for another entry's
    // name (source_folder/name_reading.h), which the expected rebuild does
    // not model.
    if (name == "." || name == ".." || key.find_first_not_of('.') == std::string::npos ||
        key.find_first_of("/\\:") != std::string::npos || MemoryDisk::normalise(path) != path ||
        anotherEntryFoldsTo(input, tableAt, count, key) ||
        NameReading::ofLocale().readsAsUtf8(key)) {
      continue;
    }
    std::string bytes(byteAt(input, k), '\0');
    for (size_t j = 0; j < bytes.size(); ++j) {
      bytes[j] =
          static_cast<char>(byteAt(input, (kHeader + 13 * k + j) % input.size()) ^ (0x5a + k));
    }
    setup->disk.putFile(path, bytes);
    setup->replacements[key] = bytes;
  }
}

void makeSetup(const std::string& input, Setup* setup) {
  const uint8_t flags = byteAt(input, 5);
  setup->options.packPath = kArchive;
  setup->options.sourceDir = kSourceDir;
  setup->options.backup = !(flags & 1);
  setup->options.silent = (flags & 2) != 0;
  setup->disk.putFile(kArchive, input);
  if (!(flags & 4)) setup->disk.putFile(kBackup, "earlier backup");
  if (flags & 8) setup->disk.putFile(kTempFileName, std::string(300, 'S'));
  if (!(flags & 16)) {
    setup->disk.makeDirectory(kSourceDir);
    if (input.size() >= kHeader) addReplacements(input, setup);
  }
}

// The replaced entries, by the same rule the tool follows: a non-empty file
// under the entry's name. Names never looked up have no file (see above).
bool isReplaced(const std::map<std::string, std::string>& replacements, const std::string& key) {
  auto found = replacements.find(key);
  return found != replacements.end() && !found->second.empty();
}

// The output against the input, field by field and piece by piece.
void checkStructure(const std::string& input, const std::string& output,
                    const std::map<std::string, std::string>& replacements) {
  require(output.size() >= kHeader + kTrailer, "output shorter than a header and trailer");
  require(output.compare(0, 8, input, 0, 8) == 0, "header words changed");
  const uint32_t count = readLe32(input, 12);
  require(readLe32(output, 12) == count, "entry count changed");
  const uint64_t oldTable = kHeader + uint64_t{readLe32(input, 8)};
  const uint64_t newTable = kHeader + uint64_t{readLe32(output, 8)};
  const uint64_t tableSize = uint64_t{count} * kRecord + kTrailer;
  require(newTable + tableSize == output.size(), "output does not end with its table");
  require(output.compare(newTable + tableSize - kTrailer, kTrailer, input,
                         oldTable + tableSize - kTrailer, kTrailer) == 0,
          "table trailer changed");

  for (uint32_t i = 0; i < count; ++i) {
    const std::string before = input.substr(oldTable + uint64_t{i} * kRecord, kRecord);
    const std::string after = output.substr(newTable + uint64_t{i} * kRecord, kRecord);
    const std::string entry = "entry " + std::to_string(i);
    const std::string key = fieldText(before, 0, 21) + "." + fieldText(before, 21, 3);
    const bool replaced = isReplaced(replacements, key);
    // Name, extension and tail always pass through; sizes and flag unless
    // the entry was replaced.
    require(after.compare(0, 24, before, 0, 24) == 0, "name or extension changed", entry);
    require(after.compare(37, 11, before, 37, 11) == 0, "entry tail changed", entry);
    const uint64_t at = kHeader + uint64_t{readLe32(after, 24)};
    const uint32_t stored = readLe32(after, 32);
    require(at + stored <= newTable, "entry lies outside the data area", entry);
    if (replaced) {
      const std::string& file = replacements.at(key);
      require(stored == file.size() && readLe32(after, 28) == file.size() && after[36] == 0,
              "replaced entry's sizes or flag", entry);
      require(output.compare(at, stored, file) == 0, "replaced entry's bytes", entry);
    } else {
      require(after.compare(28, 9, before, 28, 9) == 0, "copied entry's sizes or flag", entry);
      const uint64_t from = kHeader + uint64_t{readLe32(before, 24)};
      if (stored > 0) {
        require(from + stored <= input.size(), "copied bytes from outside the archive", entry);
        require(output.compare(at, stored, input, from, stored) == 0, "copied entry's bytes",
                entry);
      }
    }
  }
}

struct Result {
  PackResult status;
  std::string console;
};

Result rebuild(Setup& setup) {
  StringConsole console;
  // One console for both streams: the fuzzer looks at the disk, and shows
  // the messages only to explain a finding.
  const PackResult status = runRebuild(setup.options, setup.disk, console, console);
  require(setup.disk.openFileCount() == 0, "a file was left open");
  return {status, console.text()};
}

// Whether the input, taken as an archive, goes on after its entry table.
bool hasBytesAfterTable(const std::string& input) {
  if (input.size() < kHeader) return false;
  const uint64_t tableEnd =
      kHeader + uint64_t{readLe32(input, 8)} + uint64_t{readLe32(input, 12)} * kRecord + kTrailer;
  return input.size() > tableEnd;
}

// Whether the input's header gives no entries and bytes follow its table:
// a file read as an archive (a file of zeros, an executable), which a run
// refuses, with a backup too, as no pack archive.
bool noEntriesAndBytesAfter(const std::string& input) {
  return input.size() >= kHeader && readLe32(input, 12) == 0 && hasBytesAfterTable(input);
}

void fuzzOne(const std::string& input) {
  Setup setup;
  makeSetup(input, &setup);
  std::map<std::string, std::string> before = setup.disk.files();
  const Result first = rebuild(setup);
  const std::optional<ExpectedRebuild> expected = expectedRebuild(input, setup.replacements);

  if (first.status != PackResult::kDone) {
    // A missing source folder is refused, once the archive has been found
    // sound; the archive's own damage is told first.
    const bool noFolder = !setup.disk.exists(kSourceDir);
    require(first.status == PackResult::kDamaged ||
                (noFolder && first.status == PackResult::kNoSourceFolder),
            "unexpected status", std::to_string(static_cast<int>(first.status)));
    if (first.status == PackResult::kNoSourceFolder) {
      require(setup.disk.files() == before, "a refused folder changed the disk", first.console);
      return;
    }
    // A whole archive is refused only for bytes after its table that no
    // backup keeps, or as no pack archive at all.
    require(!expected || (!setup.options.backup && hasBytesAfterTable(input)) ||
                noEntriesAndBytesAfter(input),
            "a whole archive was refused", first.console);
    // Only a leftover pack.tmp may go: a run empties it when it starts.
    std::map<std::string, std::string> after = setup.disk.files();
    if (!after.count(kTempFileName)) before.erase(kTempFileName);
    require(after == before, "a failed run changed the disk", first.console);
    return;
  }
  require(expected.has_value(), "a damaged archive was rebuilt", first.console);
  const std::optional<std::string> output = setup.disk.file(kArchive);
  require(output.has_value(), "no archive after status 0");
  require(*output == expected->archive, "output differs from the expected rebuild");
  checkStructure(input, *output, setup.replacements);
  require(!setup.disk.exists(kTempFileName), "pack.tmp left after status 0");
  if (setup.options.backup) require(setup.disk.file(kBackup) == input, "backup is not the input");
  for (const auto& [name, bytes] : before) {
    if (name.compare(0, 4, "src/") == 0)
      require(setup.disk.file(name) == bytes, "source changed", name);
  }

  // Rebuilt once, the archive is laid out in order: a rebuild without
  // replacements gives it back byte for byte.
  Setup again;
  again.options.packPath = kArchive;
  again.options.sourceDir = kSourceDir;
  again.disk.putFile(kArchive, *output);
  again.disk.makeDirectory(kSourceDir);
  const Result second = rebuild(again);
  require(second.status == PackResult::kDone, "second rebuild failed", second.console);
  require(again.disk.file(kArchive) == *output, "second rebuild changed the archive");
}

// Whether the round trip must give the archive back: every entry unpacked,
// stored as long as it unpacks, and its name.ext given once.
bool roundTripHolds(const std::string& input) {
  const uint64_t table = kHeader + uint64_t{readLe32(input, 8)};
  const uint32_t count = readLe32(input, 12);
  std::map<std::string, int> seen;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string record = input.substr(table + uint64_t{i} * kRecord, kRecord);
    if (record[36] != 0 || readLe32(record, 28) != readLe32(record, 32)) return false;
    if (++seen[fieldText(record, 0, 21) + "." + fieldText(record, 21, 3)] > 1) return false;
  }
  return true;
}

void extractAndRebuild(const std::string& input) {
  MemoryDisk disk;
  disk.putFile(kArchive, input);
  DunpakOptions options;
  options.verb = Verb::kExtract;
  options.archive = kArchive;
  options.dir = "x";
  options.silent = true;
  StringConsole console;
  const DunpakStatus status = runExtract(options, disk, console, console);
  require(disk.openFileCount() == 0, "extract left a file open");
  require(disk.file(kArchive) == input, "extract changed the archive");
  for (const auto& [name, bytes] : disk.files()) {
    if (name == kArchive) continue;
    require(name.compare(0, 2, "x/") == 0, "extract wrote outside its directory", name);
    // A part file is an entry's path plus the suffix; an entry's own path
    // may hold the suffix's text, but never ends in it (an extension has
    // at most three bytes).
    const std::string part = ".dunpak-part";
    require(name.size() < part.size() ||
                name.compare(name.size() - part.size(), part.size(), part) != 0,
            "a part file stayed", name);
  }
  if (status != DunpakStatus::kDone) {
    require(status == DunpakStatus::kDamaged || status == DunpakStatus::kNotWritten,
            "unexpected extract status", console.text());
    if (status == DunpakStatus::kDamaged)
      require(disk.files().size() == 1, "damaged, yet files written");
    return;
  }
  if (!roundTripHolds(input)) return;

  RebuildSettings rebuildOptions;
  rebuildOptions.packPath = kArchive;
  rebuildOptions.sourceDir = "x";
  rebuildOptions.silent = true;
  MemoryDisk withFiles(disk);
  withFiles.makeDirectory(rebuildOptions.sourceDir);  // none made by an archive of no entries
  MemoryDisk plain;
  plain.putFile(kArchive, input);
  plain.makeDirectory(rebuildOptions.sourceDir);
  StringConsole first, second;
  const Result a = {runRebuild(rebuildOptions, withFiles, first, first), first.text()};
  const Result b = {runRebuild(rebuildOptions, plain, second, second), second.text()};
  require(a.status == b.status, "round trip: statuses differ", a.console + b.console);
  require(withFiles.file(kArchive) == plain.file(kArchive),
          "round trip: the rebuilt archives differ");
}

}  // namespace
}  // namespace dunmarsh

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > dunmarsh::kMaxInput) return -1;  // not added to the corpus
  const std::string input(reinterpret_cast<const char*>(data), size);
  dunmarsh::fuzzOne(input);
  dunmarsh::extractAndRebuild(input);
  return 0;
}
