// dunpak extract on archives written byte by byte: every kind of entry,
// existing files, the directory, names asked for, damage; and the round
// trip with a rebuild. The percentage and the closing count are on standard
// output; what was skipped or not written, and why, on standard error.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifndef _WIN32
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/e2e/tool_fixture.h"
#include "tests/support/sanitizer.h"

namespace dunmarsh {
namespace {

using Args = std::vector<std::string>;

std::string path(const std::string& file) { return std::string("out") + kSep + file; }

// One entry of every kind extraction tells apart.
std::string everyKindArchive() {
  EntryPlan packed;
  packed.name = "hero";
  packed.extension = "tex";
  packed.bytes = "PK";
  packed.unpackedSize = 40;
  packed.packedFlag = 2;
  return ArchiveBuilder()
      .lead("LEAD")
      .entry("map", "dat", std::string("map bytes\r\n\x00\xff", 13), "gap")
      .entry(packed)
      .entry("a\\b", "txt", "unsafe")
      .entry("..", "", "dots")
      .entry("CON", "txt", "device")
      .entry("what?", "txt", "query")
      .entry("map", "dat", "second map")
      .entry("empty", "bin", "")
      .entry("\xb5\xd8\xcd\xbc", "dat", "double-byte")
      .build();
}

const char kEveryKindSkips[] =
    "Skipped entry 1, hero.tex: packed (flag 2), a form this tool does not decode; -p writes its "
    "stored bytes to hero.tex.packed\n"
    "Skipped entry 2, a\\b.txt: its name could lead out of the directory; a rebuild never looks "
    "it up\n"
    "Skipped entry 3, ...: its name could lead out of the directory; a rebuild never looks it "
    "up\n"
    "Skipped entry 4, CON.txt: Windows cannot hold a file of this name (CON is a device name)\n"
    "Skipped entry 5, what?.txt: Windows cannot hold a file of this name (it holds the "
    "character ?)\n"
    "Skipped entry 6, map.dat: entry 0 has the same name, and one file replaces both in a "
    "rebuild\n";

// The lines of `text`, each with its line feed.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at) + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// Names with bytes of 0x80 or more are written as stored unless a test
// asks for a UTF-8 locale (the fixture's runs are in the C locale).
class DunpakExtractTest : public ToolTest {
#ifndef _WIN32
 protected:
  ScopedVariable codePage_{"DUNMARSH_CODEPAGE", nullptr};
#endif
};

TEST_F(DunpakExtractTest, EveryKindOfEntry) {
  const std::string archive = everyKindArchive();
  const Tree written = {{"out", "<dir>"},
                        {"out/map.dat", std::string("map bytes\r\n\x00\xff", 13)},
                        {"out/empty.bin", ""}};
  Tree withPacked = written;
  withPacked["out/hero.tex.packed"] = "PK";
  const std::vector<std::string> skips = linesOf(kEveryKindSkips);
  std::string allSkips;
  for (const std::string& line : skips) allSkips += line;
  std::string percent;
  for (int i = 1; i <= 9; ++i) percent += std::to_string(i * 100 / 9) + "%\r";
  struct Case {
    Args args;
    std::string output, errors;
    Tree files;
  };
  const Case cases[] = {
      {{"x", "game.pak", "out", "-s"}, "Extracted 3 of 9 entries to out.\n", allSkips, written},
      {{"extract", "game.pak", "out"},
       percent + "Extracted 3 of 9 entries to out.\n",
       allSkips,
       written},
      {{"x", "-p", "game.pak", "out", "-s"},
       "Extracted 4 of 9 entries to out.\n",
       allSkips.substr(skips[0].size()),
       withPacked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    clear();
    put("game.pak", archive);
    EXPECT_RUN_ERRORS(runDunpak(c.args), 0, console(c.output), console(c.errors));
    // The double-byte name is read back through the same 8-bit calls (the
    // snapshot would show it converted from the ANSI code page), then taken
    // away.
    const std::string doubleByte = std::string("out") + kSep + "\xb5\xd8\xcd\xbc.dat";
    EXPECT_EQ(get(doubleByte), "double-byte");
    std::remove(doubleByte.c_str());
    Tree want = c.files;
    want["game.pak"] = archive;
    EXPECT_EQ(snapshot(), want);
  }
}

// Existing files are kept unless -f; names asked for; the directory.
TEST_F(DunpakExtractTest, ExistingFilesNamesAndTheDirectory) {
  const std::string archive =
      ArchiveBuilder().entry("a", "txt", "new a").entry("b", "txt", "new b").build();
  struct Case {
    const char* what;
    Args args;
    Tree before;  // besides game.pak
    int status;
    std::string output, errors;
    Tree after;  // besides game.pak
  };
  const Case cases[] = {
      {"an existing file is kept",
       {"x", "game.pak", "out", "-s"},
       {{"out", "<dir>"}, {"out/a.txt", "mine"}},
       32,
       "Extracted 1 of 2 entries to out.\n",
       "Not written: entry 0, a.txt: " + path("a.txt") + " already exists (-f overwrites it)\n",
       {{"out", "<dir>"}, {"out/a.txt", "mine"}, {"out/b.txt", "new b"}}},
      {"-f overwrites it",
       {"x", "game.pak", "out", "-s", "-f"},
       {{"out", "<dir>"}, {"out/a.txt", "mine"}},
       0,
       "Extracted 2 of 2 entries to out.\n",
       "",
       {{"out", "<dir>"}, {"out/a.txt", "new a"}, {"out/b.txt", "new b"}}},
      {"a directory in the way is never removed",
       {"x", "game.pak", "out", "-s", "-f"},
       {{"out", "<dir>"}, {"out/a.txt", "<dir>"}},
       32,
       "Extracted 1 of 2 entries to out.\n",
       "Not written: entry 0, a.txt: " + path("a.txt") + " already exists (-f overwrites it)\n",
       {{"out", "<dir>"}, {"out/a.txt", "<dir>"}, {"out/b.txt", "new b"}}},
      {"only the names asked for",
       {"x", "game.pak", "out", "b.txt", "-s"},
       {},
       0,
       "Extracted 1 of 2 entries to out.\n",
       "",
       {{"out", "<dir>"}, {"out/b.txt", "new b"}}},
      {"a name not in the archive",
       {"x", "game.pak", "out", "--", "-s", "a.txt"},
       {},
       33,
       "50%\r100%\rExtracted 1 of 2 entries to out.\n",
       "Not in the archive: -s\n",
       {{"out", "<dir>"}, {"out/a.txt", "new a"}}},
      {"a missing parent directory",
       {"x", "game.pak", "no/out", "-s"},
       {},
       31,
       "",
       "Cannot create the directory no/out (its parent must exist, and no file may have its "
       "name).\n",
       {}},
      {"a file in the directory's place",
       {"x", "game.pak", "out", "-s"},
       {{"out", "a file"}},
       31,
       "",
       "Cannot create the directory out (its parent must exist, and no file may have its "
       "name).\n",
       {{"out", "a file"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    put("game.pak", archive);
    for (const auto& [name, bytes] : c.before) {
      if (bytes == "<dir>") {
        std::filesystem::create_directories(name);
      } else {
        put(name, bytes);
      }
    }
    EXPECT_RUN_ERRORS(runDunpak(c.args), c.status, console(c.output), console(c.errors));
    Tree want = c.after;
    want["game.pak"] = archive;
    EXPECT_EQ(snapshot(), want);
  }
}

// An empty name and the extension "." (or the name "." and no extension)
// form "..": the directory's parent, never an entry's file, with -f too.
TEST_F(DunpakExtractTest, NamesOfDotsAloneAreSkipped) {
  const std::string archive = ArchiveBuilder()
                                  .entry("", ".", "parent")
                                  .entry(".", "", "parent too")
                                  .entry("", "", "itself")
                                  .entry("a", "txt", "A")
                                  .build();
  const std::string why =
      ": its name could lead out of the directory; a rebuild never looks it up\n";
  for (const Args& args :
       {Args{"x", "game.pak", "out", "-s"}, Args{"x", "game.pak", "out", "-s", "-f"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    clear();
    put("game.pak", archive);
    EXPECT_RUN_ERRORS(runDunpak(args), 0, console("Extracted 1 of 4 entries to out.\n"),
                      console("Skipped entry 0, .." + why + "Skipped entry 1, .." + why +
                              "Skipped entry 2, ." + why));
    EXPECT_EQ(snapshot(), (Tree{{"game.pak", archive}, {"out", "<dir>"}, {"out/a.txt", "A"}}));
  }
}

// Extracting into the archive's own folder: an entry named like the archive,
// its backup, or the part file of an entry never writes over them, -f or
// not, whatever name reaches them.
TEST_F(DunpakExtractTest, TheArchiveAndItsBackupAreNeverWrittenOver) {
  const std::string archive = ArchiveBuilder()
                                  .entry("game", "pak", "GAME")
                                  .entry("game.pak", "bak", "BACKUP")
                                  .entry("a", "txt", "A")
                                  .build();
  const std::string here = std::string(".") + kSep;
  const std::string never = ", which dunpak never writes over\n";
  for (const char* force : {"-s", "-f"}) {
    SCOPED_TRACE(force);
    clear();
    put("game.pak", archive);
    put("game.pak.bak", "an earlier backup");
    EXPECT_RUN_ERRORS(
        runDunpak({"x", "game.pak", ".", "-s", force}), 0,
        console("Extracted 1 of 3 entries to ..\n"),
        console("Skipped entry 0, game.pak: " + here + "game.pak is the archive being read" +
                never + "Skipped entry 1, game.pak.bak: " + here +
                "game.pak.bak is the backup game.pak.bak" + never));
    EXPECT_EQ(snapshot(),
              (Tree{{"game.pak", archive}, {"game.pak.bak", "an earlier backup"}, {"a.txt", "A"}}));
  }
  // The archive under an entry's part name, where a part file is used.
  clear();
  const std::string part = ArchiveBuilder().entry("a", "txt", "A").build();
  put("a.txt.dunpak-part", part);
  if (keepsUnnamedFiles()) {
    EXPECT_RUN(runDunpak({"x", "a.txt.dunpak-part", ".", "-s", "-f"}), 0,
               console("Extracted 1 of 1 entries to ..\n"));
    EXPECT_EQ(snapshot(), (Tree{{"a.txt.dunpak-part", part}, {"a.txt", "A"}}));
  } else {
    EXPECT_RUN_ERRORS(runDunpak({"x", "a.txt.dunpak-part", ".", "-s", "-f"}), 0,
                      console("Extracted 0 of 1 entries to ..\n"),
                      console("Skipped entry 0, a.txt: " + here +
                              "a.txt.dunpak-part is the archive being read" + never));
    EXPECT_EQ(snapshot(), (Tree{{"a.txt.dunpak-part", part}}));
  }
#ifndef _WIN32
  // A link in DIR to the archive: identity, not name.
  clear();
  put("game.pak", archive);
  std::filesystem::create_directory("out");
  std::filesystem::create_symlink("../game.pak", "out/a.txt");
  EXPECT_RUN_ERRORS(runDunpak({"x", "game.pak", "out", "a.txt", "-s", "-f"}), 0,
                    "Extracted 0 of 3 entries to out.\n",
                    "Skipped entry 2, a.txt: out/a.txt is the archive being read" + never);
  EXPECT_EQ(get("game.pak"), archive);
#endif
}

// A part file left by an earlier run that was killed is this tool's own: the
// next extraction that writes through a part file replaces it, without -f
// too. One that writes unnamed files makes no part file, and leaves it be.
TEST_F(DunpakExtractTest, APartFileLeftByAKilledRunIsReplaced) {
  const std::string archive = ArchiveBuilder().entry("a", "txt", "A").build();
  put("game.pak", archive);
  put("out/a.txt.dunpak-part", "left by a killed run");
  EXPECT_RUN(runDunpak({"x", "game.pak", "out", "-s"}), 0,
             console("Extracted 1 of 1 entries to out.\n"));
  Tree want = {{"game.pak", archive}, {"out", "<dir>"}, {"out/a.txt", "A"}};
  if (keepsUnnamedFiles()) want["out/a.txt.dunpak-part"] = "left by a killed run";
  EXPECT_EQ(snapshot(), want);
}

TEST_F(DunpakExtractTest, ADamagedArchiveWritesNothing) {
  const std::string archive =
      ArchiveBuilder().entry("a", "txt", "fine").entry(EntryPlan::at("b", "txt", 2, 900)).build();
  put("game.pak", archive);
  EXPECT_RUN_ERRORS(runDunpak({"x", "game.pak", "out"}), 2, "",
                    errorLines({"File: game.pak is damaged: entry 1 (b.txt) lies outside the "
                                "file. Nothing was changed."}));
  EXPECT_EQ(snapshot(), (Tree{{"game.pak", archive}}));
  EXPECT_RUN_ERRORS(
      runDunpak({"x", "missing.pak", "out"}), 1, "",
      errorLines({"File: missing.pak Can't be open!",
                  "No such file: check the archive's path and name, then run again."}));
}

#ifndef _WIN32
// A link planted in the directory never lets a file be written outside it.
TEST_F(DunpakExtractTest, ALinkInTheDirectoryIsNotFollowed) {
  const std::string archive = ArchiveBuilder().entry("a", "txt", "inside").build();
  put("game.pak", archive);
  put("outside.txt", "keep me");
  std::filesystem::create_directory("out");
  std::filesystem::create_symlink("../outside.txt", "out/a.txt");
  EXPECT_RUN_ERRORS(runDunpak({"x", "game.pak", "out", "-s"}), 32,
                    "Extracted 0 of 1 entries to out.\n",
                    "Not written: entry 0, a.txt: out/a.txt already exists (-f overwrites it)\n");
  EXPECT_EQ(get("outside.txt"), "keep me");
  EXPECT_RUN(runDunpak({"x", "game.pak", "out", "-s", "-f"}), 0,
             console("Extracted 1 of 1 entries to out.\n"));
  EXPECT_EQ(snapshot(), (Tree{{"game.pak", archive},
                              {"outside.txt", "keep me"},
                              {"out", "<dir>"},
                              {"out/a.txt", "inside"}}));
}
#endif

#ifndef _WIN32
// Under a UTF-8 locale a name in the archive's code page (936 unless
// DUNMARSH_CODEPAGE says otherwise) is written in its UTF-8 spelling, so
// that a file manager shows its characters; a name that does not convert,
// and every name under another locale, is written as stored. A stored name
// that is UTF-8 itself is skipped there: its file would be read as the
// file of the entry whose UTF-8 spelling it is.
TEST_F(DunpakExtractTest, NamesInTheirUtf8SpellingUnderAUtf8Locale) {
  if (!haveUtf8Locale()) GTEST_SKIP() << "no locale C.UTF-8 here";
  const std::string archive = ArchiveBuilder()
                                  .entry("\xD6\xF7\xBD\xC7", "tex", "hero")  // code page 936
                                  .entry("\xD6\xF7\xBD", "tex", "no character at the end")
                                  .entry("\xD6\xF7", "txt", "first")
                                  .entry("\xE4\xB8\xBB", "txt", "UTF-8 bytes stored")
                                  .entry("map", "dat", "map")
                                  .build();
  // Entry 3's name shown as its code page reads it: a character, then a
  // byte that begins none.
  const std::string taken =
      "Skipped entry 3, \xE6\xB6\x93\\xbb.txt: under this locale a file of its name is read as "
      "UTF-8 and stands for the name of entry 2; no file can replace it in a rebuild\n";
  const Tree utf8 = {{"out/\xE4\xB8\xBB\xE8\xA7\x92.tex", "hero"},
                     {"out/\xD6\xF7\xBD.tex", "no character at the end"},
                     {"out/\xE4\xB8\xBB.txt", "first"},
                     {"out/map.dat", "map"}};
  const Tree stored = {{"out/\xD6\xF7\xBD\xC7.tex", "hero"},
                       {"out/\xD6\xF7\xBD.tex", "no character at the end"},
                       {"out/\xD6\xF7.txt", "first"},
                       {"out/\xE4\xB8\xBB.txt", "UTF-8 bytes stored"},
                       {"out/map.dat", "map"}};
  // The same two characters in code page 932, and a name that is one
  // character in both code pages.
  const std::string japanese = ArchiveBuilder()
                                   .entry("\x8E\xE5\x8A\x70", "tex", "hero")
                                   .entry("\x82\xA0", "tex", "932 or 936")
                                   .build();
  const Tree in932 = {{"out/\xE4\xB8\xBB\xE8\xA7\x92.tex", "hero"},
                      {"out/\xE3\x81\x82.tex", "932 or 936"}};
  const Tree in936 = {{"out/\xE5\xBA\xA1\xE5\xA6\x8F.tex", "hero"},
                      {"out/\xE5\x81\x81.tex", "932 or 936"}};
  const std::string unknown =
      "DUNMARSH_CODEPAGE=93x is not a code page names can be read in (932, 936, 949, 950, 874, "
      "1250 to 1258); names are read in code page 936.\n";
  struct Case {
    const char* locale;
    const char* codePage;
    const std::string& archive;
    std::string output, errors;
    Tree files;  // in out/
  };
  const Case cases[] = {
      {"C.UTF-8", nullptr, archive, "Extracted 4 of 5 entries to out.\n", taken, utf8},
      {"C", nullptr, archive, "Extracted 5 of 5 entries to out.\n", "", stored},
      {"C.UTF-8", "932", japanese, "Extracted 2 of 2 entries to out.\n", "", in932},
      {"C.UTF-8", "936", japanese, "Extracted 2 of 2 entries to out.\n", "", in936},
      {"C.UTF-8", "93x", japanese, "Extracted 2 of 2 entries to out.\n", unknown, in936},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + ", code page " + (c.codePage ? c.codePage : "unset"));
    clear();
    put("game.pak", c.archive);
    locale_.set(c.locale);
    codePage_.set(c.codePage);
    EXPECT_RUN_ERRORS(runDunpak({"x", "game.pak", "out", "-s"}), 0, c.output, c.errors);
    Tree want = c.files;
    want["out"] = "<dir>";
    want["game.pak"] = c.archive;
    EXPECT_EQ(snapshot(), want);
  }
}
#endif

#ifndef _WIN32
// Where the file system keeps no unnamed files, or one cannot be named (no
// /proc, no right to link a descriptor itself), each entry goes through its
// part file: the archive under a part name is never written over, and a
// part file left by a killed run is replaced.
TEST_F(DunpakExtractTest, WithoutUnnamedFilesEachEntryGoesThroughItsPartFile) {
#ifdef DUNMARSH_UNDER_SANITIZER
  GTEST_SKIP() << "a preloaded library comes before the sanitizer's runtime, which refuses it";
#endif
  const std::string preload = "LD_PRELOAD=" + executableDirectory() + "/failing_calls.so";
  const std::string dunpak = executableDirectory() + "/dunpak";
  const std::string base = scratch_.path().string();
  const std::string archive =
      ArchiveBuilder().entry("a", "txt", "A").entry("b", "txt", "B").build();
  for (const char* call : {"tmpfile", "linkat"}) {
    SCOPED_TRACE(call);
    clear();
    put("a.txt.dunpak-part", archive);
    put("b.txt.dunpak-part", "left by a killed run");
    EXPECT_RUN_ERRORS(runProcess("/usr/bin/env",
                                 {preload, std::string("DUNMARSH_FAIL=") + call, dunpak, "x",
                                  "a.txt.dunpak-part", ".", "-s"},
                                 base, base + ".out", base + ".err"),
                      0, "Extracted 1 of 2 entries to ..\n",
                      "Skipped entry 0, a.txt: ./a.txt.dunpak-part is the archive being read, "
                      "which dunpak never writes over\n");
    EXPECT_EQ(snapshot(), (Tree{{"a.txt.dunpak-part", archive}, {"b.txt", "B"}}));
  }
}
#endif

#ifndef _WIN32
// Extracted files take the bits tar -x gives them, 0666 less the umask,
// through an unnamed file and through a part file alike; the directory
// takes 0777 less the umask.
TEST_F(DunpakExtractTest, FilesTakeTheUsualBitsWhateverTheUmask) {
  const std::string preload = "LD_PRELOAD=" + executableDirectory() + "/failing_calls.so";
  const std::string dunpak = executableDirectory() + "/dunpak";
  const std::string base = scratch_.path().string();
  struct Case {
    mode_t umask;
    mode_t file, directory;
  };
  const Case cases[] = {{022, 0644, 0755}, {027, 0640, 0750}, {077, 0600, 0700}, {002, 0664, 0775}};
  const mode_t before = ::umask(022);
  for (const bool partFiles : {false, true}) {
#ifdef DUNMARSH_UNDER_SANITIZER
    if (partFiles) continue;  // the sanitizer's runtime refuses a preloaded library
#endif
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(partFiles ? "part files" : "unnamed files") + ", umask 0" +
                   std::to_string(c.umask / 8) + std::to_string(c.umask % 8));
      clear();
      put("game.pak", ArchiveBuilder().entry("a", "txt", "A").entry("b", "dat", "B").build());
      ::umask(c.umask);
      std::vector<std::string> arguments = {dunpak, "x", "game.pak", "out", "-s"};
      if (partFiles) arguments.insert(arguments.begin(), {preload, "DUNMARSH_FAIL=tmpfile"});
      const ProcessResult result =
          runProcess("/usr/bin/env", arguments, base, base + ".out", base + ".err");
      ::umask(022);
      EXPECT_EQ(result.status, 0);
      for (const char* file : {"out/a.txt", "out/b.dat"}) {
        struct stat st;
        ASSERT_EQ(::stat(file, &st), 0) << file;
        EXPECT_EQ(st.st_mode & 07777, c.file) << file;
      }
      struct stat st;
      ASSERT_EQ(::stat("out", &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.directory);
    }
  }
  ::umask(before);
}
#endif

// Extracting into an empty directory and rebuilding from it gives the same
// archive as a rebuild with nothing to replace.
TEST_F(DunpakExtractTest, RoundTripWithARebuild) {
  EntryPlan empty;
  empty.name = "empty";
  empty.extension = "bin";
  const std::string archives[] = {
      ArchiveBuilder()
          .headerWords(0xdeadbeef, 7)
          .lead("LEAD")
          .entry("map", "dat", std::string("old map\0\xff", 9), "<gap>")
          .entry("song", "wav", "RIFF")
          .trailer(1, 2)
          .build(),
      ArchiveBuilder()
          .lead("LL")
          .entry("a", "txt", "AAAA", "g")
          .entry(EntryPlan::at("b", "txt", 3, 2))
          .entry(empty)
          .entry("a/b", "txt", "never looked up")
          .entry("\xb5\xd8\xcd\xbc", "dat", "double-byte")
          .build(),
  };
  for (const std::string& archive : archives) {
    clear();
    std::filesystem::create_directory("empty");
    put("plain.pak", archive);
    ASSERT_EQ(run({"plain.pak", "empty", "-s"}).status, 0);
    put("game.pak", archive);
    ASSERT_EQ(runDunpak({"x", "game.pak", "out", "-s"}).status, 0);
    ASSERT_EQ(run({"game.pak", "out", "-s"}).status, 0);
    EXPECT_EQ(get("game.pak"), get("plain.pak"));
  }
}

#ifndef _WIN32
// Under a UTF-8 locale too: a double-byte name comes out in its UTF-8
// spelling, and a rebuild finds the changed file under it.
TEST_F(DunpakExtractTest, RoundTripThroughAUtf8Name) {
  if (!haveUtf8Locale()) GTEST_SKIP() << "no locale C.UTF-8 here";
  locale_.set("C.UTF-8");
  const std::string archive = ArchiveBuilder()
                                  .lead("LL")
                                  .entry("\xD6\xF7\xBD\xC7", "tex", "old hero", "g")
                                  .entry("map", "dat", "map")
                                  .build();
  put("game.pak", archive);
  ASSERT_EQ(runDunpak({"x", "game.pak", "out", "-s"}).status, 0);
  ASSERT_EQ(get(path("\xE4\xB8\xBB\xE8\xA7\x92.tex")), "old hero");
  put(path("\xE4\xB8\xBB\xE8\xA7\x92.tex"), "the new hero");
  ASSERT_EQ(run({"game.pak", "out", "-s"}).status, 0);
  const auto expected =
      expectedRebuild(archive, {{"\xD6\xF7\xBD\xC7.tex", "the new hero"}, {"map.dat", "map"}});
  ASSERT_TRUE(expected);
  EXPECT_EQ(expected->replaced.size(), 2u);
  EXPECT_EQ(get("game.pak"), expected->archive);
}
#endif

#ifndef _WIN32
// Code page 936's alpha, "\xA6\xC1", is "\xCE\xB1" in UTF-8: the very bytes
// of another name of the code page. And a name may be stored as UTF-8 bytes
// ("\xE4\xB8\xBB") that are the UTF-8 spelling of another entry's name
// ("\xD6\xF7"). Under a UTF-8 locale each file name is read one way, so
// extracting and rebuilding at once gives each entry its own bytes back;
// an entry no file name can stand for is skipped, kept by the rebuild, and
// noted by dunpak test. Two names of the code page with one UTF-8 spelling
// are told apart too.
TEST_F(DunpakExtractTest, RoundTripKeepsNamesThatMeetInUtf8Apart) {
  if (!haveUtf8Locale()) GTEST_SKIP() << "no locale C.UTF-8 here";
  locale_.set("C.UTF-8");
  const std::string alpha = "\xA6\xC1.tex", wei = "\xCE\xB1.tex";
  const std::string zhu = "\xD6\xF7.tex";
  // The stored UTF-8 bytes E4 B8 BB shown as the code page reads them: a
  // character, then a byte that begins none.
  const std::string stored = "\xE6\xB6\x93\\xbb.tex";
  const std::string unreachable =
      ": under this locale a file of its name is read as UTF-8 and stands for the name of "
      "entry ";
  struct Case {
    std::string archive;
    std::map<std::string, std::string> replaced;  // entry name -> the bytes it gets
    std::string skipped;                          // dunpak x's words, and dunpak test's
    std::string note;
    Tree files;                      // in out/
    const char* codePage = nullptr;  // DUNMARSH_CODEPAGE
  } cases[] = {
      {ArchiveBuilder().entry("\xA6\xC1", "tex", "alpha").entry("\xCE\xB1", "tex", "wei").build(),
       {{alpha, "alpha"}, {wei, "wei"}},
       "",
       "",
       {{"out/\xCE\xB1.tex", "alpha"}, {"out/\xE4\xBC\xAA.tex", "wei"}}},
      {ArchiveBuilder()
           .entry("\xD6\xF7", "tex", "zhu", "gap")
           .entry("\xE4\xB8\xBB", "tex", "stored")
           .build(),
       {{zhu, "zhu"}},
       "Skipped entry 1, " + stored + unreachable + "0; no file can replace it in a rebuild\n",
       "Note: entry 1, " + stored + unreachable + "0; no file can replace it in a rebuild.\n",
       {{"out/\xE4\xB8\xBB.tex", "zhu"}}},
      {ArchiveBuilder()
           .entry("\xE4\xB8\xBB", "tex", "stored")
           .entry("\xD6\xF7", "tex", "zhu")
           .build(),
       {{zhu, "zhu"}},
       "Skipped entry 0, " + stored + unreachable + "1; no file can replace it in a rebuild\n",
       "Note: entry 0, " + stored + unreachable + "1; no file can replace it in a rebuild.\n",
       {{"out/\xE4\xB8\xBB.tex", "zhu"}}},
      // Code page 932 has two names for one character, U+2252: the one
      // UTF-8 leads back to is spelt so, the other keeps its bytes.
      {ArchiveBuilder().entry("\x87\x90", "tex", "nec").entry("\x81\xE0", "tex", "jis").build(),
       {{"\x87\x90.tex", "nec"}, {"\x81\xE0.tex", "jis"}},
       "",
       "",
       {{"out/\x87\x90.tex", "nec"}, {"out/\xE2\x89\x92.tex", "jis"}},
       "932"},
  };
  for (const Case& c : cases) {
    clear();
    codePage_.set(c.codePage);
    put("game.pak", c.archive);
    EXPECT_RUN_ERRORS(runDunpak({"test", "game.pak"}), 0,
                      "game.pak: sound; a rebuild would accept it (2 entries).\n", c.note);
    EXPECT_RUN_ERRORS(runDunpak({"x", "game.pak", "out", "-s"}), 0,
                      "Extracted " + std::to_string(c.files.size()) + " of 2 entries to out.\n",
                      c.skipped);
    Tree want = c.files;
    want["out"] = "<dir>";
    want["game.pak"] = c.archive;
    EXPECT_EQ(snapshot(), want);

    // dunpak plan reads the folder as the rebuild does: the same entries
    // replaced, no file left over.
    const ProcessResult plan = runDunpak({"plan", "game.pak", "out", "--csv"});
    EXPECT_EQ(plan.status, 0);
    size_t planned = 0;
    for (size_t at = plan.output.find("\nreplace,"); at != std::string::npos;
         at = plan.output.find("\nreplace,", at + 1))
      ++planned;
    EXPECT_EQ(planned, c.replaced.size()) << plan.output;
    EXPECT_EQ(plan.output.find("\nunused,"), std::string::npos) << plan.output;
    // Every entry gets its own bytes back: the archive as it was.
    const auto expected = expectedRebuild(c.archive, c.replaced);
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->archive, c.archive);
    EXPECT_RUN_ERRORS(
        run({"game.pak", "out", "-s"}), 0, runOutput(*expected, "out", true),
        closingLine(static_cast<int>(c.replaced.size()), 2, "game.pak", c.archive.size()));
    EXPECT_EQ(get("game.pak"), c.archive);
  }
}
#endif

std::string patternArchive() {
  return ArchiveBuilder()
      .entry("hero1", "dds", "one")
      .entry("HERO2", "DDS", "two")
      .entry("heroes", "dds", "many")
      .entry("map", "tex", "map")
      .entry("Song", "TEX", "song")
      .entry("\xd5\x5c", "tex", "double-byte")  // a second byte 0x5C, the byte of "\"
      .build();
}

// Patterns pick entries as a rebuild matches names; each that matches
// nothing is named, and the status says so. The patterns reach the program
// as written: no shell, and on Windows no wildcard expansion by the
// program's start-up code.
TEST_F(DunpakExtractTest, PatternsPickEntriesAsARebuildMatchesNames) {
  const std::string archive = patternArchive();
  struct Case {
    Args patterns;
    int status;
    std::string output, errors;
    Tree files;       // besides game.pak and out
    bool doubleByte;  // the entry of a double-byte name is written too
  };
  const Case cases[] = {
      {{"*.tex"},
       0,
       "Extracted 3 of 6 entries to out.\n",
       "",
       {{"out/map.tex", "map"}, {"out/Song.TEX", "song"}},
       true},
      {{"hero?.*"},
       0,
       "Extracted 2 of 6 entries to out.\n",
       "",
       {{"out/hero1.dds", "one"}, {"out/HERO2.DDS", "two"}},
       false},
      {{"HERO1.DDS", "song.tex"},
       0,
       "Extracted 2 of 6 entries to out.\n",
       "",
       {{"out/hero1.dds", "one"}, {"out/Song.TEX", "song"}},
       false},
      {{"[a-m]*"},
       0,
       "Extracted 4 of 6 entries to out.\n",
       "",
       {{"out/hero1.dds", "one"},
        {"out/HERO2.DDS", "two"},
        {"out/heroes.dds", "many"},
        {"out/map.tex", "map"}},
       false},
      {{"?.tex"}, 0, "Extracted 1 of 6 entries to out.\n", "", {}, true},
      {{"*\\*", "*.wav", "map.tex", "*.wav"},
       33,
       "Extracted 1 of 6 entries to out.\n",
       "Not in the archive: *\\*\nNot in the archive: *.wav\n",
       {{"out/map.tex", "map"}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.patterns));
    clear();
    put("game.pak", archive);
    Args args = {"x", "game.pak", "out", "-s"};
    args.insert(args.end(), c.patterns.begin(), c.patterns.end());
    EXPECT_RUN_ERRORS(runDunpak(args), c.status, console(c.output), console(c.errors));
    // Read back through the 8-bit calls and taken away, as above.
    const std::string doubleByte = std::string("out") + kSep + "\xd5\x5c.tex";
    if (c.doubleByte) {
      EXPECT_EQ(get(doubleByte), "double-byte");
      std::remove(doubleByte.c_str());
    }
    Tree want = c.files;
    want["game.pak"] = archive;
    want["out"] = "<dir>";
    EXPECT_EQ(snapshot(), want);
  }
}

}  // namespace
}  // namespace dunmarsh
