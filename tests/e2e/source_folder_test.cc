// The folder of replacement files: refused before anything is touched when
// it can't be used; matched as Windows matches names; and every file or
// folder in it that replaced nothing named on standard error, with why,
// before the closing line.
#include <filesystem>

#include "tests/e2e/tool_fixture.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dunmarsh {
namespace {

class SourceFolderTest : public ToolTest {
#ifndef _WIN32
 protected:
  ScopedVariable locale_{"LC_ALL", "C"};
#endif
};

// A misspelt folder, or a file given in its place: status 28, the folder
// named, nothing touched and no pack.tmp made.
TEST_F(SourceFolderTest, FolderThatCannotBeUsedIsRefusedBeforeAnythingIsTouched) {
  const struct {
    std::string folder;
    std::string message;
  } cases[] = {
      {"mdos",
       "The folder of replacement files mdos does not exist: check its name, then run again. "
       "Nothing was changed."},
      {"game.pak",
       "game.pak is not a folder: give the folder that holds the replacement files. Nothing was "
       "changed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    clear();
    putGame();
    const Tree before = snapshot();
    EXPECT_RUN_ERRORS(run({"game.pak", c.folder, "-b"}), 28, Output().str(),
                      errorLines({c.message}));
    EXPECT_EQ(snapshot(), before);
  }
}

// The same archive against a folder holding a little of everything.
TEST_F(SourceFolderTest, CaseVariantsEmptyFilesAndFoldersAreReported) {
  const std::string archive = ArchiveBuilder()
                                  .entry("hero", "tex", "old hero")
                                  .entry("map", "dat", "old map")
                                  .entry("\x81\x41", "tex", "old 81 41")
                                  .entry("\x81\x41x", "dat", "old 81 41 x")
                                  .entry("empty", "txt", "old empty")
                                  .build();
  put("game.pak", archive);
  put("mods/HERO.TEX", "new hero");
  put("mods/\x81\x41X.DAT", "new 81 41 X");  // the ASCII after it folds
  put("mods/empty.txt", "");
  put("mods/sub/hero.tex", "in a subfolder");
  put("mods/readme", "no dot");
#ifndef _WIN32
  // Windows keeps one of two names that differ in case only, and its code
  // page decides what a second byte is; here both are bytes.
  put("mods/Map.dat", "one map");
  put("mods/MAP.DAT", "another map");
  put("mods/\x81\x61.tex", "81 61 is another character than 81 41");
#endif
  const auto expected =
      expectedRebuild(archive, {{"hero.tex", "new hero"}, {"\x81\x41x.dat", "new 81 41 X"}});
  ASSERT_TRUE(expected);
  // "Get File:" shows the path as the entry forms it, whatever matched.
  Output out;
  out.loading()
      .getFile("mods", "hero.tex")
      .progress(0)
      .progress(20)
      .progress(40)
      .getFile("mods", "\x81\x41x.dat")
      .progress(60)
      .progress(80)
      .finish();
  const std::string folder = std::string("mods") + kSep;
  EXPECT_RUN_ERRORS(
      run({"game.pak", "mods"}), 0, out.str(),
      errorLines({
#ifndef _WIN32
          "Not used: " + folder +
              "MAP.DAT: more than one file differs from map.dat only in case, and none has that "
              "name exactly: none was used",
          "Not used: " + folder +
              "Map.dat: more than one file differs from map.dat only in case, and none has that "
              "name exactly: none was used",
#endif
          "Not used: " + folder + "empty.txt: it is empty, so its entry kept its bytes",
          "Not used: " + folder +
              "readme: no entry can have that name: it has no dot; the name an entry forms always "
              "has one before its extension",
          "Not used: " + folder +
              "sub: a folder: files in folders within the folder are not looked at",
#ifndef _WIN32
          "Not used: " + folder +
              "\x81\x61.tex: no entry has that name; the nearest is \x81\x41.tex",
#endif
      }) + closingLine(2, 5, "game.pak", expected->archive.size()));
  EXPECT_EQ(get("game.pak"), expected->archive);
}

// A folder of many files that replace nothing: at most 20 "Not used" lines,
// then one that counts the rest by reason; the "Get File:" lines and the
// closing line stand out. dunpak plan still lists every one.
TEST_F(SourceFolderTest, AtMostTwentyNotUsedLinesThenTheirCount) {
  const std::string archive = ArchiveBuilder()
                                  .entry("a", "txt", "old a")
                                  .entry("b", "txt", "old b")
                                  .entry("c", "txt", "old c")
                                  .build();
  put("game.pak", archive);
  put("mods/a.txt", "new a");
  put("mods/c.txt", "");
  for (int i = 0; i < 30; ++i) {
    const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
    put("mods/unused-" + number + ".dat", "not an entry");
  }
  put("mods/zsub/b.txt", "in a subfolder");
  const auto expected = expectedRebuild(archive, {{"a.txt", "new a"}});
  ASSERT_TRUE(expected);
  Output out;
  out.loading().getFile("mods", "a.txt").progress(0).progress(33).progress(66).finish();
  const std::string folder = std::string("mods") + kSep;
  std::vector<std::string> lines = {"Not used: " + folder +
                                    "c.txt: it is empty, so its entry kept its bytes"};
  for (int i = 0; i < 19; ++i) {
    const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
    lines.push_back("Not used: " + folder + "unused-" + number + ".dat: no entry has that name");
  }
  lines.push_back(
      "... and 12 more files not used (11 named like no entry, 1 folder); dunpak plan lists "
      "them all.");
  EXPECT_RUN_ERRORS(run({"game.pak", "mods"}), 0, out.str(),
                    errorLines(lines) + closingLine(1, 3, "game.pak", expected->archive.size()));
  EXPECT_EQ(get("game.pak"), expected->archive);
  const ProcessResult plan = runDunpak({"plan", "game.pak", "mods"});
  EXPECT_EQ(plan.status, 0);
  EXPECT_NE(plan.output.find("unused-29.dat: no entry has that name"), std::string::npos)
      << plan.output;
}

// With the current folder as the source, the run's own files lie in it:
// pack.tmp (here a leftover the run takes over) and the archive itself are
// never read as replacements, under whatever name.
TEST_F(SourceFolderTest, RunsOwnFilesAreNeverReadAsReplacements) {
  const std::string archive =
      ArchiveBuilder().entry("pack", "tmp", "old tmp").entry("game", "pak", "old pak").build();
  put("game.pak", archive);
  put("pack.tmp", "left by an earlier run");
  const auto expected = expectedRebuild(archive, {});
  ASSERT_TRUE(expected);
  const std::string folder = std::string(".") + kSep;
  const std::string own =
      ": it is the archive, pack.tmp or the backup of this run, which is never read as a "
      "replacement";
  EXPECT_RUN_ERRORS(run({"game.pak", ".", "-s"}), 0, runOutput(*expected, ".", true),
                    errorLines({"Not used: " + folder + "game.pak" + own,
                                "Not used: " + folder + "pack.tmp" + own}) +
                        closingLine(0, 2, "game.pak", expected->archive.size()));
  EXPECT_EQ(snapshot(), (Tree{{"game.pak", expected->archive}}));
}

#ifndef _WIN32
// A Linux file manager saves a Chinese name in UTF-8: the entry, named in
// GBK, finds it under that spelling too, and "Get File:" still shows the
// entry's own bytes.
TEST_F(SourceFolderTest, DoubleByteNameFoundUnderItsUtf8Spelling) {
  if (!haveUtf8Locale()) GTEST_SKIP() << "no locale C.UTF-8 here";
  locale_.set("C.UTF-8");
  const std::string hero = "\xD6\xF7\xBD\xC7";  // GBK
  const std::string archive =
      ArchiveBuilder().entry(hero, "tex", "old").entry("map", "dat", "old map").build();
  put("game.pak", archive);
  put("mods/\xE4\xB8\xBB\xE8\xA7\x92.tex", "new");  // the same name in UTF-8
  const auto expected = expectedRebuild(archive, {{hero + ".tex", "new"}});
  ASSERT_TRUE(expected);
  EXPECT_RUN_ERRORS(run({"game.pak", "mods", "-s"}), 0, runOutput(*expected, "mods", true),
                    closingLine(1, 2, "game.pak", expected->archive.size()));
  EXPECT_EQ(get("game.pak"), expected->archive);
}

// The file under the entry's own bytes is the one Windows opens: it wins
// over the UTF-8 spelling, which is named as shadowed by it.
TEST_F(SourceFolderTest, Utf8SpellingShadowedByTheEntrysOwnBytesIsNamed) {
  if (!haveUtf8Locale()) GTEST_SKIP() << "no locale C.UTF-8 here";
  locale_.set("C.UTF-8");
  const std::string hero = "\xD6\xF7\xBD\xC7.tex";  // GBK
  const std::string archive = ArchiveBuilder().entry("\xD6\xF7\xBD\xC7", "tex", "old").build();
  put("game.pak", archive);
  put("mods/" + hero, "new");
  put("mods/\xE4\xB8\xBB\xE8\xA7\x92.tex", "the same name in UTF-8");
  const auto expected = expectedRebuild(archive, {{hero, "new"}});
  ASSERT_TRUE(expected);
  EXPECT_RUN_ERRORS(run({"game.pak", "mods", "-s"}), 0, runOutput(*expected, "mods", true),
                    errorLines({"Not used: mods/\xE4\xB8\xBB\xE8\xA7\x92.tex: shadowed by " + hero +
                                ", which has its entry's name in the archive's own bytes and was "
                                "used instead"}) +
                        closingLine(1, 1, "game.pak", expected->archive.size()));
  EXPECT_EQ(get("game.pak"), expected->archive);
}

// Letters beyond A-Z fold as Windows' file systems fold them, each to its
// simple upper case, whether the name is read in the code page or as UTF-8:
// Linux replaces what Windows replaces.
TEST_F(SourceFolderTest, CaseBeyondAsciiFoldsAsWindowsFolds) {
  // Full-width "A" and Greek capital alpha, in code page 936.
  const std::string archive = ArchiveBuilder()
                                  .entry("\xA3\xC1", "tex", "old full-width")
                                  .entry("\xA6\xA1", "tex", "old alpha")
                                  .entry("map", "dat", "old map")
                                  .build();
  const auto expected =
      expectedRebuild(archive, {{"\xA3\xC1.tex", "new full-width"}, {"\xA6\xA1.tex", "new alpha"}});
  ASSERT_TRUE(expected);
  const struct {
    const char* locale;
    std::string fullWidth, alpha;  // their small letters' files
  } cases[] = {
      {"C.UTF-8", "\xEF\xBD\x81.tex", "\xCE\xB1.tex"},
      {"C", "\xA3\xE1.tex", "\xA6\xC1.tex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    if (std::string(c.locale) != "C" && !haveUtf8Locale()) continue;
    clear();
    locale_.set(c.locale);
    put("game.pak", archive);
    put("mods/" + c.fullWidth, "new full-width");
    put("mods/" + c.alpha, "new alpha");
    EXPECT_RUN_ERRORS(run({"game.pak", "mods", "-s"}), 0, runOutput(*expected, "mods", true),
                      closingLine(2, 3, "game.pak", expected->archive.size()));
    EXPECT_EQ(get("game.pak"), expected->archive);
  }
}

// A file the system won't let the run read: its entry keeps its bytes, and
// the file is named with the system's reason. Root reads anything.
TEST_F(SourceFolderTest, UnreadableFileIsNamedWithTheReason) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files of any mode";
  putGame();
  ASSERT_EQ(chmod("mods/map.dat", 0), 0);
  const auto expected = expectedRebuild(gameArchive(), {});
  const ProcessResult result = run({"game.pak", "mods", "-s"});
  chmod("mods/map.dat", 0644);
  EXPECT_RUN_ERRORS(result, 0, runOutput(*expected, "mods", true),
                    errorLines({"Not used: mods/map.dat: it can't be read (Permission denied), so "
                                "its entry kept its bytes"}) +
                        closingLine(0, 4, "game.pak", expected->archive.size()));
}

// A run as root on a folder another user controls: a link there is
// followed only to a file its owner could read by a path they could walk,
// else its entry keeps its bytes and the link is named. Root's own links in
// root's own folder, and the other user's links to what they may read,
// work as ever.
TEST_F(SourceFolderTest, PrivilegedRunFollowsNoLinkToWhatItsOwnerCannotRead) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the links must be another user's than the run's";
  constexpr uid_t kOther = 65534;
  const std::string kSecret = "root's secret";
  const std::string refused =
      "Not used: mods/map.dat: it can't be read (a link to a file its owner can't read), so its "
      "entry kept its bytes";
  const struct {
    const char* what;
    uid_t folderOwner;
    uid_t linkOwner;
    const char* target;  // from mods/
    bool used;
  } cases[] = {
      {"another's folder, their link to root's 0600 file", kOther, kOther, "../secret.dat", false},
      {"another's folder, root's link to it", kOther, 0, "../secret.dat", true},
      {"root's folder, another's link to it", 0, kOther, "../secret.dat", false},
      {"root's folder, root's link to it", 0, 0, "../secret.dat", true},
      {"another's link to a file they may read", kOther, kOther, "../shared.dat", true},
      {"the same, by an absolute path", kOther, kOther, "ABSOLUTE/shared.dat", true},
      {"the same through a folder they can't enter", kOther, kOther, "../private/open.dat", false},
      {"a link to a link to root's file", kOther, kOther, "../hop.dat", false},
  };
  const std::string base = scratch_.path().string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);
    put("game.pak", gameArchive());
    put("secret.dat", kSecret);
    ASSERT_EQ(chmod("secret.dat", 0600), 0);
    put("shared.dat", kSecret);
    ASSERT_EQ(chmod("shared.dat", 0644), 0);
    put("private/open.dat", kSecret);
    ASSERT_EQ(chmod("private", 0700), 0);
    ASSERT_EQ(chmod("private/open.dat", 0644), 0);
    ASSERT_EQ(symlink("secret.dat", "hop.dat"), 0);
    ASSERT_EQ(mkdir("mods", 0755), 0);
    std::string target = c.target;
    if (target.rfind("ABSOLUTE", 0) == 0) target = base + target.substr(8);
    ASSERT_EQ(symlink(target.c_str(), "mods/map.dat"), 0);
    ASSERT_EQ(lchown("mods/map.dat", c.linkOwner, c.linkOwner), 0);
    ASSERT_EQ(lchown("hop.dat", c.linkOwner, c.linkOwner), 0);
    ASSERT_EQ(chown("mods", c.folderOwner, c.folderOwner), 0);
    const Tree before = snapshot();
    std::map<std::string, std::string> replacements;
    if (c.used) replacements["map.dat"] = kSecret;
    const auto expected = expectedRebuild(gameArchive(), replacements);
    ASSERT_TRUE(expected);
    const size_t size = expected->archive.size();
    EXPECT_RUN_ERRORS(run({"game.pak", "mods", "-s"}), 0, runOutput(*expected, "mods", true),
                      (c.used ? std::string() : errorLines({refused})) +
                          closingLine(c.used ? 1 : 0, 4, "game.pak", size));
    EXPECT_EQ(get("game.pak"), expected->archive);
    // dunpak plan judges the link the same way.
    const ProcessResult plan = runDunpak({"plan", "game.pak", "mods"});
    EXPECT_EQ(plan.status, 0);
    EXPECT_EQ(plan.output.find(refused) != std::string::npos, !c.used) << plan.output;
    Tree after = snapshot();
    after["game.pak"] = before.at("game.pak");
    EXPECT_EQ(after, before);
  }
}
#endif

#ifdef _WIN32
// A long name that the code page can't spell (an emoji in it) still opens
// by its 8.3 short name, which an entry can form: that entry is replaced,
// the file is not reported, and the console shows the short name.
TEST_F(SourceFolderTest, UnspelledNameIsFoundByItsShortName) {
  const std::wstring wide = L"mods\\hero\U0001F600.tex";
  ASSERT_TRUE(CreateDirectoryW(L"mods", nullptr));
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    GTEST_SKIP() << "this file system can't hold the name (wine keeps names in the locale's "
                    "character set)";
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(handle, "new hero", 8, &written, nullptr));
  CloseHandle(handle);
  wchar_t shortPath[MAX_PATH];
  const DWORD length = GetShortPathNameW(wide.c_str(), shortPath, MAX_PATH);
  const std::wstring shortWide(shortPath, length);
  if (length == 0 || shortWide == wide) GTEST_SKIP() << "this file system keeps no short names";
  const std::wstring shortLeaf = shortWide.substr(shortWide.rfind(L'\\') + 1);
  std::string shortName;
  for (wchar_t c : shortLeaf) shortName += static_cast<char>(c);  // 8.3 names are ASCII
  const size_t dot = shortName.rfind('.');
  ASSERT_NE(dot, std::string::npos) << shortName;
  const std::string archive = ArchiveBuilder()
                                  .entry(shortName.substr(0, dot), shortName.substr(dot + 1), "old")
                                  .entry("map", "dat", "old map")
                                  .build();
  put("game.pak", archive);
  const auto expected = expectedRebuild(archive, {{shortName, "new hero"}});
  ASSERT_TRUE(expected);
  EXPECT_RUN_ERRORS(run({"game.pak", "mods", "-s"}), 0, runOutput(*expected, "mods", true),
                    closingLine(1, 2, "game.pak", expected->archive.size()));
  EXPECT_EQ(get("game.pak"), expected->archive);
}
#endif

}  // namespace
}  // namespace dunmarsh
