// dunpak list and dunpak test on archives written byte by byte: the whole
// output, the exit status, and that the archive is left as it was. Rows,
// totals and the test's verdict are on standard output; notes and failures
// on standard error.
#include "platform/disk.h"
#include "tests/e2e/tool_fixture.h"

namespace dunmarsh {
namespace {

using Args = std::vector<std::string>;

// Lead bytes, an entry overlapping the one before it, one out of order
// whose name Windows cannot hold (a quote), and a control character.
std::string oddArchive() {
  // One stored byte but an unpacked size of 9, with the packed flag left at 0: the mismatch shows
  // in the unpacked column here and earns a note of its own from dunpak test.
  EntryPlan loose = EntryPlan::at("c\"q", "x", 0, 1);
  loose.unpackedSize = 9;
  // Offsets count from the start of the data area: a.txt takes 2 to 6 after the lead, b.txt is
  // placed inside it at 3, the quoted name at 0, and the last entry follows a.txt at 6, so the
  // data area is 7 bytes. In "t\x01z" the escape ends at z because z is no hex digit; a letter
  // from a to f there would be read as part of it.
  return ArchiveBuilder()
      .lead("LL")
      .entry("a", "txt", "AAAA")
      .entry(EntryPlan::at("b", "txt", 3, 2))
      .entry(loose)
      .entry("t\x01z", "dat", "Z")
      .build();
}

// Kept apart from the rows so that a case with no entries still expects it. Column widths are part
// of the expected text, so a change of layout has to be made here and in each row.
const char kHeading[] = "  index     offset     stored   unpacked packed         gap  name\n";

class DunpakListTest : public ToolTest {};

TEST_F(DunpakListTest, RowsAndTotals) {
  // The rows and totals are spelled out by hand rather than computed, so an arithmetic slip in the
  // tool cannot repeat itself in the expectation.
  struct Case {
    const char* what;
    std::string archive;
    std::string rows;
    std::string totals;
  };
  // A gap is the next entry's offset minus this entry's end; the last entry is measured to the end
  // of the data area. In the game archive map.dat ends at 10 + 13 = 23 and song.wav starts at 28,
  // giving 5; readme.txt ends at 44 of 46, giving 2. An overlap or a step back makes it negative:
  // a.txt ends at 6 and b.txt starts at 3, giving -3. The table takes 48 bytes an entry plus 2, so
  // 194 for four and 2 for none.
  const Case cases[] = {
      {"the game archive: lead bytes, gaps, a packed entry", gameArchive(),
       "      0          4          6         64      1           0  hero.tex\n"
       "      1         10         13         13      0           5  map.dat\n"
       "      2         28          8          8      0           0  song.wav\n"
       "      3         36          8          8      0           2  readme.txt\n",
       "entries:              4\n"
       "data size:            46\n"
       "table size:           194\n"
       "lead bytes (dropped): 4\n"
       "bytes after table:    0\n"
       "overlapping entries:  0\n"
       "out-of-order entries: 0\n"},
      {"overlapping and out-of-order entries; a control character shown escaped", oddArchive(),
       "      0          2          4          4      0          -3  a.txt\n"
       "      1          3          2          2      0          -5  b.txt\n"
       "      2          0          1          9      0           5  c\"q.x\n"
       "      3          6          1          1      0           0  t\\x01z.dat\n",
       "entries:              4\n"
       "data size:            7\n"
       "table size:           194\n"
       "lead bytes (dropped): 2\n"
       "bytes after table:    0\n"
       "overlapping entries:  2\n"
       "out-of-order entries: 1\n"},
      {"bytes after the table", ArchiveBuilder().entry("a", "txt", "A").extra("tail").build(),
       "      0          0          1          1      0           0  a.txt\n",
       "entries:              1\n"
       "data size:            1\n"
       "table size:           50\n"
       "lead bytes (dropped): 0\n"
       "bytes after table:    4\n"
       "overlapping entries:  0\n"
       "out-of-order entries: 0\n"},
      {"no entries: the whole data area is dropped", ArchiveBuilder().lead("old").build(), "",
       "entries:              0\n"
       "data size:            3\n"
       "table size:           2\n"
       "lead bytes (dropped): 3\n"
       "bytes after table:    0\n"
       "overlapping entries:  0\n"
       "out-of-order entries: 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("game.pak", c.archive);
    // The long verb and its short form must give the same output and status.
    for (const char* verb : {"list", "l"}) {
      EXPECT_RUN(runDunpak({verb, "game.pak"}), 0, console(kHeading + c.rows + c.totals));
    }
    // A tree of exactly one file shows both that the archive kept its bytes and that listing left
    // no other file behind.
    EXPECT_EQ(snapshot(), (Tree{{"game.pak", c.archive}}));
  }
}

// In the name column a quote is doubled and the control byte goes out raw, unlike the escaped form
// in the plain listing. The hex column covers name, dot and extension: c"q.x is 63 22 71 2e 78,
// with the quote once.
TEST_F(DunpakListTest, CsvHoldsTheNameBytesAndTheirHex) {
  put("game.pak", oddArchive());
  EXPECT_RUN(runDunpak({"list", "game.pak", "--csv"}), 0,
             console("index,name,name_hex,offset,stored_size,unpacked_size,packed,gap\n"
                     "0,\"a.txt\",612e747874,2,4,4,0,-3\n"
                     "1,\"b.txt\",622e747874,3,2,2,0,-5\n"
                     "2,\"c\"\"q.x\",6322712e78,0,1,9,0,5\n"
                     "3,\"t\x01z.dat\",74017a2e646174,6,1,1,0,0\n"));
  // A double-byte name goes out in UTF-8, its bytes as stored in hex.
  const std::string name = "\xb5\xd8\xcd\xbc";  // code page 936
  // The two double-byte characters become three UTF-8 bytes each in the name column, while the hex
  // column keeps b5d8cdbc, followed by 2e646174 for ".dat".
  put("game.pak", ArchiveBuilder().entry(name, "dat", "xy").build());
  // Here the option comes before the archive, and above after it: both orders are accepted.
  EXPECT_RUN(runDunpak({"l", "--csv", "game.pak"}), 0,
             console("index,name,name_hex,offset,stored_size,unpacked_size,packed,gap\n"
                     "0,\"\xe5\x9c\xb0\xe5\x9b\xbe.dat\",b5d8cdbc2e646174,0,2,2,0,0\n"));
}

// Damage does not hold back the listing: the row and the totals still reach standard output, and
// the status of 2 comes with the line on standard error.
TEST_F(DunpakListTest, AnEntryOutsideTheFileIsListedThenReported) {
  // Placing an entry does not stretch the data area, which stays at 0 bytes. The gap is therefore
  // 0 - (100 + 5) = -105, and the lead bytes, taken from the first entry's offset, come to 100
  // although no such bytes exist.
  const std::string archive = ArchiveBuilder().entry(EntryPlan::at("far", "bin", 100, 5)).build();
  put("game.pak", archive);
  EXPECT_RUN_ERRORS(runDunpak({"list", "game.pak"}), 2,
                    console(std::string(kHeading) +
                            "      0        100          5          5      0        -105  far.bin\n"
                            "entries:              1\n"
                            "data size:            0\n"
                            "table size:           50\n"
                            "lead bytes (dropped): 100\n"
                            "bytes after table:    0\n"
                            "overlapping entries:  0\n"
                            "out-of-order entries: 0\n"),
                    errorLines({"File: game.pak is damaged: entry 0 (far.bin) lies outside the "
                                "file."}));
}

TEST_F(DunpakListTest, UsageForNoOrWrongArguments) {
  // The file has to exist: a first argument that names a file gets the hint on how to list it,
  // while missing.pak is reported as an unknown command.
  put("game.pak", gameArchive());
  // One text serves both uses below: with status 9 for wrong arguments and with status 0 for help.
  // It is on standard output in both.
  const std::string usage = console(
      "Usage: dunpak list ARCHIVE [--csv | --json]\n"
      "       dunpak extract ARCHIVE DIR [PATTERN ...] [-f] [-s] [-p]\n"
      "       dunpak test ARCHIVE [--json]\n"
      "       dunpak plan ARCHIVE DIR [-b] [--csv | --json]\n"
      "  list (l)     one row per entry, then totals; --csv prints the rows as CSV\n"
      "  extract (x)  writes entries to DIR, each under the name a rebuild looks up\n"
      "               PATTERN: NAME.EXT, or with * and ? (in double quotes: \"*.tex\")\n"
      "               -f  overwrite existing files  -s  no percentage\n"
      "               -p  also write packed entries, as NAME.EXT.packed\n"
      "  test (t)     checks the archive as a rebuild does before it starts\n"
      "  plan (p)     what dunmarsh ARCHIVE DIR [-b] would do, without doing it\n"
      "  --json       one JSON document (UTF-8) in place of the text\n");
  // After the usage, standard error names the argument not understood, or
  // what is missing.
  const struct {
    Args args;
    // Null expects nothing on standard error, as when the program is started with no arguments.
    const char* problem;
  } cases[] = {
      {{}, nullptr},
      // An archive dropped on the program: how to list it.
      {{"game.pak"},
       "game.pak is a file, not a command: dunpak list game.pak lists what it holds."},
      {{"missing.pak"},
       "Not understood: missing.pak (the commands are list, extract, test and plan)"},
      {{"list"}, "list needs an archive"},
      {{"list", "a", "b"}, "Not understood: b (list takes one archive)"},
      {{"extract", "game.pak"}, "extract needs a directory after the archive"},
      {{"list", "game.pak", "-f"}, "Not understood: -f (list takes --csv --json)"},
      {{"test", "game.pak", "--csv"}, "Not understood: --csv (test takes --json)"},
      {{"plan", "game.pak"}, "plan needs the folder of replacement files after the archive"},
      {{"p", "game.pak", "mods", "-s"}, "Not understood: -s (plan takes -b --csv --json)"},
      {{"unpack", "game.pak", "x"},
       "Not understood: unpack (the commands are list, extract, test and plan)"},
      {{"-e", "game.pak", "x"},
       "Not understood: -e (the commands are list, extract, test and plan)"},
  };
  // Arguments are judged before any file is opened: "list a b" names two files that do not exist,
  // yet ends with 9 and not with the 1 of a missing archive.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_RUN_ERRORS(runDunpak(c.args), 9, usage, c.problem ? errorLines({c.problem}) : "");
  }
  // Help is the usage on standard output and no failure; --version is
  // CMake's project version.
  for (const Args& args :
       {Args{"--help"}, Args{"-h"}, Args{"/?"}, Args{"-h", "list", "game.pak"}}) {
    // The last of these shows that -h wins over a valid command after it: game.pak is not listed.
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_RUN(runDunpak(args), 0, usage);
  }
  // The std::string is needed for the + to compile, since two string literals cannot be added.
  EXPECT_RUN(runDunpak({"--version"}), 0,
             console(std::string("dunpak ") + DUNMARSH_VERSION + "\n"));
  // No refused command left anything behind, including those that name a target such as x.
  EXPECT_EQ(snapshot(), (Tree{{"game.pak", gameArchive()}}));
}

// Each verb says why the archive can't be opened, as the rebuild does.
TEST_F(DunpakListTest, SaysWhyTheArchiveCannotBeOpened) {
  // The file inside mods makes that folder exist, for the cases that give a folder as the archive.
  put("game.pak", gameArchive());
  put("mods/map.dat", "new");
  const std::string missing = "No such file: check the archive's path and name, then run again.";
  // The verbs that take a second argument get one, so that the missing archive is what fails and
  // not the usage check.
  for (const Args& args : {Args{"list", "missing.pak"}, Args{"x", "missing.pak", "out"},
                           Args{"plan", "missing.pak", "mods"}, Args{"test", "missing.pak"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_RUN_ERRORS(runDunpak(args), 1, "",
                      errorLines({"File: missing.pak Can't be open!", missing}));
  }
  // The advice depends on the verb: list takes just an archive and asks for its file, while test,
  // below, words it as the rebuild does, with its order of archive and folder.
  EXPECT_RUN_ERRORS(
      runDunpak({"list", "mods"}), 1, "",
      errorLines({"File: mods Can't be open!", "mods is a folder: give the archive's file."}));
  EXPECT_RUN_ERRORS(runDunpak({"test", "mods"}), 1, "",
                    errorLines({"File: mods Can't be open!",
                                "mods is a folder: give the archive first, then the folder of "
                                "replacement files."}));
  // Held by a rebuild, or locked by another program: test opens it as the
  // rebuild does, and says so.
  std::unique_ptr<DiskFile> held = realDisk().openForUpdate("game.pak");
  // Without the open handle the run below would find a sound archive and pass its check, so the
  // test stops here if the open fails.
  ASSERT_TRUE(held);
  EXPECT_RUN_ERRORS(runDunpak({"test", "game.pak"}), 1, "",
                    errorLines({"File: game.pak is in use by another program or another run of "
                                "this tool, which holds a lock on it: wait for that run to end, "
                                "or close the program, then run again."}));
  // Closing the handle ends the lock before snapshot reads the archive's bytes.
  held.reset();
  // No "out" in the tree: extract did not create its directory for an archive it could not open.
  EXPECT_EQ(snapshot(),
            (Tree{{"game.pak", gameArchive()}, {"mods", "<dir>"}, {"mods/map.dat", "new"}}));
}

// For a sound archive the verdict is on standard output, the notes on standard error, and the
// status stays 0 however many notes there are. For an archive that fails, standard output is
// empty.
class DunpakTestTest : public ToolTest {};

// Past 20 notes, the rest are counted by kind in one line: an archive of
// thousands of packed entries does not bury its verdict.
TEST_F(DunpakTestTest, NotesPastTwentyAreCounted) {
  // Entries 0 to 29 give one note each for being packed, and entry 30 one for its repeated name:
  // 31 notes. The first 20 are printed, which leaves 10 on packed entries and 1 on names, the 11
  // in the closing line.
  ArchiveBuilder builder;
  std::string notes;
  for (int i = 0; i < 30; ++i) {
    EntryPlan packed;
    packed.name = "e" + std::to_string(i);
    packed.extension = "dat";
    packed.bytes = "x";
    packed.packedFlag = 1;
    builder.entry(packed);
    // Expected text is built just for the notes that are printed in full; raising the tool's limit
    // means changing this 20 and the counts below.
    if (i < 20) {
      notes += "Note: entry " + std::to_string(i) + ", e" + std::to_string(i) +
               ".dat: packed (flag 1); dunpak does not decode it, and a rebuild stores a "
               "replacement as plain data.\n";
    }
  }
  // It repeats the name of entry 0 and is not packed, so its one note is of the other kind and
  // falls past the limit, which makes the closing line count two kinds.
  builder.entry("e0", "dat", "same name");
  put("game.pak", builder.build());
  EXPECT_RUN_ERRORS(runDunpak({"test", "game.pak"}), 0,
                    console("game.pak: sound; a rebuild would accept it (31 entries).\n"),
                    console(notes + "... and 11 more notes (1 on names given twice, 10 on packed "
                                    "entries); dunpak list shows every entry.\n"));
}

TEST_F(DunpakTestTest, SoundArchivesWithTheirNotes) {
  struct Case {
    const char* what;
    std::string archive;
    // Joined here for reading, and split at the first line end before the comparison, because the
    // two parts go to different streams.
    std::string output;  // the verdict, then the notes
  };
  // Three stored bytes, an unpacked size of 7 and no packed flag. For a packed entry differing
  // sizes are normal: hero.tex, 6 stored and 64 unpacked, gets no note on its sizes.
  EntryPlan sized;
  sized.name = "sized";
  sized.extension = "bin";
  sized.bytes = "abc";
  sized.unpackedSize = 7;
  // Notes on the archive as a whole come first, then those on single entries in index order; one
  // entry can have several, as entry 2 of the odd archive does. An empty extension still prints
  // its dot, so the device name appears as "nul.". Each case stays under 20 notes, so none are
  // merged into a count.
  const Case cases[] = {
      {"plain", ArchiveBuilder().entry("a", "txt", "A").entry("b", "txt", "B").build(),
       "game.pak: sound; a rebuild would accept it (2 entries).\n"},
      {"the game archive", gameArchive(),
       "game.pak: sound; a rebuild would accept it (4 entries).\n"
       "Note: 4 bytes before the first entry, which a rebuild drops.\n"
       "Note: entry 0, hero.tex: packed (flag 1); dunpak does not decode it, and a rebuild "
       "stores a replacement as plain data.\n"},
      {"odd", oddArchive(),
       "game.pak: sound; a rebuild would accept it (4 entries).\n"
       "Note: 2 bytes before the first entry, which a rebuild drops.\n"
       "Note: 2 entries share stored bytes with another; a rebuild writes them once for each.\n"
       "Note: 1 entry starts before the entry listed ahead of it.\n"
       "Note: entry 2, c\"q.x: Windows cannot hold a file of this name (it holds the character "
       "\"); dunpak does not extract it.\n"
       "Note: entry 2, c\"q.x: its unpacked size, 9, is not its stored size, 1, though it is "
       "not packed; a rebuild that replaces it sets both to the file's.\n"
       "Note: entry 3, t\\x01z.dat: Windows cannot hold a file of this name (it holds a "
       "control character); dunpak does not extract it.\n"},
      {"names",
       ArchiveBuilder()
           .entry("a/b", "txt", "1")
           .entry("nul", "", "2")
           .entry("a", "txt", "3")
           .entry("a", "txt", "4")
           .entry(sized)
           .build(),
       "game.pak: sound; a rebuild would accept it (5 entries).\n"
       "Note: entry 0, a/b.txt: its name could lead out of a directory; a rebuild never "
       "replaces it.\n"
       "Note: entry 1, nul.: Windows cannot hold a file of this name (nul is a device name); "
       "dunpak does not extract it.\n"
       "Note: entry 3, a.txt: entry 2 has the same name; one file replaces both in a rebuild.\n"
       "Note: entry 4, sized.bin: its unpacked size, 7, is not its stored size, 3, though it "
       "is not packed; a rebuild that replaces it sets both to the file's.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("game.pak", c.archive);
    // The position just past the verdict's line end. For the plain archive that is the end of the
    // text, so standard error is expected to be empty.
    const size_t verdict = c.output.find('\n') + 1;
    for (const char* verb : {"test", "t"}) {
      EXPECT_RUN_ERRORS(runDunpak({verb, "game.pak"}), 0, console(c.output.substr(0, verdict)),
                        console(c.output.substr(verdict)));
    }
    EXPECT_EQ(snapshot(), (Tree{{"game.pak", c.archive}}));
  }
}

// Damage: the rebuild's own line and status, and neither tool changes a
// thing.
TEST_F(DunpakTestTest, DamageGivesTheRebuildsLineAndStatus) {
  // 16 bytes of header, 6 of data and 50 of table. Cutting the last byte, as one case does, leaves
  // the header intact but the table one byte too long for the file.
  const std::string sound = ArchiveBuilder().entry("a", "txt", "AAAA", "gg").build();
  const std::string damaged = "File: game.pak is damaged: ";
  const std::string after =
      " after its entry table, which a rebuild does not keep (or it is no "
      "pack archive); -b keeps every byte in the backup game.pak.bak";
  struct Case {
    const char* what;
    std::string archive;
    // Held without its final full stop, because what follows differs between the two tools.
    std::string line;
  };
  // The limits worked out: a data size of 0x7fffffff plus the 16-byte header passes 2 GiB; an
  // entry at 1 with 50 bytes ends at 51 in an empty data area; the gap after a.txt would run from
  // 4 to 999. The zeros read as a header with no entries and no data, so 102400 - 16 - 2 = 102382
  // bytes are left after the table.
  const Case cases[] = {
      {"shorter than a header", "PACK",
       "game.pak is not a pack archive, or only part of one (it is 4 bytes long, shorter than "
       "a header): check that you gave the right file"},
      {"table outside", sound.substr(0, sound.size() - 1),
       damaged + "its entry table lies outside the file"},
      {"table reaching 2 GiB", ArchiveBuilder().dataSize(0x7fffffff).build(),
       "game.pak is not a pack archive (its header puts the entry table at 2 GiB or beyond): "
       "check that you gave the right file"},
      {"entry outside", ArchiveBuilder().entry(EntryPlan::at("a", "txt", 1, 50)).build(),
       damaged + "entry 0 (a.txt) lies outside the file"},
      {"gap outside",
       ArchiveBuilder().entry("a", "txt", "AAAA").entry(EntryPlan::at("b", "txt", 999, 0)).build(),
       damaged + "the gap after entry 0 (a.txt) lies outside the file"},
      // What a rebuild without -b refuses fails the test too.
      {"bytes after the table", ArchiveBuilder().entry("a", "txt", "A").extra("tail").build(),
       "File: game.pak has 4 bytes" + after},
      {"100 KiB of zeros", std::string(100 * 1024, '\0'),
       "game.pak is not a pack archive (its header gives no entries, and 102382 bytes follow "
       "its entry table): check that you gave the right file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes whatever an earlier case left, so that the one-file tree at the end speaks for this
    // case alone.
    clear();
    put("game.pak", c.archive);
    // The rebuild's line, which goes on to say that nothing was changed:
    // test never changes anything, so it does not say so, but for a file
    // that is no pack archive, where it says the same word for word.
    const bool notPack = c.line.find("is not a pack archive") != std::string::npos;
    // Status 2 and nothing on standard output: no verdict is printed for an archive a rebuild
    // would refuse.
    EXPECT_RUN_ERRORS(runDunpak({"test", "game.pak"}), 2, "",
                      errorLines({c.line + (notPack ? ". Nothing was changed." : ".")}));
    // No mods folder exists here, and the status is still 2, not the 28 of a missing folder: the
    // archive's damage is reported ahead of it.
    EXPECT_RUN_ERRORS(run({"game.pak", "mods"}), 2, Output().str(),
                      errorLines({c.line + ". Nothing was changed."}));
    // Checked after both runs, so it also shows that the refused rebuild left no backup or partial
    // file.
    EXPECT_EQ(snapshot(), (Tree{{"game.pak", c.archive}}));
  }
  clear();
  // Both lines are on standard error here. The rebuild, below, prints the first on standard output
  // under its banner and just the advice on standard error; the status is 1 for both.
  EXPECT_RUN_ERRORS(
      runDunpak({"test", "missing.pak"}), 1, "",
      errorLines({"File: missing.pak Can't be open!",
                  "No such file: check the archive's path and name, then run again."}));
  EXPECT_RUN_ERRORS(
      run({"missing.pak", "mods"}), 1, console(bannerText() + "File: missing.pak Can't be open!\n"),
      errorLines({"No such file: check the archive's path and name, then run again."}));
}

}  // namespace
}  // namespace dunmarsh
