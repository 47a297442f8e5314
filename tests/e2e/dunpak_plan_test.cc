// dunpak plan on archives written byte by byte: the whole plan, the
// refusals with the rebuild's statuses, and that the plan is what the
// rebuild then does, having written nothing itself.
#include "tests/e2e/tool_fixture.h"

namespace dunmarsh {
namespace {

const char kHeading[] = "  index old stored new stored  entry <- file\n";
const char kCsvHeading[] = "what,index,name,name_hex,old_size,new_size,file,file_hex,why\n";

// Field `n` of the CSV plan's "archive" row, whose texts hold no comma.
std::string archiveRowField(const std::string& csv, size_t n) {
  size_t at = csv.find("\narchive,");
  if (at == std::string::npos) return "no archive row";
  ++at;
  for (size_t i = 0; i < n; ++i) at = csv.find(',', at) + 1;
  return csv.substr(at, csv.find(',', at) - at);
}

// The game archive (256 bytes: lead bytes, gaps, hero.tex packed), a
// packed entry and a plain one to replace, and a file nothing takes.
class DunpakPlanTest : public ToolTest {
 protected:
  void putPlanned() {
    putGame();
    put("mods/hero.tex", "twenty bytes of hero");
    put("mods/notes.txt", "mine");
  }
};

TEST_F(DunpakPlanTest, ShowsEachReplacementTheUnusedFilesAndTheSizes) {
  putPlanned();
  const Tree before = snapshot();
  // 16 + (20) + (11 + gap 5) + 8 + (8 + gap 2) + 194: the lead goes.
  const std::string plan =
      console(std::string(kHeading) + "      0          6         20  hero.tex <- mods" + kSep +
              "hero.tex (packed, would be stored plain)\n"
              "      1         13         11  map.dat <- mods" +
              kSep + "map.dat\n" + "Unused: mods" + kSep +
              "notes.txt: no entry of that name\n"
              "Would replace 2 of 4 entries; game.pak would go from 256 to "
              "264 bytes.\n");
  for (const char* verb : {"plan", "p"}) EXPECT_RUN(runDunpak({verb, "game.pak", "mods"}), 0, plan);
  EXPECT_RUN(runDunpak({"plan", "game.pak", "mods", "--csv"}), 0,
             console(std::string(kCsvHeading) +
                     "replace,0,\"hero.tex\",6865726f2e746578,6,20,\"hero.tex\",6865726f2e746578,"
                     "\"packed, would be stored plain\"\n"
                     "replace,1,\"map.dat\",6d61702e646174,13,11,\"map.dat\",6d61702e646174,\n"
                     "unused,,,,,,\"notes.txt\",6e6f7465732e747874,\"no entry of that name\"\n"
                     "archive,,\"game.pak\",67616d652e70616b,256,264,,,\n"));
  EXPECT_EQ(snapshot(), before) << "a plan writes nothing";
}

// The plan's size after is the size of the archive the rebuild then
// leaves, whatever the layout: lead bytes, gaps, overlaps, entries out of
// order, a name given twice, bytes after the table (with -b).
TEST_F(DunpakPlanTest, SizeAfterIsTheRebuiltArchivesSize) {
  struct Case {
    const char* what;
    std::string archive;
    std::map<std::string, std::string> files;
    bool backup;
  };
  const Case cases[] = {
      {"the game archive",
       gameArchive(),
       {{"hero.tex", "h"}, {"readme.txt", "longer readme"}},
       false},
      {"overlaps, out of order",
       ArchiveBuilder()
           .lead("LL")
           .entry("a", "txt", "AAAA", "gap")
           .entry(EntrySpec::at("b", "txt", 3, 2))
           .entry(EntrySpec::at("c", "txt", 0, 1))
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
    std::vector<std::string> args = {"plan", "game.pak", "mods", "--csv"};
    if (c.backup) args.push_back("-b");
    const ProcessResult plan = runDunpak(args);
    ASSERT_EQ(plan.status, 0) << plan.errors;
    const std::string sizeAfter = archiveRowField(plan.output, 5);

    std::vector<std::string> rebuild = {"game.pak", "mods", "-s"};
    if (c.backup) rebuild.push_back("-b");
    ASSERT_EQ(run(rebuild).status, 0);
    EXPECT_EQ(sizeAfter, std::to_string(get("game.pak").size()));
  }
}

TEST_F(DunpakPlanTest, RefusalsGiveTheRebuildsStatus) {
  const std::string damaged = ArchiveBuilder().entry(EntrySpec::at("a", "txt", 1, 50)).build();
  struct Case {
    const char* what;
    std::string archive;  // empty: none
    bool folder;
    int status;
    std::string errors;
  };
  const Case cases[] = {
      {"no archive", "", true, 1, "File: game.pak Can't be open!\n"},
      {"a damaged archive", damaged, true, 2,
       "File: game.pak is damaged: entry 0 (a.txt) lies outside the file.\n"},
      {"no folder", gameArchive(), false, 28, "The folder mods can't be found.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    if (!c.archive.empty()) put("game.pak", c.archive);
    if (c.folder) put("mods/map.dat", "new");
    const Tree before = snapshot();
    EXPECT_RUN_ERRORS(runDunpak({"plan", "game.pak", "mods"}), c.status, "", console(c.errors));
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
                  "ahead as planned above."}));
  EXPECT_RUN_ERRORS(runDunpak({"plan", "-b", "game.pak", "mods"}), 0, plan,
                    errorLines({"Note: the 4 bytes after the entry table of game.pak are not in "
                                "the rebuilt archive; the backup game.pak.bak keeps them."}));
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace dunmarsh
