#include "fileio/temp_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/memory_disk.h"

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

}  // namespace
}  // namespace dunmarsh
