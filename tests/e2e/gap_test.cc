// The gap rule on the awkward layouts, with every rebuilt byte written out
// by hand: entries that overlap or lie out of order, a gap that runs over
// another entry's bytes, the gap at the end of the data area, and the edge
// of the format's signed 32-bit measure. Both the built tool and
// expectedRebuild must give exactly these bytes, so neither can share a
// mistake with the other unseen.
#include "tests/e2e/tool_fixture.h"

namespace dunmarsh {
namespace {

using Files = std::map<std::string, std::string>;

// The pieces of a rebuilt archive, written out: the 16 header bytes, and a
// record from its name ("a.txt", "b.txt", ...) and its 12 bytes of offset,
// unpacked size and stored size, with a flag and tail of zeros as the
// builder writes them.
std::string head(const char (&bytes)[17]) { return std::string(bytes, 16); }
std::string record(char name, const char (&numbers)[13]) {
  return std::string(1, name) + std::string(20, '\0') + "txt" + std::string(numbers, 12) +
         std::string(12, '\0');
}
const std::string kTrailer = "\xee\xff";

class GapTest : public ToolTest {
 protected:
  void expectRebuilt(const std::string& archive, const Files& files, const std::string& want) {
    clear();
    put("game.pak", archive);
    std::filesystem::create_directory("mods");
    for (const auto& [name, content] : files) put("mods/" + name, content);

    const auto expected = expectedRebuild(archive, files);
    ASSERT_TRUE(expected) << "expectedRebuild takes the archive as damaged";
    EXPECT_EQ(expected->archive, want) << "expectedRebuild disagrees with the literal bytes";
    EXPECT_RUN(run({"game.pak", "mods"}), 0, runOutput(*expected, "mods", false));
    EXPECT_EQ(get("game.pak"), want) << "the tool disagrees with the literal bytes";
    EXPECT_FALSE(fileExists("pack.tmp"));
  }
};

TEST_F(GapTest, AwkwardLayoutsByteByByte) {
  using B = ArchiveBuilder;
  struct Case {
    const char* what;
    std::string archive;
    Files files;
    std::string want;
  };
  const Case cases[] = {
      {"overlap: a's gap would run backwards (none); b keeps the bytes after it",
       B().data("0123456789")
           .entry(EntryPlan::at("a", "txt", 0, 6))
           .entry(EntryPlan::at("b", "txt", 4, 4))
           .build(),
       {},
       head("PACK\1\0\0\0\x0c\0\0\0\2\0\0\0") +       // 12 data bytes, 2 entries
           "012345" +                                 // a
           "4567" +                                   // b
           "89" +                                     // b's gap, to the end of the data area
           record('a', "\0\0\0\0\6\0\0\0\6\0\0\0") +  //
           record('b', "\6\0\0\0\4\0\0\0\4\0\0\0") + kTrailer},
      {"out of order, b replaced: each gap is measured on the archive as it stood",
       B().data("bbbbbbaaaaGG")
           .entry(EntryPlan::at("a", "txt", 6, 4))
           .entry(EntryPlan::at("b", "txt", 0, 6))
           .build(),
       {{"b.txt", "xy"}},
       head("PACK\1\0\0\0\x0c\0\0\0\2\0\0\0") +       // 12 data bytes
           "aaaa" +                                   // a, whose gap would run back to b: none
           "xy" +                                     // b, replaced
           "aaaaGG" +                                 // b's gap: from the end of its old bytes
           record('a', "\0\0\0\0\4\0\0\0\4\0\0\0") +  //
           record('b', "\4\0\0\0\2\0\0\0\2\0\0\0") + kTrailer},
      {"the gap runs to the next entry of the table, over c's bytes",
       B().data("aa..cc..bb")
           .entry(EntryPlan::at("a", "txt", 0, 2))
           .entry(EntryPlan::at("b", "txt", 8, 2))
           .entry(EntryPlan::at("c", "txt", 4, 2))
           .build(),
       {},
       head("PACK\1\0\0\0\x10\0\0\0\3\0\0\0") +         // 16 data bytes, 3 entries
           "aa" +                                       // a
           "..cc.." +                                   // a's gap, up to b
           "bb" +                                       // b, whose gap would run back to c: none
           "cc" +                                       // c
           "..bb" +                                     // c's gap, to the end of the data area
           record('a', "\0\0\0\0\2\0\0\0\2\0\0\0") +    //
           record('b', "\x08\0\0\0\2\0\0\0\2\0\0\0") +  //
           record('c', "\x0a\0\0\0\2\0\0\0\2\0\0\0") + kTrailer},
      {"the last entry keeps the bytes to the end of the data area, both replaced",
       B().entry("a", "txt", "AAAA").entry("b", "txt", "BB", "tail").build(),
       {{"a.txt", "x"}, {"b.txt", "yyy"}},
       head("PACK\1\0\0\0\x08\0\0\0\2\0\0\0") +       // 8 data bytes
           "x" +                                      // a, replaced
           "yyy" +                                    // b, replaced
           "tail" +                                   // b's gap
           record('a', "\0\0\0\0\1\0\0\0\1\0\0\0") +  //
           record('b', "\1\0\0\0\3\0\0\0\3\0\0\0") + kTrailer},
      {"exactly 2 GiB ahead (a to b) and behind (b to c) is no gap: the signed "
       "32-bit measure is negative there",
       B().data("AAAAcc")
           .entry(EntryPlan::at("a", "txt", 0, 4))
           .entry(EntryPlan::at("b", "txt", 0x80000004u, 0))
           .entry(EntryPlan::at("c", "txt", 4, 2))
           .build(),
       {},
       head("PACK\1\0\0\0\6\0\0\0\3\0\0\0") +         // 6 data bytes
           "AAAA" +                                   // a
           "cc" +                                     // b, empty, then c
           record('a', "\0\0\0\0\4\0\0\0\4\0\0\0") +  //
           record('b', "\4\0\0\0\0\0\0\0\0\0\0\0") +  //
           record('c', "\4\0\0\0\2\0\0\0\2\0\0\0") + kTrailer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectRebuilt(c.archive, c.files, c.want);
  }
}

}  // namespace
}  // namespace dunmarsh
