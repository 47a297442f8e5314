// Names as a player reads them. Under a UTF-8 locale an entry's name, bytes
// in the archive's code page (936 here), is shown in UTF-8: the spelling
// dunpak extracts it under, a byte that begins no character as \xNN. Under
// another locale it is shown as stored. CSV is UTF-8 in every locale, with
// the stored bytes in hex beside each name. The rebuild's "Get File:" lines
// keep the stored bytes.
#include "tests/e2e/tool_fixture.h"

#ifndef _WIN32
#include <locale.h>
#endif

namespace dunmarsh {
namespace {

// 主角.tex whole; 主 and a byte that begins no character; a control byte.
std::string namesArchive() {
  return ArchiveBuilder()
      .entry("\xD6\xF7\xBD\xC7", "tex", "hero")
      .entry("\xD6\xF7\xBD", "tex", "hf")
      .entry("t\x01z", "dat", "Z")
      .entry("map", "dat", "map")
      .build();
}

const char kHero[] = "\xE4\xB8\xBB\xE8\xA7\x92.tex";  // 主角.tex in UTF-8

class ConsoleNamesTest : public ToolTest {
#ifndef _WIN32
 protected:
  void SetUp() override {
    const locale_t probe = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (probe == static_cast<locale_t>(0)) GTEST_SKIP() << "no locale C.UTF-8 here";
    freelocale(probe);
    locale_.set("C.UTF-8");
  }

  ScopedVariable codePage_{"DUNMARSH_CODEPAGE", nullptr};
#endif
};

TEST_F(ConsoleNamesTest, CsvIsUtf8InEveryLocale) {
  put("game.pak", namesArchive());
  const std::string csv =
      console(std::string("index,name,name_hex,offset,stored_size,unpacked_size,packed,gap\n") +
              "0,\"" + kHero +
              "\",d6f7bdc72e746578,0,4,4,0,0\n"
              "1,\"\xE4\xB8\xBB\\xbd.tex\",d6f7bd2e746578,4,2,2,0,0\n"
              "2,\"t\x01z.dat\",74017a2e646174,6,1,1,0,0\n"
              "3,\"map.dat\",6d61702e646174,7,3,3,0,0\n");
#ifdef _WIN32
  EXPECT_RUN(runDunpak({"list", "game.pak", "--csv"}), 0, csv);
#else
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    locale_.set(locale);
    EXPECT_RUN(runDunpak({"list", "game.pak", "--csv"}), 0, csv);
  }
#endif
}

#ifndef _WIN32
TEST_F(ConsoleNamesTest, ListShowsNamesInTheLocalesEncoding) {
  put("game.pak", namesArchive());
  const std::string heading = "  index     offset     stored   unpacked packed         gap  name\n";
  const std::string totals =
      "entries:              4\n"
      "data size:            10\n"
      "table size:           194\n"
      "lead bytes (dropped): 0\n"
      "bytes after table:    0\n"
      "overlapping entries:  0\n"
      "out-of-order entries: 0\n";
  const struct {
    const char* locale;
    std::string hero, half;
  } cases[] = {
      {"C.UTF-8", kHero, "\xE4\xB8\xBB\\xbd.tex"},
      {"C", "\xD6\xF7\xBD\xC7.tex", "\xD6\xF7\xBD.tex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    locale_.set(c.locale);
    EXPECT_RUN(runDunpak({"list", "game.pak"}), 0,
               heading + "      0          0          4          4      0           0  " + c.hero +
                   "\n      1          4          2          2      0           0  " + c.half +
                   "\n      2          6          1          1      0           0  t\\x01z.dat\n"
                   "      3          7          3          3      0           0  map.dat\n" +
                   totals);
  }
}

// Under a UTF-8 locale test, extract, plan and the rebuild's report name an
// entry as list does, which is the name extract wrote; a file whose name is
// no UTF-8 shows the byte escaped. "Get File:" keeps the stored bytes.
TEST_F(ConsoleNamesTest, EveryVerbShowsWhatExtractWrote) {
  const std::string archive = ArchiveBuilder()
                                  .entry("\xD6\xF7\xBD\xC7", "tex", "hero")
                                  .entry("map", "dat", "map")
                                  .entry("\xD6\xF7\xBD\xC7", "tex", "again")
                                  .build();
  put("game.pak", archive);
  EXPECT_RUN_ERRORS(runDunpak({"test", "game.pak"}), 0,
                    "game.pak: sound; a rebuild would accept it (3 entries).\n",
                    std::string("Note: entry 2, ") + kHero +
                        ": entry 0 has the same name; one file replaces both in a rebuild.\n");
  EXPECT_RUN_ERRORS(runDunpak({"x", "game.pak", "mods", "-s"}), 0,
                    "Extracted 2 of 3 entries to mods.\n",
                    std::string("Skipped entry 2, ") + kHero +
                        ": entry 0 has the same name, and one file replaces both in a rebuild\n");
  EXPECT_EQ(get(std::string("mods/") + kHero), "hero");

  put(std::string("mods/") + kHero, "new hero");
  put("mods/bad\xFF.txt", "no UTF-8 name");
  const std::string unused = "Not used: mods/bad\\xff.txt: no entry has that name\n";
  EXPECT_RUN(runDunpak({"plan", "game.pak", "mods"}), 0,
             std::string("  index old stored new stored  entry <- file\n") +
                 "      0          4          8  " + kHero + " <- mods/" + kHero +
                 "\n"
                 "      1          3          3  map.dat <- mods/map.dat\n"
                 "      2          5          8  " +
                 kHero + " <- mods/" + kHero + "\n" + unused +
                 "Would replace 3 of 3 entries; game.pak would go from 174 to 181 bytes.\n");
  const auto expected =
      expectedRebuild(archive, {{"\xD6\xF7\xBD\xC7.tex", "new hero"}, {"map.dat", "map"}});
  ASSERT_TRUE(expected);
  EXPECT_RUN_ERRORS(run({"game.pak", "mods", "-s"}), 0,
                    Output()
                        .loading()
                        .getFile("mods", "\xD6\xF7\xBD\xC7.tex")
                        .getFile("mods", "map.dat")
                        .getFile("mods", "\xD6\xF7\xBD\xC7.tex")
                        .finish()
                        .str(),
                    unused + "Replaced 3 of 3 entries; game.pak is now 181 bytes.\n");
  EXPECT_EQ(get("game.pak"), expected->archive);
}
#endif

}  // namespace
}  // namespace dunmarsh
