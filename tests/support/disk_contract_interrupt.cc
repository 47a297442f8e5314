// The shared case about interrupts: what the name given to
// removeOnInterrupt takes with it when an interrupt ends the run.
#include <functional>
#include <memory>
#include <string>

#include "tests/support/disk_contract.h"

namespace dunmarsh {
namespace {

// The run's file goes, held as the run holds pack.tmp; nothing else does:
// not a file that took the name after the run's file was renamed away (as
// the swap renames it), not a name replaced by a later one or forgotten,
// nothing when no name was given.
TEST_P(DiskContractTest, AnInterruptRemovesOnlyTheRegisteredFile) {
  struct Case {
    const char* name;
    std::function<void(Disk&, DiskUnderTest&)> steps;  // after pack.tmp is held
    const char* tempAfter;                             // null: gone
    const char* archiveAfter;
    const char* otherAfter;
  };
  const Case cases[] = {
      {"registered", [](Disk& d, DiskUnderTest&) { d.removeOnInterrupt("pack.tmp"); }, nullptr,
       "archive", "other"},
      {"nothing registered", [](Disk&, DiskUnderTest&) {}, "partial", "archive", "other"},
      {"forgotten",
       [](Disk& d, DiskUnderTest&) {
         d.removeOnInterrupt("pack.tmp");
         d.removeOnInterrupt(nullptr);
       },
       "partial", "archive", "other"},
      {"replaced by a later name",
       [](Disk& d, DiskUnderTest&) {
         d.removeOnInterrupt("pack.tmp");
         d.removeOnInterrupt("other.tmp");
       },
       "partial", "archive", nullptr},
      {"renamed away, the name taken by another file",
       [](Disk& d, DiskUnderTest& f) {
         d.removeOnInterrupt("pack.tmp");
         ASSERT_EQ(d.replaceFile("pack.tmp", "game.pak"), DiskResult::kDone);
         f.putFile("pack.tmp", "another run's");
       },
       "another run's", "partial", "other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files().putFile("game.pak", "archive");
    files().putFile("other.tmp", "other");
    std::unique_ptr<DiskFile> held;
    files().interruptAfter([&] {
      held = disk().openForCreate("pack.tmp");
      ASSERT_NE(held, nullptr);
      ASSERT_TRUE(held->writeAt("partial", 7, 0));
      c.steps(disk(), files());
    });
    held.reset();
    EXPECT_EQ(files().file("pack.tmp"), c.tempAfter ? c.tempAfter : std::optional<std::string>());
    EXPECT_EQ(files().file("game.pak"), c.archiveAfter);
    EXPECT_EQ(files().file("other.tmp"),
              c.otherAfter ? c.otherAfter : std::optional<std::string>());
    disk().removeOnInterrupt(nullptr);
    disk().removeFile("pack.tmp");
  }
}

}  // namespace
}  // namespace dunmarsh
