// Real rebuilds under a limit on the address space (ulimit -v), swept across
// the limits at which the run's allocations happen: the entry table, the
// file layer's buffers, the pieces, the replacement files' blocks, the
// message strings. At every limit the run either succeeds, or ends with
// status 3, the archive unchanged and no "pack.tmp" left; it never aborts.
// Linux only, and not under the sanitizers, whose shadow memory does not
// fit under such limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/expected_rebuild.h"
#include "tests/support/process.h"
#include "tests/support/sanitizer.h"
#include "tests/support/scratch_dir.h"
#include "tools/archive_writer.h"
#include "tools/random.h"

namespace dunmarsh {
namespace {

namespace fs = std::filesystem;

const char kBanner[] = "\tPack Archive Tools";

class MemoryLimitTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef DUNMARSH_UNDER_SANITIZER
    GTEST_SKIP() << "limits on the address space do not work under the sanitizers";
#endif
    tool_ = executableDirectory() + "/dunmarsh";
    ASSERT_TRUE(fs::exists(tool_)) << tool_;
  }

  // Runs the tool on game.pak with the address space limited to `kib`.
  ProcessResult runLimited(uint64_t kib) {
    const std::string base = scratch_.path().string();
    return runProcess("/bin/sh",
                      {"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\"", tool_,
                       "game.pak", "mods", "-s"},
                      base, base + ".out", base + ".err");
  }

  // One run at `kib`, checked; the archive is put back afterwards. Returns
  // the status.
  int tryLimit(uint64_t kib, const std::string& old, const std::string& rebuilt) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kib));
    writeWholeFile("game.pak", old);
    const ProcessResult end = runLimited(kib);
    const std::string archive = readWholeFile("game.pak");
    EXPECT_FALSE(fileExists("pack.tmp")) << end.output;
    if (end.status == 0) {
      EXPECT_TRUE(archive == rebuilt) << "status 0 without the rebuilt archive";
    } else {
      EXPECT_TRUE(archive == old) << "a failed run changed the archive: " << end.output;
      // Only a program that the system could not even load (the shell's
      // 127, nothing written) may end otherwise; once started, running out
      // of memory is status 3.
      if (end.status != 127 || !end.output.empty()) {
        EXPECT_EQ(end.status, 3) << end.output << end.errors;
      }
      if (end.output.compare(0, sizeof kBanner - 1, kBanner) == 0) {
        const std::string ending = "Nothing was changed.\n";
        EXPECT_TRUE(end.errors.size() >= ending.size() &&
                    end.errors.compare(end.errors.size() - ending.size(), ending.size(), ending) ==
                        0)
            << end.errors;
        EXPECT_NE(end.errors.find("Not enough memory"), std::string::npos) << end.errors;
      }
    }
    return end.status;
  }

  // The lowest limit, in KiB, at which the run succeeds, assuming every
  // larger limit lets it succeed too.
  uint64_t lowestWorkingLimit(const std::string& old, const std::string& rebuilt) {
    uint64_t fails = 1024, works = 1024 * 1024;
    while (works - fails > 4) {
      const uint64_t middle = (fails + works) / 2;
      (tryLimit(middle, old, rebuilt) == 0 ? works : fails) = middle;
    }
    return works;
  }

  // Every `step` KiB over the `span` KiB below the lowest working limit.
  void sweep(const std::string& old, const std::string& rebuilt, uint64_t span, uint64_t step) {
    const uint64_t lowest = lowestWorkingLimit(old, rebuilt);
    int outOfMemory = 0, tried = 0;
    for (uint64_t kib = lowest > span ? lowest - span : 4; kib <= lowest + 4; kib += step) {
      outOfMemory += tryLimit(kib, old, rebuilt) == 3;
      ++tried;
      if (HasFailure()) break;
    }
    std::cout << "lowest working limit " << lowest << " KiB; " << tried << " limits tried, "
              << outOfMemory << " ran out of memory\n";
    EXPECT_GT(outOfMemory, 0) << "the sweep never reached the run's allocations";
  }

  ScratchDir scratch_;
  std::string tool_;
};

// A large table of empty entries and nothing else: the table's block, then
// the small buffers and strings that come after it.
TEST_F(MemoryLimitTest, LargeTableOfEmptyEntries) {
  const std::string old = headerBytes(0, 0, 0, 50000) + std::string(50000 * 48 + 2, '\0');
  std::optional<ExpectedRebuild> expected = expectedRebuild(old, {});
  ASSERT_TRUE(expected);
  fs::create_directory("mods");
  sweep(old, expected->archive, 2 * 1024, 16);
}

// Small and large entries, gaps, and replacement files: the read-ahead and
// write-behind buffers as they grow, the pieces, the replacement blocks.
TEST_F(MemoryLimitTest, EntriesOfEverySize) {
  Random random(15);
  ArchiveBuilder builder;
  std::map<std::string, std::string> replacements;
  for (uint32_t i = 0; i < 400; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "e%03u", i);
    const size_t size = i % 100 == 50 ? 300 * 1024 : random.below(6 * 1024);
    builder.entry(name, "dat", random.bytes(size), i % 7 == 0 ? "gap" : "");
    if (i % 40 == 3) replacements[std::string(name) + ".dat"] = random.bytes(i * 700 + 1);
  }
  const std::string old = builder.build();
  std::optional<ExpectedRebuild> expected = expectedRebuild(old, replacements);
  ASSERT_TRUE(expected);
  fs::create_directory("mods");
  for (const auto& [file, bytes] : replacements) writeWholeFile("mods/" + file, bytes);
  sweep(old, expected->archive, 2 * 1024, 16);
}

// dunpak's verbs under the same limits: each either does its job or ends
// with status 3 and a line, never an abort, and an extraction leaves no part
// file and no file that is not whole.
class DunpakMemoryLimitTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef DUNMARSH_UNDER_SANITIZER
    GTEST_SKIP() << "limits on the address space do not work under the sanitizers";
#endif
    dunpak_ = executableDirectory() + "/dunpak";
    ASSERT_TRUE(fs::exists(dunpak_)) << dunpak_;
  }

  ProcessResult runLimited(uint64_t kib, const std::vector<std::string>& args) {
    const std::string base = scratch_.path().string();
    std::vector<std::string> shellArgs{
        "-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\"", dunpak_};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    return runProcess("/bin/sh", shellArgs, base, base + ".out", base + ".err");
  }

  // What an extraction left in out/: only whole files of entries.
  void expectWholeFiles(const std::map<std::string, std::string>& entries) {
    std::error_code none;
    for (const auto& file : fs::directory_iterator("out", none)) {
      const std::string name = file.path().filename().string();
      ASSERT_TRUE(entries.count(name)) << name << " left";
      EXPECT_TRUE(readWholeFile(file.path().string()) == entries.at(name)) << name;
    }
  }

  // Every `step` KiB from the lowest limit at which the verb works down by
  // `span` KiB. Returns how many ran out of memory.
  int sweep(const std::vector<std::string>& args, const std::map<std::string, std::string>& entries,
            uint64_t span, uint64_t step) {
    uint64_t fails = 1024, works = 1024 * 1024;
    while (works - fails > 4) {
      const uint64_t middle = (fails + works) / 2;
      fs::remove_all("out");
      (runLimited(middle, args).status == 0 ? works : fails) = middle;
    }
    int outOfMemory = 0;
    for (uint64_t kib = works - span; kib <= works + 4; kib += step) {
      SCOPED_TRACE("ulimit -v " + std::to_string(kib));
      fs::remove_all("out");
      const ProcessResult end = runLimited(kib, args);
      // Not even loaded (the shell's 127, with the loader's complaint), or
      // no room for the reserve that lets it say so (3 in silence): nothing
      // was started.
      if (end.status == 127 && end.output.empty()) continue;
      if (end.status == 3 && end.output.empty() && end.errors.empty()) continue;
      if (end.status != 0) {
        EXPECT_EQ(end.status, 3) << end.output << end.errors;
        EXPECT_NE(end.errors.find("nough memory"), std::string::npos) << end.errors;
        ++outOfMemory;
      }
      expectWholeFiles(entries);
      if (HasFailure()) break;
    }
    std::cout << args[0] << ": lowest working limit " << works << " KiB; " << outOfMemory
              << " ran out of memory\n";
    return outOfMemory;
  }

  ScratchDir scratch_;
  std::string dunpak_;
};

TEST_F(DunpakMemoryLimitTest, EveryVerbEndsWithStatus3) {
  Random random(23);
  ArchiveBuilder builder;
  std::map<std::string, std::string> entries;
  for (uint32_t i = 0; i < 1000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "e%04u", i);
    const std::string bytes = random.bytes(i % 250 == 7 ? 400 * 1024 : random.below(64));
    builder.entry(name, "dat", bytes);
    entries[std::string(name) + ".dat"] = bytes;
  }
  writeWholeFile("game.pak", builder.build());
  for (const char* verb : {"test", "list"})
    EXPECT_GT(sweep({verb, "game.pak"}, entries, 512, 32), 0) << verb;
  EXPECT_GT(sweep({"x", "game.pak", "out", "-s", "-f"}, entries, 512, 32), 0);
}

}  // namespace
}  // namespace dunmarsh
