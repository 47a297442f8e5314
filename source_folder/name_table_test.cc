#include "source_folder/name_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace dunmarsh {
namespace {

std::vector<uint32_t> found(const NameTable& table, uint64_t hash) {
  std::vector<uint32_t> numbers;
  table.find(hash, [&](uint32_t n) {
    numbers.push_back(n);
    return true;
  });
  return numbers;
}

// Numbers of one hash come back in the order added, also where their line
// runs past the table's last slot and on from its first; a hash of another
// high half finds none of them, even from a slot they took. (The table
// holds only the high half: the caller compares the names it offers.)
TEST(NameTableTest, OffersEveryNumberOfAHashInOrder) {
  NameTable table(8);        // 16 slots
  const uint64_t last = 15;  // the last slot's hash, high half 0
  for (uint32_t n = 0; n < 5; ++n) table.add(last, n);
  table.add(uint64_t{1} << 32 | 15, 7);  // same slot, another tag
  EXPECT_EQ(found(table, last), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(found(table, uint64_t{1} << 32 | 15), (std::vector<uint32_t>{7}));
  EXPECT_EQ(found(table, uint64_t{2} << 32), std::vector<uint32_t>());
  EXPECT_EQ(found(table, 9), std::vector<uint32_t>());

  // Stopping at the first wanted.
  uint32_t first = 99;
  table.find(last, [&](uint32_t n) {
    first = n;
    return false;
  });
  EXPECT_EQ(first, 0u);
}

}  // namespace
}  // namespace dunmarsh
