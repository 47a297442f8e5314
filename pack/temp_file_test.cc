#include "pack/temp_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pack/rebuild.h"
#include "platform/interrupts.h"
#include "tests/support/memory_disk.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/string_console.h"
#include "tools/archive_writer.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace dunmarsh {
namespace {

enum class Made { kCreated, kCopied, kLinked };
enum class Ending { kKept, kDiscarded, kDestroyed };

bool make(TempFile& temp, Made how) {
  switch (how) {
    case Made::kCreated:
      return temp.create() == DiskResult::kDone;
    case Made::kCopied:
      return temp.createCopyOf("game.pak") == DiskResult::kDone;
    case Made::kLinked:
      return temp.linkTo("game.pak");
  }
  return false;
}

// Every way of making the file, and every way of ending: a kept file stays,
// a discarded or forgotten one goes, no file stays open, and the name the
// interrupt would remove is registered exactly while the file is owned.
TEST(TempFileTest, KeptStaysDiscardedOrDestroyedGoes) {
  for (Made how : {Made::kCreated, Made::kCopied, Made::kLinked}) {
    for (Ending ending : {Ending::kKept, Ending::kDiscarded, Ending::kDestroyed}) {
      for (OnInterrupt onInterrupt : {OnInterrupt::kRemoved, OnInterrupt::kLeft}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(how)) + "/" +
                     std::to_string(static_cast<int>(ending)) + "/" +
                     std::to_string(static_cast<int>(onInterrupt)));
        MemoryDisk disk;
        disk.putFile("game.pak", "archive");
        {
          TempFile temp(disk, "pack.tmp", onInterrupt);
          ASSERT_TRUE(make(temp, how));
          EXPECT_TRUE(temp.owned());
          EXPECT_TRUE(temp.namesThisFile());
          EXPECT_EQ(disk.removedOnInterrupt(),
                    onInterrupt == OnInterrupt::kRemoved ? "pack.tmp" : "");
          if (ending == Ending::kKept) temp.keep();
          if (ending == Ending::kDiscarded) {
            EXPECT_TRUE(temp.discard());
          }
          if (ending != Ending::kDestroyed) {
            EXPECT_FALSE(temp.owned());
            EXPECT_EQ(disk.removedOnInterrupt(), "");
          }
        }
        EXPECT_EQ(disk.removedOnInterrupt(), "");
        EXPECT_EQ(disk.exists("pack.tmp"), ending == Ending::kKept);
        EXPECT_EQ(disk.file("game.pak"), "archive");
        EXPECT_EQ(disk.openFileCount(), 0u);
      }
    }
  }
}

// Once another program has put its own file at the name, or renamed the
// made file away, discarding removes nothing and says so.
TEST(TempFileTest, DiscardLeavesWhatTheNameNamesNow) {
  for (Made how : {Made::kCreated, Made::kCopied, Made::kLinked}) {
    SCOPED_TRACE(static_cast<int>(how));
    MemoryDisk disk;
    disk.putFile("game.pak", "archive");
    TempFile temp(disk, "pack.tmp", OnInterrupt::kRemoved);
    ASSERT_TRUE(make(temp, how));
    disk.putNewFile("pack.tmp", "another program's");
    EXPECT_FALSE(temp.namesThisFile());
    EXPECT_FALSE(temp.discard());
    EXPECT_EQ(disk.file("pack.tmp"), "another program's");
    EXPECT_EQ(disk.removedOnInterrupt(), "");
    EXPECT_EQ(disk.openFileCount(), 0u);
  }
}

#ifdef _WIN32
::testing::ExitedWithCode endedByInterrupt() {
  return ::testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT));
}
void pauseMs(int ms) { Sleep(static_cast<DWORD>(ms)); }
#else
::testing::KilledBySignal endedByInterrupt() { return ::testing::KilledBySignal(SIGINT); }
void pauseMs(int ms) { ::usleep(static_cast<useconds_t>(ms) * 1000); }
#endif

// A fixed name in the current directory: on Windows the death test's child
// is this executable run again, which must find the same file.
const char kRegistered[] = "temp_file_test.owned";

// A whole rebuild on the in-memory disk, its swap included, and a part
// file there; then an interrupt.
[[noreturn]] void rebuildInMemoryThenInterrupt() {
  MemoryDisk disk;
  disk.putFile("game.pak", ArchiveBuilder().entry("a", "txt", "old").build());
  disk.putFile("mods/a.txt", "new");
  RebuildSettings settings;
  settings.packPath = "game.pak";
  settings.sourceDir = "mods";
  settings.backup = true;
  StringConsole out, err;
  if (runRebuild(settings, disk, out, err) != PackResult::kDone) std::exit(2);
  TempFile part(disk, "a.txt.dunpak-part", OnInterrupt::kRemoved);
  if (part.create() != DiskResult::kDone) std::exit(3);
  part.keep();
  interruptSelf();
  for (int i = 0; i < 500; ++i) pauseMs(10);
  std::exit(99);  // not ended by the interrupt
}

// Files on the in-memory disk register nothing with the process's
// interrupt handler: the name of a real file registered before the
// rebuild stays registered, and the interrupt after it removes that file.
TEST(TempFileTest, MemoryDiskLeavesTheRealRegistrationAlone) {
  writeWholeFile(kRegistered, "the real disk's partial output");
  EXPECT_EXIT(
      {
        catchInterrupts();
        interruptRemoves(kRegistered);
        rebuildInMemoryThenInterrupt();
      },
      endedByInterrupt(), "");
  EXPECT_FALSE(fileExists(kRegistered));
  std::remove(kRegistered);
}

}  // namespace
}  // namespace dunmarsh
