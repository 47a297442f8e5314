// Interrupts end the process, so each case runs as a death test, in a child
// process of its own, and the parent looks at what the child left on disk.
#include "platform/interrupts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/scratch_dir.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace dunmarsh {
namespace {

// A fixed name in the current directory: on Windows the death test's child
// is this executable run again, which must find the same file.
const char kOwned[] = "interrupts_test.tmp";

#ifdef _WIN32
const int kSignals[] = {0};  // Ctrl+C, whatever the number
::testing::ExitedWithCode endedBy(int) { return ::testing::ExitedWithCode(kInterruptedStatus); }
void interrupt(int) { interruptSelf(); }
void pauseMs(int ms) { Sleep(static_cast<DWORD>(ms)); }
#else
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
::testing::KilledBySignal endedBy(int signal) { return ::testing::KilledBySignal(signal); }
void interrupt(int signal) { ::raise(signal); }
void pauseMs(int ms) { ::usleep(static_cast<useconds_t>(ms) * 1000); }
#endif

// Where an interrupt is delivered on another thread (Windows), the process
// waits for it here; a process still alive after five seconds fails.
[[noreturn]] void waitToBeEnded() {
  for (int i = 0; i < 500; ++i) pauseMs(10);
  std::fputs("not ended by the interrupt\n", stderr);
  std::exit(99);
}

class InterruptsTest : public ::testing::Test {
 protected:
  void SetUp() override { writeWholeFile(kOwned, "partial output"); }
  void TearDown() override { std::remove(kOwned); }
};

TEST_F(InterruptsTest, OwnedFileIsRemovedAndTheProcessEndsAsTheSignalWould) {
  for (int signal : kSignals) {
    SCOPED_TRACE(signal);
    writeWholeFile(kOwned, "partial output");
    EXPECT_EXIT(
        {
          catchInterrupts();
          interruptRemoves(kOwned);
          interrupt(signal);
          waitToBeEnded();
        },
        endedBy(signal), "");
    EXPECT_FALSE(fileExists(kOwned));
  }
}

// Once told what to say, an interrupt says it on standard error before the
// process ends, and still removes the file.
TEST_F(InterruptsTest, SaysWhatItWasToldOnStandardError) {
  for (int signal : kSignals) {
    SCOPED_TRACE(signal);
    writeWholeFile(kOwned, "partial output");
    EXPECT_EXIT(
        {
          catchInterrupts();
          interruptSays("Interrupted: nothing was changed.");
          interruptRemoves(kOwned);
          interrupt(signal);
          waitToBeEnded();
        },
        endedBy(signal), "Interrupted: nothing was changed\\.");
    EXPECT_FALSE(fileExists(kOwned));
  }
}

// Before the run owns the file (another run may), it is left alone.
TEST_F(InterruptsTest, FileNotYetOwnedStays) {
  EXPECT_EXIT(
      {
        catchInterrupts();
        interrupt(kSignals[0]);
        waitToBeEnded();
      },
      endedBy(kSignals[0]), "");
  EXPECT_EQ(readWholeFile(kOwned), "partial output");
}

#ifndef _WIN32
// The run removed its file (a failure) and another run made a new one under
// the same name: that one is not this run's to remove. (On Windows the
// handle the interrupt code keeps leaves a removed file pending deletion,
// and no new file can take the name while the run lasts.)
TEST_F(InterruptsTest, NameTakenByAnotherFileStays) {
  EXPECT_EXIT(
      {
        catchInterrupts();
        interruptRemoves(kOwned);
        std::remove(kOwned);
        writeWholeFile(kOwned, "another run's output");
        interrupt(kSignals[0]);
        waitToBeEnded();
      },
      endedBy(kSignals[0]), "");
  EXPECT_EQ(readWholeFile(kOwned), "another run's output");
}
#endif

// An interrupt during the swap waits for it: the process goes on, nothing
// is removed, and it ends only when the hold ends, leaving what the swap
// made. The name is forgotten under the hold, as the run does once its
// file is to stay.
TEST_F(InterruptsTest, InterruptDuringTheSwapIsHeldUntilReleased) {
  for (int signal : kSignals) {
    SCOPED_TRACE(signal);
    writeWholeFile(kOwned, "partial output");
    EXPECT_EXIT(
        {
          catchInterrupts();
          interruptRemoves(kOwned);
          {
            const InterruptHold hold;
            interrupt(signal);
            pauseMs(100);  // time for a handler on another thread to act, were it not held
            writeWholeFile(kOwned, "the swapped-in archive");
            interruptRemoves(nullptr);
            std::fputs("went on while held\n", stderr);
          }
          waitToBeEnded();
        },
        endedBy(signal), "went on while held");
    EXPECT_EQ(readWholeFile(kOwned), "the swapped-in archive");
  }
}

// A name still registered when the hold ends is removed by the interrupt
// held meanwhile.
TEST_F(InterruptsTest, InterruptHeldEndsTheProcessWithItsFileRemoved) {
  EXPECT_EXIT(
      {
        catchInterrupts();
        interruptRemoves(kOwned);
        {
          const InterruptHold hold;
          interrupt(kSignals[0]);
          pauseMs(100);
        }
        waitToBeEnded();
      },
      endedBy(kSignals[0]), "");
  EXPECT_FALSE(fileExists(kOwned));
}

// A hold with no interrupt lets the process go on after it ends.
TEST_F(InterruptsTest, HoldWithoutInterruptGoesOn) {
  EXPECT_EXIT(
      {
        catchInterrupts();
        interruptRemoves(kOwned);
        { const InterruptHold hold; }
        std::exit(fileExists(kOwned) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

#ifndef _WIN32
// Started with a signal ignored (nohup, a background job), the process keeps
// ignoring it.
TEST_F(InterruptsTest, SignalIgnoredAtStartStaysIgnored) {
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_IGN);
        catchInterrupts();
        interruptRemoves(kOwned);
        ::raise(SIGHUP);
        std::exit(fileExists(kOwned) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace dunmarsh
