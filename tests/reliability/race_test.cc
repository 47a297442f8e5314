// Two real runs at once in one current directory, each on an archive of its
// own, the second started at delays spread over the first one's length.
// Both write "pack.tmp" there: one must own it until its rebuilt archive
// stands, and the other must stop at once with status 21, changing nothing.
// After every trial each archive is whole (the old one or its own rebuilt
// one, never a mix of both), status 0 comes only with the rebuilt archive in
// place, and no "pack.tmp" is left. Natively and, built for Windows, under
// Wine: the 32-bit build also under qemu-i386, where a run's start-up is
// most of its length and varies by more than the time it holds "pack.tmp",
// so that delays spread over a run's length may all miss; the delay is then
// narrowed down, from which archive was rebuilt first, until the runs meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/expected_rebuild.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"
#include "tools/archive_writer.h"
#include "tools/random.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <sys/stat.h>
#include <time.h>
#endif

namespace dunmarsh {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Large enough that two runs overlap: some 150 MiB each, as the archives of
// a real game are.
constexpr uint32_t kEntries = 40;
constexpr size_t kEntrySize = 1 << 20;
const char kBusy[] =
    "Another run or program is using pack.tmp in the current directory. "
    "Nothing was changed.";

void sleepFor(std::chrono::microseconds delay) {
#ifdef _WIN32
  Sleep(static_cast<DWORD>(delay.count() / 1000));
#else
  struct timespec wait = {static_cast<time_t>(delay.count() / 1000000),
                          static_cast<long>(delay.count() % 1000000) * 1000};
  while (nanosleep(&wait, &wait) != 0) {
  }
#endif
}

// When `path` was last written, in the file system's own units: which of
// two rebuilt archives was rebuilt first. (std::filesystem gives whole
// seconds under mingw.)
int64_t lastWritten(const std::string& path) {
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
         data.ftLastWriteTime.dwLowDateTime;
#else
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
#endif
}

// The whole file in one read: the archives are large.
std::string contentOf(const std::string& path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  if (error) return "(none)";
  std::string bytes(static_cast<size_t>(size), '\0');
  std::ifstream in(path, std::ios::binary);
  if (!in.read(&bytes[0], static_cast<std::streamsize>(size))) return "(unreadable)";
  return bytes;
}

struct Game {
  std::string name;
  std::string old;
  std::string rebuilt;
};

// Entries e000.dat to e149.dat; the source directory replaces the first.
Game makeGame(const std::string& name, uint64_t seed,
              const std::map<std::string, std::string>& replacements) {
  // One random block per archive, each entry's copy stamped with its name:
  // a mix of two archives, or of two entries, shows.
  const std::string block = Random(seed).bytes(kEntrySize);
  ArchiveBuilder builder;
  for (uint32_t i = 0; i < kEntries; ++i) {
    char entry[8];
    std::snprintf(entry, sizeof entry, "e%03u", i);
    builder.entry(entry, "dat", std::string(entry) + block.substr(4));
  }
  Game game{name, builder.build(), ""};
  std::optional<ExpectedRebuild> expected = expectedRebuild(game.old, replacements);
  if (expected) game.rebuilt = expected->archive;
  return game;
}

class RaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    tool_ = executableDirectory() + "\\dunmarsh.exe";
#else
    tool_ = executableDirectory() + "/dunmarsh";
#endif
    ASSERT_TRUE(fs::exists(tool_)) << tool_;
    const std::map<std::string, std::string> replacements = {{"e000.dat", "a new first entry"}};
    fs::create_directory("mods");
    writeWholeFile("mods/e000.dat", replacements.at("e000.dat"));
    games_ = {makeGame("A.pak", 1, replacements), makeGame("B.pak", 2, replacements)};
    for (const Game& game : games_) ASSERT_FALSE(game.rebuilt.empty());
  }

  StartedProcess start(const Game& game, int which) {
    const std::string base = scratch_.path().string() + ".run" + std::to_string(which);
    return startProcess(tool_, {game.name, "mods", "-s"}, scratch_.path().string(), base + ".out",
                        base + ".err");
  }

  void restore() {
    for (const Game& game : games_) {
      if (contentOf(game.name) != game.old) writeWholeFile(game.name, game.old);
    }
  }

  // Both runs, the second started `delay` after the first (before it, when
  // negative), each checked. Returns whether one stopped for the other;
  // when neither did, `secondFirst` says whether B.pak was rebuilt first.
  bool trial(std::chrono::microseconds delay, bool* secondFirst) {
    SCOPED_TRACE("second run started after " + std::to_string(delay.count() / 1000) + " ms");
    restore();
    // Each run is started from a thread of its own: wine returns from
    // starting a program only once it is up, which takes seconds under an
    // emulator, and started one after the other the second run's start-up
    // would queue behind the first's.
    StartedProcess first, second;
    const std::chrono::microseconds none{0};
    std::thread startFirst([&] {
      sleepFor(std::max(none, -delay));
      first = start(games_[0], 1);
    });
    std::thread startSecond([&] {
      sleepFor(std::max(none, delay));
      second = start(games_[1], 2);
    });
    startFirst.join();
    startSecond.join();
    const ProcessResult ends[] = {waitForProcess(first), waitForProcess(second)};
    bool overlapped = false;
    for (int i = 0; i < 2; ++i) overlapped |= checkEnd(games_[i], ends[i]);
    EXPECT_FALSE(fileExists("pack.tmp")) << "pack.tmp was left behind";
    *secondFirst = lastWritten("B.pak") < lastWritten("A.pak");
    return overlapped;
  }

  // Checks one run's end and its archive; true when it stopped for the other.
  bool checkEnd(const Game& game, const ProcessResult& end) {
    SCOPED_TRACE(game.name);
    EXPECT_TRUE(end.started);
    const std::string now = contentOf(game.name);
    if (end.status == 0) {
      EXPECT_EQ(withoutClosingLine(end.errors), "");
      EXPECT_TRUE(now == game.rebuilt) << "status 0 but the rebuilt archive does not stand";
      return false;
    }
    EXPECT_EQ(end.status, 21) << end.output << end.errors;
    EXPECT_NE(end.errors.find(kBusy), std::string::npos) << end.errors;
    EXPECT_TRUE(now == game.old) << "a run that stopped changed its archive";
    return true;
  }

  ScratchDir scratch_;
  std::string tool_;
  std::vector<Game> games_;
};

TEST_F(RaceTest, SecondRunStopsAndEveryArchiveStaysWhole) {
  // One run alone, to spread the delays over its length.
  restore();
  const Clock::time_point began = Clock::now();
  StartedProcess alone = start(games_[0], 0);
  ProcessResult result = waitForProcess(alone);
  const auto length = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);
  ASSERT_EQ(result.status, 0) << result.output;
  ASSERT_TRUE(contentOf("A.pak") == games_[0].rebuilt);
  std::cout << "one run takes " << length.count() / 1000 << " ms\n";

  // The delays that put the second run too early and too late so far: the
  // runs meet between them.
  auto early = -length, late = length;
  int trials = 0, overlapped = 0;
  auto tryDelay = [&](std::chrono::microseconds delay) {
    bool secondFirst = false;
    ++trials;
    const bool met = trial(delay, &secondFirst);
    std::cout << "second run after " << delay.count() / 1000 << " ms: "
              << (met           ? "one stopped"
                  : secondFirst ? "B rebuilt first"
                                : "A rebuilt first")
              << "\n";
    if (met) {
      ++overlapped;
    } else if (secondFirst) {
      early = std::max(early, delay);
    } else {
      late = std::min(late, delay);
    }
  };
  for (int eighths : {0, 1, 2, 4, 6}) {
    tryDelay(length * eighths / 8);
    if (HasFailure()) return;
  }
  // Halving the interval between the latest early and the earliest late
  // delay: a run's start-up under an emulator varies, so a few more tries.
  for (int more = 0; more < 10 && overlapped == 0; ++more) {
    tryDelay((early + late) / 2);
    if (HasFailure()) return;
  }
  EXPECT_GT(overlapped, 0) << "no trial had two runs at once";
  std::cout << overlapped << " of " << trials << " trials had one run stop for the other\n";
}

}  // namespace
}  // namespace dunmarsh
