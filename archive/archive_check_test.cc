/*
 * Builds small pack archives in memory, some sound and some broken, and holds the archive check to
 * its verdicts and messages. Each test sends its bytes through check(), which stores them as
 * game.pak on a memory disk, opens them and fills an ArchiveLayout. Three tests judge the verdict
 * and problem that come back. The last two work on the gaps and rebuilt size computed from the
 * filled layout, so they first assert that the archive is sound.
 */
#include "archive/archive_check.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/memory_disk.h"
#include "tools/archive_writer.h"

namespace dunmarsh {
namespace {

// The disk and the open archive end with this call, yet callers go on reading the layout: it owns
// its table block, so entries, gaps and labels stay readable.
ArchiveCheck check(const std::string& bytes, ArchiveLayout* layout) {
  MemoryDisk disk;
  disk.putFile("game.pak", bytes);
  PackFile archive(disk);
  EXPECT_TRUE(archive.openForUpdate("game.pak"));
  return checkArchive(archive, "game.pak", layout);
}

TEST(ArchiveCheckTest, FindsTheFirstPieceOutsideTheFile) {
  struct Case {
    const char* what;
    std::string archive;
    PackResult verdict;
    std::string problem;
  };
  const std::string damaged = "File: game.pak is damaged: ";
  // With dataSize(5) over 4 stored bytes, the 50-byte table would run from 21 to 71 in a file of
  // 70, one byte too far. 0x80000000 records of 48 bytes come to a multiple of 2^32, so a 32-bit
  // length would wrap to the 2-byte trailer and seem to fit. An entry b at 100000 leaves a gap of
  // 99996 bytes after a; the gap is named, not b, because it comes first. 0x7ffffff0 + 0x20 is
  // 0x80000010, beyond a signed 32-bit offset.
  const Case cases[] = {
      {"sound, with lead bytes, a gap and an overlap",
       ArchiveBuilder()
           .lead("LEAD")
           .entry("a", "txt", "AAAA", "gap")
           .entry(EntryPlan::at("b", "txt", 4, 2))
           .build(),
       PackResult::kDone, ""},
      {"no entries", ArchiveBuilder().build(), PackResult::kDone, ""},
      {"empty file", "", PackResult::kDamaged,
       "game.pak is not a pack archive, or only part of one (it is 0 bytes long, shorter than a "
       "header): check that you gave the right file"},
      {"table past the end", ArchiveBuilder().entry("a", "txt", "AAAA").dataSize(5).build(),
       PackResult::kDamaged, damaged + "its entry table lies outside the file"},
      {"table of 2^31 entries",
       ArchiveBuilder().entry("a", "txt", "AAAA").entryCount(0x80000000u).build(),
       PackResult::kDamaged,
       "game.pak is not a pack archive (its header puts the entry table at 2 GiB or beyond): "
       "check that you gave the right file"},
      // Checked whether or not a file would replace it: the check runs
      // before any look-up.
      {"entry past the end",
       ArchiveBuilder().entry("a", "txt", "AAAA").entry(EntryPlan::at("b", "txt", 4, 5000)).build(),
       PackResult::kDamaged, damaged + "entry 1 (b.txt) lies outside the file"},
      {"gap past the end",
       ArchiveBuilder()
           .entry("a", "txt", "AAAA")
           .entry(EntryPlan::at("b", "txt", 100000, 0))
           .build(),
       PackResult::kDamaged, damaged + "the gap after entry 0 (a.txt) lies outside the file"},
      {"entry reaching 2 GiB",
       ArchiveBuilder().entry(EntryPlan::at("big", "dat", 0x7ffffff0u, 0x20)).build(),
       PackResult::kDamaged, damaged + "entry 0 (big.dat) lies outside the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveLayout layout;
    const ArchiveCheck result = check(c.archive, &layout);
    EXPECT_EQ(result.verdict, c.verdict);
    EXPECT_EQ(result.problem, c.problem);
    // Only soundness promises a table; a failed check may leave one or not. Even an archive of no
    // entries has a block, holding the 2-byte trailer.
    EXPECT_TRUE(!result.sound() || layout.table) << "a sound archive comes with its table";
  }
}

// A rebuilt archive ends with its table: what follows the old one is lost
// unless a backup keeps it.
TEST(ArchiveCheckTest, BytesAfterTheTable) {
  struct Case {
    const char* what;
    std::string archive;
    uint64_t after;
  };
  // The 18 zeros read as a data size and entry count of 0, so the file is the 16-byte header and
  // the 2-byte trailer with nothing left over.
  const Case cases[] = {
      {"none", ArchiveBuilder().entry("a", "txt", "AAAA").build(), 0},
      {"one", ArchiveBuilder().entry("a", "txt", "AAAA").extra("x").build(), 1},
      {"a sound archive and more", ArchiveBuilder().entry("a", "txt", "AAAA").extra("tail").build(),
       4},
      {"18 zeros: an empty archive", std::string(18, '\0'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveLayout layout;
    // bytesAfterTable() subtracts unsigned numbers: were the table to end past the file, the count
    // would wrap to a huge one.
    ASSERT_TRUE(check(c.archive, &layout).sound());
    EXPECT_EQ(layout.bytesAfterTable(), c.after);
    const ArchiveCheck after = checkBytesAfterTable(layout, "game.pak");
    if (c.after == 0) {
      EXPECT_TRUE(after.sound());
      continue;
    }
    EXPECT_EQ(after.verdict, PackResult::kDamaged);
    EXPECT_EQ(after.problem, "File: game.pak has " + std::to_string(c.after) +
                                 (c.after == 1 ? " byte" : " bytes") +
                                 " after its entry table, which a rebuild does not keep (or it "
                                 "is no pack archive); -b keeps every byte in the backup "
                                 "game.pak.bak");
  }
}

// Whether the file can be a pack archive at all, judged before its pieces:
// one the game could not load, or one of no entries with bytes after its
// table, is no pack archive; a table cut short, or an entry outside the
// file, is damage (an archive cut short, a damaged record).
TEST(ArchiveCheckTest, FilesThatCannotBePackArchives) {
  struct Case {
    const char* what;
    std::string file;
    std::string reason;  // empty: damage, not "no pack archive"
  };
  // b starts past the end; c starts inside but its 900 bytes run out of the 166-byte file. Two of
  // three is most of the entries, so the file is no pack archive, while one of three stays damage.
  const std::string twoOutside = ArchiveBuilder()
                                     .entry("a", "txt", "AAAA")
                                     .entry(EntryPlan::at("b", "txt", 900, 1))
                                     .entry(EntryPlan::at("c", "txt", 4, 900))
                                     .build();
  const std::string oneOutside = ArchiveBuilder()
                                     .entry("a", "txt", "AAAA")
                                     .entry("b", "txt", "BBBB")
                                     .entry(EntryPlan::at("c", "txt", 4, 900))
                                     .build();
  // The zeros are 102400 bytes less header and trailer, 18, which leaves 102382. A data size of
  // 5000 puts the table at 5016 in a file of 116 bytes. 100 entries need 4802 bytes of table, and
  // that file has 1016.
  const Case cases[] = {
      {"15 bytes", std::string(15, 'x'),
       ", or only part of one (it is 15 bytes long, shorter than a header)"},
      {"zeros", std::string(100 * 1024, '\0'),
       " (its header gives no entries, and 102382 bytes follow its entry table)"},
      {"no entries and a byte", ArchiveBuilder().extra("x").build(),
       " (its header gives no entries, and 1 byte follows its entry table)"},
      {"a table past the end", headerBytes(0, 0, 5000, 1) + std::string(100, 'x'),
       ", or only part of one (its header puts the entry table past the end of the file)"},
      {"a table longer than the file", headerBytes(0, 0, 0, 100) + std::string(1000, 'x'),
       ", or only part of one (its header gives 100 entries, a table longer than the whole "
       "file)"},
      {"two of three entries outside", twoOutside,
       " (2 of the 3 entries its header gives lie outside the file)"},
      {"a table cut short", ArchiveBuilder().entry("a", "txt", "AAAA").dataSize(5).build(), ""},
      {"one of three entries outside", oneOutside, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveLayout layout;
    const ArchiveCheck result = check(c.file, &layout);
    EXPECT_EQ(result.verdict, PackResult::kDamaged);
    EXPECT_EQ(result.notPackArchive, !c.reason.empty());
    if (!c.reason.empty()) {
      EXPECT_EQ(result.problem, "game.pak is not a pack archive" + c.reason +
                                    ": check that you gave the right file");
    } else {
      // rfind from position 0 can match only at the start, so this compares the prefix and leaves
      // the rest of the message open.
      EXPECT_EQ(result.problem.rfind("File: game.pak is damaged: ", 0), 0u) << result.problem;
    }
  }
}

TEST(ArchiveCheckTest, LayoutGivesTheGapRule) {
  ArchiveLayout layout;
  // In the data area a takes 0 to 4, b 9 to 11 and c 1 to 3, and the area ends at 18. The gaps are
  // therefore 9 - 4, 1 - 11 and 18 - 3.
  const std::string bytes = ArchiveBuilder()
                                .entry("a", "txt", "AAAA", "12345")
                                .entry("b", "txt", "BB")
                                .entry(EntryPlan::at("c", "txt", 1, 2))
                                .data("7bytes!")
                                .build();
  ASSERT_TRUE(check(bytes, &layout).sound());
  ASSERT_EQ(layout.entryCount(), 3u);
  EXPECT_EQ(layout.tableLength, 3 * kEntryLength + kTrailerLength);
  EXPECT_EQ(layout.gap(0), 5);    // before entry 1
  EXPECT_EQ(layout.gap(1), -10);  // entry 2 starts before entry 1's end
  EXPECT_EQ(layout.gap(2), 15);   // to the end of the data area
  EXPECT_EQ(layout.pieceLabel(1, true), "the gap after entry 1 (b.txt)");
}

// The rebuilt archive: header, each entry with its positive gap, table;
// the lead and the bytes after the table go.
TEST(ArchiveCheckTest, RebuiltSizeFollowsTheGapRule) {
  ArchiveLayout layout;
  // Here a takes 4 to 8, b 13 to 15, c 5 to 7, and the data area ends at 22. The 15 bytes after c
  // run over parts of a and b again, so the rebuilt archive has 190 bytes against 188 read, even
  // without lead and tail.
  const std::string bytes = ArchiveBuilder()
                                .lead("LEAD")
                                .entry("a", "txt", "AAAA", "12345")
                                .entry("b", "txt", "BB")
                                .entry(EntryPlan::at("c", "txt", 5, 2))
                                .data("7bytes!")
                                .extra("tail")
                                .build();
  ASSERT_TRUE(check(bytes, &layout).sound());
  const uint64_t table = 3 * kEntryLength + kTrailerLength;
  // a: 4 + gap 5; b: 2, overlapped by c (gap -10); c: 2 + gap 15.
  EXPECT_EQ(layout.rebuiltSize({4, 2, 2}), kHeaderLength + 4 + 5 + 2 + 2 + 15 + table);
  // New sizes do not move the gaps, which still come from the table as read: a grows to 100 bytes
  // and keeps its 5, b shrinks to nothing.
  EXPECT_EQ(layout.rebuiltSize({100, 0, 2}), kHeaderLength + 100 + 5 + 0 + 2 + 15 + table);
  // Sizes as the format allows: no 32-bit wrap.
  EXPECT_EQ(layout.rebuiltSize({0x7fffffffu, 0x7fffffffu, 0}),
            kHeaderLength + 2 * uint64_t{0x7fffffff} + 5 + 15 + table);
}

}  // namespace
}  // namespace dunmarsh
