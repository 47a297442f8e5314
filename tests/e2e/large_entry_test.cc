// An archive holding one entry of 1.5 GiB, which the 32-bit Windows build
// could never hold in memory at once: the entry moves through a block of a
// few MiB, as every piece does (large_piece_test.cc has the memory figure).
// The archive is a sparse file; the rebuilt one takes 1.5 GiB of disk.
#include <filesystem>
#include <fstream>

#include "tests/e2e/tool_fixture.h"

namespace dunmarsh {
namespace {

constexpr uint32_t kLargeSize = 3u << 29;  // 1.5 GiB
constexpr size_t kChunk = 1 << 20;

class LargeEntryTest : public ToolTest {};

TEST_F(LargeEntryTest, EntryOfOneAndAHalfGiB) {
  const uintmax_t needed = uintmax_t{kLargeSize} + (64u << 20);
  const uintmax_t available = std::filesystem::space(".").available;
  if (available < needed) {
    GTEST_SKIP() << "skipped: " << (available >> 20) << " MiB free here, " << (needed >> 20)
                 << " MiB needed";
  }
  // "LEAD", then the large entry (marked at both ends, zeros between, left
  // as a hole), then a small entry that is replaced.
  const std::string first = "<first bytes>", last = "<last bytes>";
  EntryRecord large{"large", "bin", 4, kLargeSize, kLargeSize, 0, {}};
  EntryRecord small{"small", "txt", 4 + kLargeSize, 3, 3, 0, {}};
  const uint32_t dataSize = 4 + kLargeSize + 3;
  {
    std::ofstream out("game.pak", std::ios::binary);
    out << headerBytes(7, 8, dataSize, 2) << "LEAD" << first;
    out.seekp(16 + 4 + kLargeSize - last.size());
    out << last << "old" << entryRecordBytes(large) << entryRecordBytes(small) << "\xee\xff";
    ASSERT_TRUE(out.good());
  }
  std::filesystem::create_directory("mods");
  put("mods/small.txt", "new bytes");

  ExpectedRebuild expected;
  expected.replaced = {"small.txt"};
  expected.entryReplaced = {false, true};
  EXPECT_RUN(run({"game.pak", "mods"}), 0, runOutput(expected, "mods", false));

  // The rebuilt archive: the large entry at 0, the new bytes after it.
  large.offset = 0;
  small.offset = kLargeSize;
  small.unpackedSize = small.storedSize = 9;
  const std::string head = headerBytes(7, 8, kLargeSize + 9, 2) + first;
  const std::string tail =
      last + "new bytes" + entryRecordBytes(large) + entryRecordBytes(small) + "\xee\xff";
  const uint64_t size = 16 + uint64_t{kLargeSize} + 9 + 2 * 48 + 2;
  ASSERT_EQ(std::filesystem::file_size("game.pak"), size);
  // Read back a chunk at a time against the same chunk of the expected
  // file: zeros with the head and the tail laid over them.
  std::ifstream in("game.pak", std::ios::binary);
  const uint64_t tailAt = size - tail.size();
  std::string chunk(kChunk, '\0'), want;
  uint64_t wrong = 0;
  for (uint64_t at = 0; at < size; at += kChunk) {
    const size_t length = static_cast<size_t>(std::min<uint64_t>(kChunk, size - at));
    ASSERT_TRUE(in.read(&chunk[0], static_cast<std::streamsize>(length))) << "at " << at;
    want.assign(length, '\0');
    for (uint64_t p = at; p < at + length && p < head.size(); ++p) want[p - at] = head[p];
    for (uint64_t p = std::max(at, tailAt); p < at + length; ++p) want[p - at] = tail[p - tailAt];
    if (chunk.compare(0, length, want) != 0 && wrong++ == 0)
      ADD_FAILURE() << "the chunk at " << at << " differs";
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_FALSE(fileExists("pack.tmp"));
}

}  // namespace
}  // namespace dunmarsh
