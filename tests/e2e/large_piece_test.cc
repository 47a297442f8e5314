// Pieces larger than the block the tool copies through: every byte must
// arrive, and memory must stay at the entry table and a fixed amount (24 MiB
// at most for the whole program), whatever the largest piece.
#include <map>
#include <optional>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "tests/e2e/tool_fixture.h"
#include "tests/support/sanitizer.h"
#include "tools/random.h"

namespace dunmarsh {
namespace {

// The program's whole memory; the table of this archive is a few hundred
// bytes.
constexpr long kMemoryLimitKib = 24 * 1024;

// The largest resident size of any process this test program has waited
// for; -1 where the system does not tell, or where the sanitizers' shadow
// memory makes it no measure of the tool's.
long peakChildKib() {
#if defined(_WIN32) || defined(DUNMARSH_UNDER_SANITIZER)
  return -1;
#else
  rusage usage{};
  return getrusage(RUSAGE_CHILDREN, &usage) == 0 ? usage.ru_maxrss : -1;
#endif
}

class LargePieceTest : public ToolTest {};

// Stored bytes, a gap and a replacement file of 40 MiB each, with small
// entries between them, against the expected archive byte for byte. The
// test's own copies are on disk and let go before the run: a child's peak
// counts the parent's memory at the fork.
TEST_F(LargePieceTest, PiecesLargerThanTheCopyBlock) {
  std::string output;
  {
    Random random(22);
    const std::string big = random.bytes(40 << 20);
    ArchiveBuilder builder;
    builder.entry("kept", "bin", big, "gap")
        .entry("small", "txt", "abc", std::string(40 << 20, 'g'))
        .entry("replaced", "bin", "old bytes")
        .entry("last", "txt", "xyz", "tail");
    const std::string old = builder.build();
    const std::map<std::string, std::string> replacements = {
        {"replaced.bin", big.substr(7) + "end"}, {"last.txt", "new"}};
    std::optional<ExpectedRebuild> expected = expectedRebuild(old, replacements);
    ASSERT_TRUE(expected);
    put("game.pak", old);
    put("expected.pak", expected->archive);
    for (const auto& [file, bytes] : replacements) put("mods/" + file, bytes);
    output = runOutput(*expected, "mods", true);
  }

  EXPECT_RUN(run({"game.pak", "mods", "-s"}), 0, output);
  const long peak = peakChildKib();
  EXPECT_TRUE(get("game.pak") == get("expected.pak")) << "the rebuilt archive differs";
  if (peak >= 0) {
    EXPECT_LE(peak, kMemoryLimitKib) << "peak resident memory in KiB";
  }
}

}  // namespace
}  // namespace dunmarsh
