// Interrupts real rebuilds with SIGINT, SIGTERM and SIGHUP at moments spread
// over a run and over its last stretch (the flush to disk and the swap), with
// and without -b. After each: no "pack.tmp" stays, the archive path holds
// the old or the rebuilt archive (with -b, the backup matching it), and a run
// the signal reached ended by that signal. Prints how many signals it sent
// and where each left the data. Linux only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/expected_rebuild.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"
#include "tools/archive_writer.h"
#include "tools/random.h"

namespace dunmarsh {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kEntries = 600;
#else
constexpr uint32_t kEntries = 2000;
#endif

// Printed right before the rebuilt header is written: what follows is the
// flush to disk and the swap.
const char kLastStep[] = "Write head..";

// A whole file in one read: the test reads two of some 16 MiB per round.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::string();
  std::string bytes(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

enum class Left { kOld, kRebuilt, kOther };

struct Timing {
  Clock::duration whole{0};
  Clock::duration afterLastStep{0};
};

// One run, signalled `delay` after its start or, with `afterLastStep`, after
// kLastStep appeared in its output.
struct Round {
  int signal = SIGINT;
  bool backup = false;
  bool afterLastStep = false;
  Clock::duration delay{0};
};

class InterruptTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Random random(20261216);
    ArchiveBuilder builder;
    std::map<std::string, std::string> replacements;
    for (uint32_t i = 0; i < kEntries; ++i) {
      const std::string name = "e" + std::to_string(i);
      builder.entry(name, "dat", random.bytes(random.below(16 * 1024)));
      if (i % 10 == 3) replacements[name + ".dat"] = random.bytes(1 + random.below(8 * 1024));
    }
    old_ = new std::string(builder.build());
    std::optional<ExpectedRebuild> expected = expectedRebuild(*old_, replacements);
    rebuilt_ = new std::string(expected ? expected->archive : std::string());
    replacements_ = new std::map<std::string, std::string>(replacements);
  }
  static void TearDownTestSuite() {
    delete old_;
    delete rebuilt_;
    delete replacements_;
  }

  void SetUp() override {
    ASSERT_FALSE(rebuilt_->empty());
    tool_ = executableDirectory() + "/dunmarsh";
    fs::create_directory("source");
    for (const auto& [file, bytes] : *replacements_) writeWholeFile("source/" + file, bytes);
  }

  // Runs one round in a fresh directory and returns what it left there.
  // `status` gets the exit status, `sent` whether the signal went to a
  // running child; `timing`, when given, gets the lengths of the run.
  Left runRound(int index, const Round& round, bool signalIt, int* status, bool* sent,
                Timing* timing = nullptr) {
    const fs::path dir = scratch_.path() / ("round-" + std::to_string(index));
    fs::create_directory(dir);
    writeWholeFile((dir / "game.pak").string(), *old_);
    writeWholeFile((dir / "game.pak.bak").string(), "an earlier backup");
    std::vector<std::string> args{"game.pak", (scratch_.path() / "source").string(), "-s"};
    if (round.backup) args.push_back("-b");
    const std::string output = (scratch_.path() / "out.txt").string();

    const Clock::time_point start = Clock::now();
    Clock::time_point anchor = start;
    bool anchorSeen = !round.afterLastStep;
    RunningProcess child(tool_, args, dir.string(), output, (scratch_.path() / "err.txt").string());
    *sent = false;
    while (child.running()) {
      if (!anchorSeen && readWholeFile(output).find(kLastStep) != std::string::npos) {
        anchorSeen = true;
        anchor = Clock::now();
      }
      if (signalIt && anchorSeen && Clock::now() >= anchor + round.delay) {
        *sent = child.signal(round.signal);
        break;
      }
      ::usleep(50);
    }
    const ProcessResult end = child.wait();
    if (timing != nullptr) {
      timing->whole = Clock::now() - start;
      timing->afterLastStep = Clock::now() - anchor;
    }
    *status = end.status;
    interruptLine_.clear();
    EXPECT_EQ(otherLines(end.errors), "");

    const std::string archive = readFile(dir / "game.pak");
    const std::string backup = readFile(dir / "game.pak.bak");
    const bool tempLeft = fileExists((dir / "pack.tmp").string());
    fs::remove_all(dir);
    if (tempLeft) return Left::kOther;
    if (archive == *old_ && backup == "an earlier backup") return Left::kOld;
    if (archive == *rebuilt_ && backup == (round.backup ? *old_ : "an earlier backup"))
      return Left::kRebuilt;
    return Left::kOther;
  }

  // Standard error without the lines a round may print: the closing line,
  // the note on the earlier backup a -b round replaces, and the line an
  // interrupt ends the process with (kept in interruptLine_).
  std::string otherLines(const std::string& errors) {
    std::string rest;
    for (size_t at = 0; at < errors.size();) {
      const size_t end = std::min(errors.find('\n', at), errors.size() - 1) + 1;
      const std::string line = errors.substr(at, end - at);
      at = end;
      if (line.rfind("Interrupted: ", 0) == 0) {
        interruptLine_ = line;
      } else if (line.rfind("The earlier backup ", 0) != 0 && withoutClosingLine(line) != "") {
        rest += line;
      }
    }
    return rest;
  }

  static std::string* old_;
  static std::string* rebuilt_;
  static std::map<std::string, std::string>* replacements_;

  ScratchDir scratch_;
  std::string tool_;
  std::string interruptLine_;  // of the last round, with its line end; empty: none
};

std::string* InterruptTest::old_ = nullptr;
std::string* InterruptTest::rebuilt_ = nullptr;
std::map<std::string, std::string>* InterruptTest::replacements_ = nullptr;

TEST_F(InterruptTest, AnInterruptedRebuildLeavesNoTempFileAndAWholeArchive) {
  Timing timing;
  for (bool backup : {false, true}) {
    Round reference;
    reference.backup = backup;
    reference.afterLastStep = true;
    Timing measured;
    int status = -1;
    bool sent = false;
    EXPECT_EQ(runRound(0, reference, false, &status, &sent, &measured), Left::kRebuilt);
    EXPECT_EQ(status, 0);
    timing.whole = std::max(timing.whole, measured.whole);
    timing.afterLastStep = std::max(timing.afterLastStep, measured.afterLastStep);
  }
  ASSERT_FALSE(HasFailure());
  std::printf("an uninterrupted run: %.1f ms, %.1f ms of it after \"%s\"\n",
              std::chrono::duration<double, std::milli>(timing.whole).count(),
              std::chrono::duration<double, std::milli>(timing.afterLastStep).count(), kLastStep);

  std::vector<Round> rounds;
  const int kSpread = 8, kLastStretch = 6;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (int k = 0; k < kSpread + kLastStretch; ++k) {
      Round round;
      round.signal = signal;
      round.backup = (rounds.size() % 2) == 1;
      round.afterLastStep = k >= kSpread;
      round.delay = round.afterLastStep ? timing.afterLastStep * (k - kSpread) / kLastStretch
                                        : timing.whole * k / kSpread;
      rounds.push_back(round);
    }
  }

  int signalled = 0, endedBySignal = 0, endedFirst = 0;
  std::map<Left, int> left;
  for (size_t i = 0; i < rounds.size(); ++i) {
    const Round& round = rounds[i];
    SCOPED_TRACE(
        "round " + std::to_string(i) + ": signal " + std::to_string(round.signal) +
        (round.backup ? " with -b, " : " without -b, ") +
        std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(round.delay).count()) +
        " us after " + (round.afterLastStep ? kLastStep : "the start"));
    int status = -1;
    bool sent = false;
    const Left outcome = runRound(static_cast<int>(i) + 1, round, true, &status, &sent);
    EXPECT_NE(outcome, Left::kOther) << "pack.tmp left, or no whole archive";
    // A run that had already ended (a process that has exited but not yet
    // been waited for still takes a signal silently; under the
    // sanitizers, also one that came during the leak check after main, which
    // runs with signals blocked) ends as if it had never been sent one.
    if (sent && status == 0 && outcome == Left::kRebuilt) sent = false;
    if (sent) {
      ++signalled;
      ++left[outcome];
      if (status == 128 + round.signal) ++endedBySignal;
      EXPECT_EQ(status, 128 + round.signal) << "not ended by the signal";
      // What it left, in one line: nothing changed only when the old
      // archive stands.
      // (A signal that came before standard error was checked ends the
      // run without a word.)
      if (outcome == Left::kOld) {
        EXPECT_TRUE(interruptLine_.empty() ||
                    interruptLine_ == "Interrupted: nothing was changed.\n")
            << interruptLine_;
      } else {
        EXPECT_EQ(interruptLine_, "Interrupted: the rebuilt archive was already in place.\n");
      }
    } else {
      ++endedFirst;
      EXPECT_EQ(status, 0);
      EXPECT_EQ(outcome, Left::kRebuilt);
    }
  }
  std::printf("signals sent: %d (SIGINT, SIGTERM, SIGHUP), runs ended by their signal: %d\n",
              signalled, endedBySignal);
  std::printf(
      "  left: old archive %d, rebuilt archive %d, anything else %d; runs that ended before "
      "their signal: %d\n",
      left[Left::kOld], left[Left::kRebuilt], left[Left::kOther], endedFirst);
  EXPECT_GT(left[Left::kOld], 0) << "no signal came before the swap";
}

// dunpak x interrupted while it writes an entry's file (its part file, or
// an unnamed one): the file goes with the process, every file under an
// entry's name is whole, and the next extraction into the same folder
// succeeds.
TEST(DunpakInterruptTest, AnInterruptedExtractionLeavesNoPartFile) {
  ScratchDir scratch;
  const std::string dunpak = executableDirectory() + "/dunpak";
  Random random(20261215);
  ArchiveBuilder builder;
  std::map<std::string, std::string> entries;
  for (int i = 0; i < 3; ++i) {
    const std::string name = "big" + std::to_string(i);
    entries[name + ".dat"] = random.bytes(16 << 20);
    builder.entry(name, "dat", entries[name + ".dat"]);
  }
  writeWholeFile("game.pak", builder.build());
  const std::string output = (scratch.path() / "out.txt").string();
  const std::string errors = (scratch.path() / "err.txt").string();
  const bool unnamed = keepsUnnamedFiles();
  int interrupted = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (int delayMs : {0, 5, 20}) {
      SCOPED_TRACE("signal " + std::to_string(signal) + ", " + std::to_string(delayMs) + " ms");
      fs::remove_all("out");
      RunningProcess child(dunpak, {"x", "game.pak", "out", "-s"}, scratch.path().string(), output,
                           errors);
      // Signalled `delayMs` after a part file stands or, where no part file
      // is made, after the folder does.
      bool sent = false;
      while (child.running() && !sent) {
        std::error_code notYet;
        bool part = unnamed && fs::is_directory("out", notYet);
        for (const auto& file : fs::directory_iterator("out", notYet))
          part = part || file.path().extension() == ".dunpak-part";
        if (part) {
          ::usleep(delayMs * 1000);
          sent = child.signal(signal);
        }
      }
      const ProcessResult end = child.wait();
      if (sent && end.status != 0) {
        ++interrupted;
        EXPECT_EQ(end.status, 128 + signal);
      }
      for (const auto& file : fs::directory_iterator("out")) {
        const std::string name = file.path().filename().string();
        ASSERT_TRUE(entries.count(name)) << name << " left";
        EXPECT_TRUE(readFile(file.path()) == entries[name]) << name << " is not whole";
      }
      EXPECT_EQ(runProcess(dunpak, {"x", "game.pak", "out", "-s", "-f"}, scratch.path().string(),
                           output, errors)
                    .status,
                0);
    }
  }
  std::printf("dunpak x: %d of 9 extractions interrupted, no part file left\n", interrupted);
  EXPECT_GT(interrupted, 0);
}

}  // namespace
}  // namespace dunmarsh
