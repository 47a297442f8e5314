// How the rebuilt data area is laid out, checked on whole files: each case's
// archive is written byte by byte, and the rebuilt file must equal both the
// bytes written out literally here and the independent expectation of
// expectedRebuild.
#include "tests/e2e/tool_fixture.h"

namespace dunmarsh {
namespace {

using Files = std::map<std::string, std::string>;

// Rebuilds small archives in an emptied scratch folder and compares the output and files left
// there with a computed expectation. The table of layouts goes through expectRebuilt, one fresh
// folder per case; the other tests place their own files, because they need options, a second run
// or a leftover temp file. The rule under test: entries are written in table order from offset 0,
// each followed by its gap, which runs from the entry's old end to the next entry's old offset, or
// to the old end of the data area for the last one.
class DataAreaTest : public ToolTest {
 protected:
  // Rebuilds `archive` as game.pak with `files` in mods/ and checks the
  // status, the whole output, the rebuilt file and that nothing else is left.
  // `unused`: the files of `files` that replace nothing, and why.
  void expectRebuilt(const std::string& archive, const Files& files, const std::string& want,
                     const std::vector<std::string>& unused = {}) {
    // Layouts calls this in a loop. Without clearing, a file from an earlier case would stay in
    // mods/ and could replace an entry or add a report line here.
    clear();
    put("game.pak", archive);
    // Made explicitly, because a case with no replacement files puts nothing that would bring
    // mods/ into being.
    std::filesystem::create_directory("mods");
    for (const auto& [name, bytes] : files) put("mods/" + name, bytes);
    // Taken before the run, so that game.pak is the one difference allowed afterwards: a leftover
    // pack.tmp or a changed replacement file fails the last check.
    const Tree before = snapshot();

    const auto expected = expectedRebuild(archive, files);
    // A failure here returns from this helper alone; the loop in Layouts still goes on to its next
    // case.
    ASSERT_TRUE(expected);
    // Sets the two expectations against each other before the tool runs, so a slip in the test's
    // own bytes is told apart from a fault in the rebuild.
    EXPECT_EQ(expected->archive, want) << "expectedRebuild disagrees with the literal bytes";
    std::vector<std::string> report;
    // The lines are compared as one text, so `unused` must list the files in the order the tool
    // reports them.
    for (const std::string& line : unused)
      report.push_back(std::string("Not used: mods") + kSep + line);
    EXPECT_RUN_ERRORS(run({"game.pak", "mods"}), 0, runOutput(*expected, "mods", false),
                      errorLines(report));
    Tree after = before;
    after["game.pak"] = want;
    EXPECT_EQ(snapshot(), after);
  }
};

// The length has to be given because these literals hold zero bytes: a string made from the
// pointer alone would end at the first one.
std::string bytes(const char* text, size_t length) { return std::string(text, length); }

// The header words are stored low byte first, so 0x01020304 reads 04 03 02 01. With no entries the
// 8 lead bytes go, the data size and entry count are both 0, and the result is 16 header bytes
// plus the 2 trailer bytes, 18 in all.
TEST_F(DataAreaTest, EmptyTableGivesHeaderAndTrailerAlone) {
  const std::string archive = ArchiveBuilder()
                                  .headerWords(0x01020304, 0x05060708)
                                  .lead("old data")
                                  .trailer(0xab, 0xcd)
                                  .build();
  const std::string want = bytes(
      "\x04\x03\x02\x01\x08\x07\x06\x05"
      "\0\0\0\0\0\0\0\0"
      "\xab\xcd",
      18);
  put("game.pak", archive);
  std::filesystem::create_directory("mods");
  EXPECT_EQ(expectedRebuild(archive, {})->archive, want);
  // (With bytes after the table it would be no pack archive: refused.)
  EXPECT_RUN(run({"game.pak", "mods", "-b"}), 0,
             Output().loading().finish().line("File be bakup to game.pak.bak").str());
  EXPECT_EQ(snapshot(), (Tree{{"game.pak", want}, {"game.pak.bak", archive}, {"mods", "<dir>"}}));
}

// One rebuild spelled out byte by byte, the builder's layout included.
TEST_F(DataAreaTest, ReplacedEntryByteByByte) {
  // A table entry takes 48 bytes: name 21, extension 3, offset, unpacked size and stored size 4
  // each, flag 1, tail 11. Here a covers bytes 2 to 5 of the data area and b starts at 8, so a's
  // gap is "gg"; b ends at 9 of 11, so its gap is the two zeros.
  const std::string archive = bytes(
      "\1\0\0\0\2\0\0\0\x0b\0\0\0\2\0\0\0"            // header: 11 data bytes, 2 entries
      "LLAAAAggB"                                     // lead, a, its gap, b
      "\0\0"                                          // the data area's last 2 bytes
      "a\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0txt"  // a: offset 2, 4 bytes
      "\2\0\0\0\4\0\0\0\4\0\0\0\7tail-bytes!"
      "b\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0tx\0"  // b: offset 8, 1 byte
      "\x08\0\0\0\x09\0\0\0\1\0\0\0\1more-bytes!"
      "\xee\xff",
      16 + 11 + 2 * 48 + 2);
  // The new data area is 3 bytes for a, 2 of gap, 1 for b and 2 of gap: 8, with b at 3 + 2 = 5.
  // The replaced a gets both sizes from its file and its flag goes from 7 to 0, while b keeps its
  // unpacked size 9 and flag 1. Both tails and the trailer are carried over.
  const std::string want = bytes(
      "\1\0\0\0\2\0\0\0\x08\0\0\0\2\0\0\0"            // 8 data bytes now
      "xyzggB\0\0"                                    // lead gone; b keeps its 2-byte gap
      "a\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0txt"  // a: 3 bytes stored as is
      "\0\0\0\0\3\0\0\0\3\0\0\0\0tail-bytes!"
      "b\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0tx\0"  // b: copied, now at 5
      "\x05\0\0\0\x09\0\0\0\1\0\0\0\1more-bytes!"
      "\xee\xff",
      16 + 8 + 2 * 48 + 2);
  put("game.pak", archive);
  put("mods/a.txt", "xyz");
  put("mods/b.txt", "not looked up: the extension of b is \"tx\"");
  // The line naming a replacement file comes before the percentage of the same entry, so a's line
  // stands ahead of 0%.
  EXPECT_RUN_ERRORS(
      run({"game.pak", "mods"}), 0,
      Output().loading().getFile("mods", "a.txt").progress(0).progress(50).finish().str(),
      errorLines({std::string("Not used: mods") + kSep +
                  "b.txt: no entry has that name; the nearest is a.txt"}));
  EXPECT_EQ(get("game.pak"), want);
  // The file that matches no entry is passed in as well, to show that it leaves the expected bytes
  // alone.
  EXPECT_EQ(expectedRebuild(archive, {{"a.txt", "xyz"}, {"b.txt", "unused"}})->archive, want);
}

TEST_F(DataAreaTest, Layouts) {
  using B = ArchiveBuilder;
  // The cases below fill these fields by position, so their order matters; `unused` comes last and
  // has a default so that most cases can leave it out.
  struct Case {
    const char* what;
    std::string archive;
    Files files;
    std::string want;
    std::vector<std::string> unused = {};  // files that replace nothing, and why
  };
  // The four bytes are no real packed data and the unpacked size is made up: the case holds
  // because a copied entry is neither unpacked nor measured again.
  EntryPlan packed;
  packed.name = "packed";
  packed.extension = "bin";
  packed.bytes = "zzzz";
  packed.unpackedSize = 1000;
  // A value other than 1 shows that the flag is copied as it stands and not reduced to 0 or 1.
  packed.packedFlag = 3;
  packed.tail = {{0xff, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xfe}};
  EntryPlan swapped = packed;
  swapped.name = "swapped";
  swapped.bytes = "qq";
  swapped.unpackedSize = 77;
  swapped.packedFlag = 1;
  EntryPlan swappedNew = swapped;  // replaced: sizes are the file's, flag 0, tail kept
  swappedNew.bytes = "QQQQQ";
  // With no size set here the builder has to take it from the new bytes, 5; the 77 copied from
  // `swapped` would describe the old content.
  swappedNew.unpackedSize.reset();
  swappedNew.packedFlag = 0;

  // Three cases worth tracing. Overlap: a is bytes 0 to 5 and b 4 to 9, so "45" is written twice
  // and 10 data bytes become 12. Out of order: b ends at 6 of 10, so the 4 bytes after it, which
  // are a's, are written again as its gap. Past the end: the data area is 8 bytes but b runs from
  // 4 to 12, so its last 4 bytes are the start of the table, the name "a" and three zeros.
  const Case cases[] = {
      {"identical when nothing moves and nothing is replaced",
       B().headerWords(7, 8)
           .entry("a", "txt", "AAAA", "ga")
           .entry("b", "txt", "BB", "7777777")
           .build(),
       {},
       B().headerWords(7, 8)
           .entry("a", "txt", "AAAA", "ga")
           .entry("b", "txt", "BB", "7777777")
           .build()},
      {"lead bytes are dropped",
       B().headerWords(7, 8)
           .lead(std::string(40, 'L'))
           .entry("a", "txt", "AAAA")
           .entry("b", "txt", "BBB")
           .build(),
       {},
       B().headerWords(7, 8).entry("a", "txt", "AAAA").entry("b", "txt", "BBB").build()},
      {"a gap follows a longer replacement",
       B().entry("a", "txt", "AAAA", "ggggg").entry("b", "txt", "BB", "h").build(),
       {{"a.txt", "longer replacement"}},
       B().entry("a", "txt", "longer replacement", "ggggg").entry("b", "txt", "BB", "h").build()},
      {"a gap follows a shorter replacement",
       B().entry("a", "txt", "AAAA", "ggggg").entry("b", "txt", "BB").build(),
       {{"a.txt", "x"}, {"b.txt", "yyyyyyy"}},
       B().entry("a", "txt", "x", "ggggg").entry("b", "txt", "yyyyyyy").build()},
      {"overlapping entries each get their own bytes",
       B().data("0123456789")
           .entry(EntryPlan::at("a", "txt", 0, 6))
           .entry(EntryPlan::at("b", "txt", 4, 6))
           .build(),
       {},
       B().entry("a", "txt", "012345").entry("b", "txt", "456789").build()},
      {"out of order entries are laid out in table order",
       B().data("bbbbbbaaaa")
           .entry(EntryPlan::at("a", "txt", 6, 4))
           .entry(EntryPlan::at("b", "txt", 0, 6))
           .build(),
       {},
       // a's gap runs backwards (none); b, last, keeps the 4 bytes after it.
       B().entry("a", "txt", "aaaa").entry("b", "txt", "bbbbbb", "aaaa").build()},
      {"last entry past the end of the data area takes table bytes and no gap",
       B().entry("a", "txt", "AAAA").entry(EntryPlan::at("b", "txt", 4, 8)).data("BBBB").build(),
       {},
       B().entry("a", "txt", "AAAA").entry("b", "txt", bytes("BBBBa\0\0\0", 8)).build()},
      {"packed entries are copied as they are, replaced ones are marked stored",
       B().entry(packed).entry(swapped).build(),
       {{"swapped.bin", "QQQQQ"}},
       B().entry(packed).entry(swappedNew).build()},
      {"empty replacement file: the entry is copied",
       B().entry("a", "txt", "AAAA").entry("b", "txt", "BB").build(),
       {{"a.txt", ""}},
       B().entry("a", "txt", "AAAA").entry("b", "txt", "BB").build(),
       {"a.txt: it is empty, so its entry kept its bytes"}},
      {"extensions of 3, 2 and 0 bytes, and a name of all 21 bytes",
       B().entry("x", "abc", "1")
           .entry("y", "ab", "2")
           .entry("z", "", "3")
           .entry("abcdefghijklmnopqrstu", "txt", "4")
           .build(),
       {{"x.abc", "one"}, {"y.ab", "two"}, {"z.", "three"}, {"abcdefghijklmnopqrstu.txt", "four"}},
       B().entry("x", "abc", "one")
           .entry("y", "ab", "two")
           .entry("z", "", "three")
           .entry("abcdefghijklmnopqrstu", "txt", "four")
           .build()},
      {"a file for no entry is ignored, bytes 13 and 10 pass unchanged",
       B().entry("a", "txt", "A\r\nA\n").build(),
       {{"b.txt", "unused"}, {"a.txt", "\r\n\n\r\x1a"}},
       B().entry("a", "txt", "\r\n\n\r\x1a").build(),
       {"b.txt: no entry has that name; the nearest is a.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectRebuilt(c.archive, c.files, c.want, c.unused);
  }
}

// The percentage is the entry's index times 100 over the entry count, rounded down: 0, 33 and 66
// for three entries. It is printed for each entry in turn, so the last one stays below 100.
TEST_F(DataAreaTest, ProgressValuesAndReplacedLines) {
  put("four.pak", ArchiveBuilder()
                      .entry("a", "", "1")
                      .entry("b", "", "2")
                      .entry("c", "", "3")
                      .entry("d", "", "4")
                      .build());
  // The folder is there but empty, so the first run shows the percentages with no replacement line
  // between them.
  std::filesystem::create_directory("mods");
  EXPECT_RUN(run({"four.pak", "mods"}), 0,
             console(bannerText() + "loading files,please wait....\n"
                                    "0%,Complete.\r25%,Complete.\r50%,Complete.\r75%,Complete.\r"
                                    "Write entiesData....\nWrite head..\n"));

  put("three.pak",
      ArchiveBuilder().entry("a", "", "1").entry("b", "", "2").entry("c", "txt", "3").build());
  put("mods/c.txt", "new");
  EXPECT_RUN(run({"three.pak", "mods"}), 0,
             console(bannerText() + "loading files,please wait....\n0%,Complete.\r33%,Complete.\r" +
                     "Get File:mods" + kSep + "c.txt\n66%,Complete.\r" +
                     "Write entiesData....\nWrite head..\n"));

  // Silent: no percentages, the other lines stay.
  put("three.pak",
      ArchiveBuilder().entry("a", "", "1").entry("b", "", "2").entry("c", "txt", "3").build());
  // The archive was put back first, since the run before had already written "new" into it.
  EXPECT_RUN(run({"three.pak", "mods", "-s"}), 0,
             Output().loading().getFile("mods", "c.txt").finish().str());
}

// Many entries of random sizes, gaps, packed flags and replacements.
TEST_F(DataAreaTest, GeneratedArchiveAndRebuildingItAgain) {
  // A fixed seed and plain 64-bit arithmetic that wraps give the same archive on each platform and
  // run, so a failure can be repeated. The values depend on the order of the calls: one more call
  // to `next` changes everything generated after it.
  uint64_t state = 12345;
  auto next = [&state](uint32_t bound) {
    // The low bits of such a generator repeat after short cycles, so the result is taken from the
    // upper 31.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>((state >> 33) % bound);
  };
  auto text = [&](uint32_t length) {
    std::string out;
    for (uint32_t i = 0; i < length; ++i) out += static_cast<char>(next(256));
    return out;
  };
  ArchiveBuilder builder;
  // These 13 bytes are dropped by the first rebuild, so the offsets of even the entries that are
  // copied have to change.
  builder.lead(text(13));
  Files files;
  for (int i = 0; i < 200; ++i) {
    EntryPlan entry;
    entry.name = "entry" + std::to_string(i);
    // Every third entry, from 0 on, has a two-byte extension, so the zero that fills the field
    // must be left out of the file name looked up.
    entry.extension = i % 3 ? "dat" : "ms";
    entry.bytes = text(next(300));
    if (next(4) == 0) entry.gap = text(1 + next(20));
    if (next(5) == 0) {
      entry.packedFlag = 1;
      entry.unpackedSize = static_cast<uint32_t>(entry.bytes.size()) * 3;
    }
    const std::string file = entry.name + "." + entry.extension;
    // The lengths run from 0 to 399 against 0 to 299 for the entries, so replacements can be
    // shorter or longer than what they replace.
    if (next(5) == 0) files[file] = text(next(400));  // some of them empty
    builder.entry(entry);
  }
  const std::string archive = builder.build();
  put("game.pak", archive);
  for (const auto& [name, bytes] : files) put("mods/" + name, bytes);

  const auto expected = expectedRebuild(archive, files);
  ASSERT_TRUE(expected);
  EXPECT_RUN(run({"game.pak", "mods", "-c"}), 0, runOutput(*expected, "mods", false));
  EXPECT_EQ(get("game.pak"), expected->archive);

  // Once rebuilt, the same files give the same bytes again.
  EXPECT_RUN(run({"game.pak", "mods", "-s"}), 0, runOutput(*expected, "mods", true));
  EXPECT_EQ(get("game.pak"), expected->archive);
  EXPECT_FALSE(fileExists("pack.tmp"));
}

TEST_F(DataAreaTest, LargerLeftoverTempFileIsEmptiedFirst) {
  putGame();
  // Were the old content not cut off, the X bytes past the end of the new archive would end up in
  // game.pak and the comparison would fail.
  put("pack.tmp", std::string(100000, 'X'));
  const auto expected = expectedRebuild(gameArchive(), gameReplacements());
  EXPECT_RUN(run({"game.pak", "mods"}), 0, runOutput(*expected, "mods", false));
  EXPECT_EQ(get("game.pak"), expected->archive);
  EXPECT_FALSE(fileExists("pack.tmp"));
}

// The archive has to be opened before the temp file is touched. The first run shows that no
// pack.tmp is left behind; the second, that one already there keeps its bytes, and that -b makes
// no backup.
TEST_F(DataAreaTest, MissingArchiveTouchesNoTempFile) {
  putGame();
  const Tree before = snapshot();
  EXPECT_RUN_ERRORS(
      run({"missing.pak", "mods"}), 1, Output().line("File: missing.pak Can't be open!").str(),
      errorLines({"No such file: check the archive's path and name, then run again."}));
  EXPECT_EQ(snapshot(), before);

  put("pack.tmp", "left by an earlier run");
  const Tree withTemp = snapshot();
  EXPECT_RUN_ERRORS(
      run({"missing.pak", "mods", "-b"}), 1,
      Output().line("File: missing.pak Can't be open!").str(),
      errorLines({"No such file: check the archive's path and name, then run again."}));
  EXPECT_EQ(snapshot(), withTemp);
}

// A name or extension that could reach outside the directory is never
// looked up, even when a file of that name is there to be found.
TEST_F(DataAreaTest, NamesThatLeaveTheDirectoryAreNeverLookedUp) {
  // A file name is the entry's name, a dot and the extension, so a separator in either part could
  // lead into another folder. The last entry is an ordinary one, to show that the lookup itself
  // works in this archive.
  const std::string archive = ArchiveBuilder()
                                  .entry("sub/a", "txt", "slash")
                                  .entry("sub\\a", "txt", "backslash")
                                  .entry("up:a", "txt", "colon")
                                  .entry("x", "/a", "in extension")
                                  .entry("..", "x", "dot dot")
                                  .entry(".", "x", "dot")
                                  .entry("ok", "txt", "looked up")
                                  .build();
  put("game.pak", archive);
  // Lies exactly where "sub/a.txt" would lead, so a lookup that followed the separator would find
  // it and change the archive.
  put("mods/sub/a.txt", "must not be used");
  put("mods/ok.txt", "replaced");
#ifndef _WIN32
  // Names that are plain files on POSIX.
  put("mods/sub\\a.txt", "must not be used");
  put("mods/up:a.txt", "must not be used");
  // Makes a folder "x." with a file "a" in it, where name "x" and extension "/a" would lead; the
  // report below therefore names the folder and not the file.
  put("mods/x./a", "must not be used");
  // Name "..", a dot and extension "x" give "...x"; in the same way "." and "x" give "..x" on the
  // next line.
  put("mods/...x", "must not be used");
  put("mods/..x", "must not be used");
#endif
  // The expectation is given ok.txt alone, so any decoy that was used would show up as different
  // archive bytes.
  const auto expected = expectedRebuild(archive, {{"ok.txt", "replaced"}});
  ASSERT_EQ(expected->replaced, std::vector<std::string>{"ok.txt"});
  const std::string unused = std::string("Not used: mods") + kSep;
  const std::string folder = ": a folder: files in folders within the folder are not looked at";
  const std::string unformed =
      ": no entry can have that name: no entry's name can hold it (a separator, a drive colon, "
      "or dots alone)";
  // The lines stand in byte order of the file names, with "." before letters, and that order has
  // to hold with and without the POSIX files.
  EXPECT_RUN_ERRORS(run({"game.pak", "mods"}), 0, runOutput(*expected, "mods", false),
                    errorLines({
#ifndef _WIN32
                        unused + "...x: no entry has that name",
                        unused + "..x: no entry has that name",
#endif
                        unused + "sub" + folder,
#ifndef _WIN32
                        unused + "sub\\a.txt" + unformed,
                        unused + "up:a.txt" + unformed,
                        unused + "x." + folder,
#endif
                    }));
  EXPECT_EQ(get("game.pak"), expected->archive);
}

}  // namespace
}  // namespace dunmarsh
