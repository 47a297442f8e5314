// A whole rebuild on the in-memory disk and the process's interrupt handler.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "fileio/temp_file.h"
#include "platform/interrupts.h"
#include "rebuild/rebuild.h"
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

#ifdef _WIN32
::testing::ExitedWithCode endedByInterrupt() {
  return ::testing::ExitedWithCode(kInterruptedStatus);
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
