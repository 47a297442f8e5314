// Which bytes of an unchanged run are cloned: whole blocks only, at a shift
// of whole blocks, and only stretches long enough to be worth it.
#include "rebuild/clone_range.h"

#include <gtest/gtest.h>

namespace dunmarsh {
namespace {

constexpr int64_t kMiB = int64_t{1} << 20;

// Runs each case through cloneRangeOf and checks the result against the expected range, then
// against the bounds of the run itself.
TEST(CloneRangeTest, BlocksOfTheRunThatLandAlignedAreCloned) {
  struct Case {
    const char* what;
    int64_t from, to, length;
    uint32_t block;
    CloneRange want;
  };
  // An empty `want` has length 0, nothing to clone. For the dropped lead bytes, the run goes from
  // 4112 to 16, a shift of one block: the first boundary in the target is 4096, 4080 bytes into
  // the run, so cloning reads at 8192. In the case of 1 MiB + 100 bytes at 16, the boundaries are
  // 4096 and 1 MiB, which leaves 4096 bytes too few.
  const Case cases[] = {
      {"no shared blocks", 16, 16, 8 * kMiB, 0, {}},
      {"the prefix: the header's block is copied",
       16,
       16,
       8 * kMiB,
       4096,
       {4096, 4096, 8 * kMiB - 4096}},
      {"the prefix, its tail short of a block copied",
       16,
       16,
       8 * kMiB + 5000,
       4096,
       {4096, 4096, 8 * kMiB}},
      {"lead bytes of one block dropped before it",
       16 + 4096,
       16,
       3 * kMiB,
       4096,
       {8192, 4096, 3 * kMiB - 4096}},
      {"lead bytes that shift it by no whole block", 16 + 100, 16, 8 * kMiB, 4096, {}},
      {"moved back by a larger replacement before it",
       5 * kMiB,
       5 * kMiB + 8192,
       2 * kMiB,
       4096,
       {5 * kMiB, 5 * kMiB + 8192, 2 * kMiB}},
      {"moved by one byte", 5 * kMiB + 1, 5 * kMiB, 2 * kMiB, 4096, {}},
      {"exactly the smallest clone", kMiB, kMiB, kMiB, 4096, {kMiB, kMiB, kMiB}},
      {"a block short of it once aligned", 16, 16, kMiB + 100, 4096, {}},
      {"under the smallest clone", kMiB, kMiB, kMiB - 4096, 4096, {}},
      {"64 KiB blocks", 16 + 65536, 16, 4 * kMiB, 65536, {2 * 65536, 65536, 4 * kMiB - 65536}},
      {"64 KiB blocks, a shift of 4 KiB", 16 + 4096, 16, 4 * kMiB, 65536, {}},
      {"no run", 16, 16, 0, 4096, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CloneRange got = cloneRangeOf(c.from, c.to, c.length, c.block);
    EXPECT_EQ(got.length, c.want.length);
    // Offsets matter only when there is something to clone.
    if (c.want.length == 0) continue;
    EXPECT_EQ(got.from, c.want.from);
    EXPECT_EQ(got.to, c.want.to);
    // What is cloned lies inside the run, at the run's own shift.
    EXPECT_EQ(got.from - got.to, c.from - c.to);
    EXPECT_GE(got.to, c.to);
    EXPECT_LE(got.to + got.length, c.to + c.length);
  }
}

// A size comes back only when both files report the same one and share a volume; otherwise the
// result is 0, which cloneRangeOf takes as no cloning.
TEST(CloneRangeTest, BothFilesMustShareOneBlockSizeOnOneVolume) {
  struct Case {
    uint32_t archive, temp;
    bool sameVolume;
    uint32_t want;
  };
  // Two zeros on one volume do pass the comparison, and the shared size returned is itself 0.
  const Case cases[] = {
      {4096, 4096, true, 4096}, {65536, 65536, true, 65536}, {4096, 4096, false, 0},
      {4096, 0, true, 0},       {0, 4096, true, 0},          {4096, 65536, true, 0},
      {0, 0, true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cloneBlockSize(c.archive, c.temp, c.sameVolume), c.want)
        << c.archive << " " << c.temp << " " << c.sameVolume;
  }
}

}  // namespace
}  // namespace dunmarsh
