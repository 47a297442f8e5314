// Every way a run can fail: the status, the whole output (the legacy lines
// on standard output, what failed and what became of the files on standard
// error), and that every file is left as it was, with no "pack.tmp" behind.
#include "tests/e2e/tool_fixture.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <sys/stat.h>
#endif

namespace dunmarsh {
namespace fs = std::filesystem;
namespace {

class FailureTest : public ToolTest {};

// The line on standard error after "Can't open tmp file to be write!" when
// something that is no file of its own stands at pack.tmp.
std::string tempNotRegular() {
  return errorLines({"pack.tmp in " + fs::current_path().string() +
                     " is not a regular file (a folder, a link or a device): remove or rename "
                     "it, then run again."});
}

std::string damaged(const std::string& what) {
  return errorLines({"File: game.pak is damaged: " + what + ". Nothing was changed."});
}

TEST_F(FailureTest, DamagedArchives) {
  struct Case {
    const char* what;
    std::string archive;
    std::string errors;
  };
  const Case cases[] = {
      {"empty file", "",
       errorLines({"game.pak is not a pack archive, or only part of one (it is 0 bytes long, "
                   "shorter than a header): check that you gave the right file. Nothing was "
                   "changed."})},
      {"shorter than its header", headerBytes(1, 2, 0, 0).substr(0, 15),
       errorLines({"game.pak is not a pack archive, or only part of one (it is 15 bytes long, "
                   "shorter than a header): check that you gave the right file. Nothing was "
                   "changed."})},
      {"table past the end", ArchiveBuilder().entry("a", "txt", "AAAA").dataSize(5).build(),
       damaged("its entry table lies outside the file")},
      {"table of 2^31 entries",
       ArchiveBuilder().entry("a", "txt", "AAAA").entryCount(0x80000000u).build(),
       errorLines({"game.pak is not a pack archive (its header puts the entry table at 2 GiB or "
                   "beyond): check that you gave the right file. Nothing was changed."})},
      {"entry past the end",
       ArchiveBuilder().entry("a", "txt", "AAAA").entry(EntryPlan::at("b", "txt", 4, 5000)).build(),
       damaged("entry 1 (b.txt) lies outside the file")},
      {"gap past the end",
       ArchiveBuilder()
           .entry("a", "txt", "AAAA")
           .entry(EntryPlan::at("b", "txt", 100000, 0))
           .build(),
       damaged("the gap after entry 0 (a.txt) lies outside the file")},
      // The format measures a gap as a signed 32-bit difference: just under
      // 2 GiB ahead is a gap, and so is just over 2 GiB behind, where the
      // difference wraps round to a positive length.
      {"gap of 2 GiB less one byte",
       ArchiveBuilder()
           .entry("a", "txt", "AAAA")
           .entry(EntryPlan::at("b", "txt", 0x80000003u, 0))
           .build(),
       damaged("the gap after entry 0 (a.txt) lies outside the file")},
      {"next entry 2 GiB and one byte behind",
       ArchiveBuilder()
           .entry("a", "txt", "AAAA")
           .entry(EntryPlan::at("b", "txt", 0x80000005u, 0))
           .build(),
       damaged("the gap after entry 1 (b.txt) lies outside the file")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    put("game.pak", c.archive);
    put("game.pak.bak", "an earlier backup");
    put("mods/other.txt", "a replacement for no entry");
    // Found before pack.tmp is touched: a leftover one stays as it is.
    put("pack.tmp", "left by an earlier run");
    EXPECT_FALSE(expectedRebuild(c.archive, {})) << "expectedRebuild takes it as sound";
    expectUnchanged({"game.pak", "mods", "-b"}, 2, Output().str(), c.errors);
  }
}

// A rebuilt archive ends with its table. Without -b the bytes after the old
// table would be lost, so the run refuses and touches nothing; with -b it
// goes on and the backup keeps every byte. (A file of zeros, read as an
// archive of no entries and bytes after it, is no pack archive: below.)
TEST_F(FailureTest, BytesAfterTheTableNeedABackup) {
  struct Case {
    const char* what;
    std::string archive;
    std::string count;
    std::vector<std::string> report;  // the unused files, then the closing line
  };
  const std::string unused = std::string("Not used: mods") + kSep + "a.txt: no entry has that name";
  const Case cases[] = {
      {"a sound archive and more",
       ArchiveBuilder().entry("a", "txt", "AAAA").extra("more bytes").build(),
       "10 bytes",
       {"Replaced 1 of 1 entries; game.pak is now 71 bytes."}},
      {"a sound archive, a gap and more",
       ArchiveBuilder().entry("a", "txt", "AAAA", "gap").extra("x").build(),
       "1 byte",
       {"Replaced 1 of 1 entries; game.pak is now 74 bytes."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    put("game.pak", c.archive);
    put("mods/a.txt", "new a");
    put("pack.tmp", "left by an earlier run");
    expectUnchanged({"game.pak", "mods"}, 2, Output().str(),
                    errorLines({"File: game.pak has " + c.count +
                                " after its entry table, which a rebuild does not keep (or it is "
                                "no pack archive); -b keeps every byte in the backup "
                                "game.pak.bak. Nothing was changed."}));

    const std::optional<ExpectedRebuild> expected =
        expectedRebuild(c.archive, {{"a.txt", "new a"}});
    ASSERT_TRUE(expected);
    EXPECT_RUN_ERRORS(run({"game.pak", "mods", "-b"}), 0,
                      runOutput(*expected, "mods", false, "game.pak.bak"),
                      errorLines({"Note: the " + c.count +
                                  " after the entry table of game.pak are not in the rebuilt "
                                  "archive; the backup game.pak.bak keeps them."}) +
                          errorLines(c.report));
    EXPECT_EQ(get("game.pak"), expected->archive);
    EXPECT_EQ(get("game.pak.bak"), c.archive);
  }
}

// A file given by mistake (a program, a library, a picture, a zip, a text,
// a file of zeros) reads as an archive whose header cannot be a pack
// archive's. It is refused with or without -b, touching nothing, and
// dunpak's test and plan say the same with the same status.
TEST_F(FailureTest, FilesThatAreNoPackArchiveAreRefusedWithOrWithoutBackup) {
  const std::string zeros(8, '\0');
  const std::string elf = std::string(
                              "\x7f"
                              "ELF\x02\x01\x01\x00",
                              8) +
                          zeros;
  // A program's header: bytes 8 to 15 give 4 bytes of data and 65,535
  // entries, a table of 3 MiB.
  const std::string mz =
      std::string("MZ\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff\x00\x00", 16);
  const std::string png = std::string("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16);
  const std::string zip =
      std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00\x5a\x7b\x4f\x59\x12\x34", 16);
  auto refused = [](const std::string& why) {
    return "game.pak is not a pack archive" + why +
           ": check that you gave the right file. Nothing was changed.";
  };
  const std::string table2GiB = refused(" (its header puts the entry table at 2 GiB or beyond)");
  struct Case {
    const char* what;
    std::string file;
    std::string line;
  };
  const Case cases[] = {
      {"64 KiB of zeros", std::string(64 * 1024, '\0'),
       refused(" (its header gives no entries, and 65518 bytes follow its entry table)")},
      {"an ELF program", elf + std::string(5000, 'e'),
       refused(" (its header gives no entries, and 4998 bytes follow its entry table)")},
      {"an archive of no entries and bytes after it", ArchiveBuilder().extra("tail").build(),
       refused(" (its header gives no entries, and 4 bytes follow its entry table)")},
      {"a small program", mz + std::string(4080, '\xcc'),
       refused(", or only part of one (its header gives 65535 entries, a table longer than the "
               "whole file)")},
      // Large enough for the table: most entries then lie outside the file.
      {"a library of 4 MiB", mz + std::string((4 << 20) - 16, '\xcc'),
       refused(" (65535 of the 65535 entries its header gives lie outside the file)")},
      {"a picture", png + std::string(3000, 'p'), table2GiB},
      {"a zip file", zip + std::string(3000, 'z'), table2GiB},
      {"a text", "This is not an archive, only a note about one.\r\n", table2GiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    put("game.pak", c.file);
    put("game.pak.bak", "an earlier backup");
    put("mods/a.txt", "new a");
    for (const char* backup : {"", "-b"}) {
      std::vector<std::string> args = {"game.pak", "mods"};
      if (*backup) args.push_back(backup);
      expectUnchanged(args, 2, Output().str(), errorLines({c.line}));
    }
    const Tree before = snapshot();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"test", "game.pak"},
          std::vector<std::string>{"plan", "game.pak", "mods"},
          std::vector<std::string>{"plan", "game.pak", "mods", "-b"}}) {
      SCOPED_TRACE(args.front());
      EXPECT_RUN_ERRORS(runDunpak(args), 2, "", errorLines({c.line}));
    }
    EXPECT_EQ(snapshot(), before);
  }
  // What the game could load is rebuilt: no entries and nothing after them.
  clear();
  put("game.pak", ArchiveBuilder().build());
  put("mods/a.txt", "new a");
  EXPECT_EQ(run({"game.pak", "mods", "-b"}).status, 0);
  EXPECT_EQ(get("game.pak"), ArchiveBuilder().build());
}

TEST_F(FailureTest, TempFileThatCannotBeCreated) {
  putGame();
  put("pack.tmp/inside", "a directory named like the temporary file");
  const std::string message = Output().line("Can't open tmp file to be write!").str();
  expectUnchanged({"game.pak", "mods", "-b"}, 21, message, tempNotRegular());
#ifndef _WIN32
  // A symbolic link is refused, not followed: neither its target nor the
  // place it names is written.
  for (const char* target : {"victim", "nowhere"}) {
    SCOPED_TRACE(target);
    fs::remove_all("pack.tmp");
    fs::create_symlink(target, "pack.tmp");
    put("victim", "must stay as it is");
    expectUnchanged({"game.pak", "mods"}, 21, message, tempNotRegular());
  }
#endif
}

// "pack.tmp" must never be emptied when it is the archive itself, whatever
// name the archive is given.
TEST_F(FailureTest, ArchiveThatIsTheTempFile) {
  const std::string banner = Output().str();
  auto message = [](const std::string& path) {
    return errorLines({"File: " + path +
                       " is the temporary file pack.tmp itself; move or rename it first" +
                       ". Nothing was changed."});
  };
  putGame();
  fs::rename("game.pak", "pack.tmp");
  expectUnchanged({"pack.tmp", "mods", "-b"}, 23, banner, message("pack.tmp"));
  const std::string dotted = std::string(".") + kSep + "pack.tmp";
  expectUnchanged({dotted, "mods"}, 23, banner, message(dotted));

#ifdef _WIN32
  // Names differing only in case name the same file.
  expectUnchanged({"PACK.TMP", "mods"}, 23, banner, message("PACK.TMP"));
#endif

  std::error_code error;
  fs::create_hard_link("pack.tmp", "game.pak", error);
  if (error) GTEST_SKIP() << "no hard links here: " << error.message();
  expectUnchanged({"game.pak", "mods", "-b"}, 23, banner, message("game.pak"));
#ifndef _WIN32
  fs::remove("pack.tmp");
  fs::create_symlink("game.pak", "pack.tmp");
  expectUnchanged({"game.pak", "mods", "-b"}, 23, banner, message("game.pak"));
#endif
}

// The current folder is named in the bytes the console shows: a folder of
// a double-byte name (made by its code page 936 bytes on Windows, by these
// bytes elsewhere) comes out as it was made, not in another encoding.
TEST_F(FailureTest, TheCurrentFolderIsNamedAsTheConsoleShowsIt) {
  putGame();
  const std::string folder = "\xD6\xF7\xBD\xC7";
#ifdef _WIN32
  if (GetACP() != 936) GTEST_SKIP() << "code page " << GetACP() << " is active, not 936";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((folder + "\\pack.tmp").c_str(), nullptr));
  const std::string tool = executableDirectory() + "\\dunmarsh.exe";
#else
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((folder + "/pack.tmp").c_str(), 0777), 0);
  const std::string tool = executableDirectory() + "/dunmarsh";
#endif
  const Tree before = snapshot();
  const std::string here = scratch_.path().string() + kSep + folder;
  const std::string base = scratch_.path().string();
  const std::string up = std::string("..") + kSep;
  EXPECT_RUN_ERRORS(
      runProcess(tool, {up + "game.pak", up + "mods"}, here, base + ".out", base + ".err"), 21,
      Output().line("Can't open tmp file to be write!").str(),
      errorLines({"pack.tmp in " + here +
                  " is not a regular file (a folder, a link or a device): remove "
                  "or rename it, then run again."}));
  EXPECT_EQ(snapshot(), before);
}

// A hard link at "pack.tmp" is refused as a symbolic link is: emptying it
// would empty its other name too, an earlier backup or a replacement file.
TEST_F(FailureTest, HardLinkAtTempNameIsRefused) {
  const std::string message = Output().line("Can't open tmp file to be write!").str();
  put("game.pak", gameArchive());
  put("game.pak.bak", "an earlier backup");
  fs::create_directory("mods");
  std::error_code error;
  fs::create_hard_link("game.pak.bak", "pack.tmp", error);
  if (error) GTEST_SKIP() << "no hard links here: " << error.message();
  expectUnchanged({"game.pak", "mods", "-b"}, 21, message, tempNotRegular());

  clear();
  putGame();
  fs::create_hard_link("mods/map.dat", "pack.tmp");
  expectUnchanged({"game.pak", "mods"}, 21, message, tempNotRegular());
}

// A replacement file too large for any archive. The file is sparse: it
// takes no room on disk, and the tool only measures it.
TEST_F(FailureTest, ReplacementFileOf2GiB) {
  putGame();
  put("game.pak.bak", "an earlier backup");
  put("mods/song.wav", "");
  std::error_code error;
  fs::resize_file("mods/song.wav", uint64_t{1} << 31, error);
  if (error) GTEST_SKIP() << "no 2 GiB file here: " << error.message();
  // Not reported as if it were used: no line of its own begins "Get File:".
  const std::string tooLarge = std::string("File mods") + kSep + "song.wav";
  EXPECT_RUN_ERRORS(
      run({"game.pak", "mods", "-b"}), 22,
      Output().loading().progress(0).getFile("mods", "map.dat").progress(25).str(),
      errorLines({tooLarge +
                  " is 2 GiB or larger, too large for game.pak; the temporary file pack.tmp "
                  "was removed. Nothing was changed."}));
  EXPECT_EQ(fs::file_size("mods/song.wav"), uint64_t{1} << 31);
  fs::remove("mods/song.wav");
  EXPECT_EQ(snapshot(), (Tree{{"game.pak", gameArchive()},
                              {"game.pak.bak", "an earlier backup"},
                              {"mods", "<dir>"},
                              {"mods/map.dat", gameReplacements().at("map.dat")}}));
}

// The rebuilt archive cannot take the archive's place: the backup name is a
// directory. The archive stays, and the complete rebuilt one is in pack.tmp.
TEST_F(FailureTest, RebuiltArchiveNotPutInPlace) {
  putGame();
  put("game.pak.bak/keep", "a directory in the backup's place");
  const Tree before = snapshot();
  const auto expected = expectedRebuild(gameArchive(), gameReplacements());
  EXPECT_RUN_ERRORS(
      run({"game.pak", "mods", "-b"}), 24, runOutput(*expected, "mods", false),
      errorLines({"Can't rename game.pak.bak.tmp to game.pak.bak: game.pak is left "
                  "unchanged, the rebuilt archive is pack.tmp in the current directory"}));
  Tree after = before;
  after["pack.tmp"] = expected->archive;
  EXPECT_EQ(snapshot(), after);
}

}  // namespace
}  // namespace dunmarsh
