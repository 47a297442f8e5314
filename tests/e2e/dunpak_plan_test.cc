// dunpak plan on archives written byte by byte: the whole plan, the
// refusals with the rebuild's statuses, and that the plan is what the
// rebuild then does, having written nothing itself.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/e2e/tool_fixture.h"

namespace dunmarsh {
namespace {

const char kHeading[] = "  index old stored new stored  entry <- file\n";
const char kCsvHeading[] = "what,index,name,name_hex,old_size,new_size,file,file_hex,why\n";

// The lines of `text` that start with `prefix`, each with its line end.
std::string linesStarting(const std::string& text, const std::string& prefix) {
  std::string lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    if (text.compare(at, prefix.size(), prefix) == 0) lines += text.substr(at, end - at);
    at = end;
  }
  return lines;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The game archive (256 bytes: lead bytes, gaps, hero.tex packed); a file
// for the packed entry that differs in case, one for a plain entry, and
// two that replace nothing.
class DunpakPlanTest : public ToolTest {
 protected:
  void putPlanned() {
    putGame();
    put("mods/HERO.TEX", "twenty bytes of hero");
    put("mods/notes.txt", "mine");
    put("mods/song.wav", "");
  }
};

// The file as the plan names it: as the folder holds it where the listing
// matches, as the entry forms it where the file system does (Windows).
#ifdef _WIN32
const char kHeroFile[] = "hero.tex";
const char kHeroHex[] = "6865726f2e746578";
#else
const char kHeroFile[] = "HERO.TEX";
const char kHeroHex[] = "4845524f2e544558";
#endif

TEST_F(DunpakPlanTest, ShowsEachReplacementTheUnusedFilesAndTheSizes) {
  putPlanned();
  const Tree before = snapshot();
  const std::string mods = std::string("mods") + kSep;
  // 16 + (20) + (11 + gap 5) + 8 + (8 + gap 2) + 194: the lead goes.
  const std::string plan = console(
      std::string(kHeading) + "      0          6         20  hero.tex <- " + mods + kHeroFile +
      " (packed, would be stored plain)\n" + "      1         13         11  map.dat <- " + mods +
      "map.dat\n" + "Not used: " + mods + "notes.txt: no entry has that name\n" +
      "Not used: " + mods + "song.wav: it is empty, so its entry kept its bytes\n" +
      "Would replace 2 of 4 entries; game.pak would go from 256 to 264 bytes.\n");
  for (const char* verb : {"plan", "p"}) EXPECT_RUN(runDunpak({verb, "game.pak", "mods"}), 0, plan);
  EXPECT_RUN(runDunpak({"plan", "game.pak", "mods", "--csv"}), 0,
             console(std::string(kCsvHeading) + "replace,0,\"hero.tex\",6865726f2e746578,6,20,\"" +
                     kHeroFile + "\"," + kHeroHex +
                     ",\"packed, would be stored plain\"\n"
                     "replace,1,\"map.dat\",6d61702e646174,13,11,\"map.dat\",6d61702e646174,\n"
                     "unused,,,,,,\"notes.txt\",6e6f7465732e747874,\"no entry has that name\"\n"
                     "unused,,,,,,\"song.wav\",736f6e672e776176,\"it is empty, so its entry kept "
                     "its bytes\"\n"
                     "archive,,\"game.pak\",67616d652e70616b,256,264,,,\n"));
  EXPECT_EQ(snapshot(), before) << "a plan writes nothing";
}

// The plan is what the rebuild then does, whatever the layout (lead
// bytes, gaps, overlaps, entries out of order, a name given twice, bytes
// after the table with -b) and the folder: as many entries replaced, the
// size after that the rebuilt archive has, the same files not used.
TEST_F(DunpakPlanTest, IsWhatTheRebuildThenDoes) {
  struct Case {
    const char* what;
    std::string archive;
    std::map<std::string, std::string> files;
    bool backup;
  };
  const Case cases[] = {
      {"the game archive; a name in another case, an empty file, a folder, a typing slip",
       gameArchive(),
       {{"HERO.TEX", "h"},
        {"readme.txt", "longer readme"},
        {"map.dat", ""},
        {"sub/song.wav", "s"},
        {"song.wva", "s"}},
       false},
      {"overlaps, out of order",
       ArchiveBuilder()
           .lead("LL")
           .entry("a", "txt", "AAAA", "gap")
           .entry(EntryPlan::at("b", "txt", 3, 2))
           .entry(EntryPlan::at("c", "txt", 0, 1))
           .build(),
       {{"b.txt", "bbbbbbbbbb"}, {"c.txt", "c"}},
       false},
      {"one name twice",
       ArchiveBuilder().entry("a", "txt", "1").entry("a", "txt", "22").build(),
       {{"a.txt", "three"}},
       false},
      {"bytes after the table, with -b",
       ArchiveBuilder().entry("a", "txt", "A", "g").extra("tail").build(),
       {{"a.txt", "AAA"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    put("game.pak", c.archive);
    for (const auto& [name, bytes] : c.files) put("mods/" + name, bytes);
    std::vector<std::string> plan = {"plan", "game.pak", "mods"};
    std::vector<std::string> rebuild = {"game.pak", "mods", "-s"};
    if (c.backup) {
      plan.push_back("-b");
      rebuild.push_back("-b");
    }
    const ProcessResult planned = runDunpak(plan);
    ASSERT_EQ(planned.status, 0) << planned.errors;
    const ProcessResult rebuilt = run(rebuild);
    ASSERT_EQ(rebuilt.status, 0) << rebuilt.errors;

    const uint32_t entries = readLe32(c.archive, 12);
    EXPECT_EQ(linesStarting(planned.output, "Would replace "),
              console("Would replace " + std::to_string(count(rebuilt.output, "Get File:")) +
                      " of " + std::to_string(entries) + (entries == 1 ? " entry" : " entries") +
                      "; game.pak would go from " + std::to_string(c.archive.size()) + " to " +
                      std::to_string(get("game.pak").size()) + " bytes.\n"));
    EXPECT_EQ(linesStarting(planned.output, "Not used: "),
              linesStarting(rebuilt.errors, "Not used: "));
  }
}

// A refusal: the rebuild's line and status, and the rebuild refuses it
// too, with that status, touching nothing.
TEST_F(DunpakPlanTest, RefusalsGiveTheRebuildsStatus) {
  const std::string damaged = ArchiveBuilder().entry(EntryPlan::at("a", "txt", 1, 50)).build();
  struct Case {
    const char* what;
    std::string archive;  // empty: none
    const char* mods;     // a file's bytes, or kFolder, or null: nothing
    int status;
    std::string errors;
  };
  const char* const kFolder = "<folder>";
  const Case cases[] = {
      {"no archive", "", kFolder, 1,
       "File: game.pak Can't be open!\n"
       "No such file: check the archive's path and name, then run again.\n"},
      {"a damaged archive", damaged, kFolder, 2,
       "File: game.pak is damaged: entry 0 (a.txt) lies outside the file.\n"},
      {"no folder", gameArchive(), nullptr, 28,
       "The folder of replacement files mods does not exist: check its name, then run again.\n"},
      {"a file given as the folder", gameArchive(), "map", 28,
       "mods is not a folder: give the folder that holds the replacement files.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    if (!c.archive.empty()) put("game.pak", c.archive);
    if (c.mods == kFolder) {
      put("mods/map.dat", "new");
    } else if (c.mods) {
      put("mods", c.mods);
    }
    const Tree before = snapshot();
    EXPECT_RUN_ERRORS(runDunpak({"plan", "game.pak", "mods"}), c.status, "", console(c.errors));
    EXPECT_EQ(run({"game.pak", "mods"}).status, c.status);
    EXPECT_EQ(snapshot(), before);
  }
}

// Bytes after the table: the rebuild refuses the archive only without -b.
// The plan is the same either way.
TEST_F(DunpakPlanTest, BytesAfterTheTableRefusedOnlyWithoutBackup) {
  const std::string archive = ArchiveBuilder().entry("a", "txt", "A").extra("tail").build();
  put("game.pak", archive);
  put("mods/a.txt", "AA");
  const Tree before = snapshot();
  const std::string plan =
      console(std::string(kHeading) + "      0          1          2  a.txt <- mods" + kSep +
              "a.txt\n"
              "Would replace 1 of 1 entry; game.pak would go from 71 to 68 "
              "bytes.\n");
  EXPECT_RUN_ERRORS(
      runDunpak({"plan", "game.pak", "mods"}), 2, plan,
      errorLines({"File: game.pak has 4 bytes after its entry table, which a rebuild does not keep "
                  "(or it is no pack archive); -b keeps every byte in the backup game.pak.bak.",
                  "So dunmarsh refuses this archive without -b (status 2), and with -b goes "
                  "ahead as planned."}));
  EXPECT_RUN_ERRORS(runDunpak({"plan", "-b", "game.pak", "mods"}), 0, plan,
                    errorLines({"Note: the 4 bytes after the entry table of game.pak are not in "
                                "the rebuilt archive; the backup game.pak.bak keeps them."}));
  EXPECT_EQ(run({"game.pak", "mods"}).status, 2);
  EXPECT_EQ(snapshot(), before);
}

// Sizes near the format's 2 GiB limit, in sparse files the plan only
// measures: the rebuild's refusal, found without writing a byte.
TEST_F(DunpakPlanTest, TwoGiBRefusedWithTheRebuildsStatus) {
  constexpr uint32_t kBig = 3u << 29;  // 1.5 GiB, a hole
  {
    const EntryRecord big{"big", "bin", 0, kBig, kBig, 0, {}};
    const EntryRecord small{"small", "txt", kBig, 3, 3, 0, {}};
    std::ofstream out("game.pak", std::ios::binary);
    out << headerBytes(7, 8, kBig + 3, 2);
    out.seekp(16 + uint64_t{kBig});
    out << "old" << entryRecordBytes(big) << entryRecordBytes(small) << "\xee\xff";
    ASSERT_TRUE(out.good());
  }
  put("mods/small.txt", "");
  const std::string before = "game.pak would go from 1610612853 to ";
  const std::string file = std::string("mods") + kSep + "small.txt";
  struct Case {
    uintmax_t length;  // of mods/small.txt
    std::string output;
    std::string error;
  };
  const Case cases[] = {
      {uintmax_t{1} << 29,
       std::string(kHeading) + "      1          3  536870912  small.txt <- " + file +
           "\nWould replace 1 of 2 entries; " + before + "2147483762 bytes.\n",
       "The rebuilt archive would reach 2 GiB, too large for game.pak."},
      {uintmax_t{1} << 31,
       std::string(kHeading) + "Would replace 0 of 2 entries; " + before + "1610612853 bytes.\n",
       "File " + file + " is 2 GiB or larger, too large for game.pak."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::filesystem::resize_file("mods/small.txt", c.length);
    EXPECT_RUN_ERRORS(runDunpak({"plan", "game.pak", "mods"}), 22, console(c.output),
                      errorLines({c.error}));
    EXPECT_EQ(std::filesystem::file_size("game.pak"), 1610612853u);
  }
}

}  // namespace
}  // namespace dunmarsh
