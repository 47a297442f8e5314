// Standard streams that are closed, redirected into the files the run
// writes, or read by nobody: console text never reaches an archive, and the
// run's outcome never depends on its console.
#include "tests/e2e/tool_fixture.h"

namespace dunmarsh {
namespace {

using Kind = StreamSetup::Kind;
// A stream as runProcess sets it up by default: input empty, output and
// error captured.
const StreamSetup kept;

class StandardStreamsTest : public ToolTest {
 protected:
  // What a successful `game.pak mods -b` leaves.
  Tree rebuilt() {
    const auto expected = expectedRebuild(gameArchive(), gameReplacements());
    return Tree{{"game.pak", expected->archive},
                {"game.pak.bak", gameArchive()},
                {"mods", "<dir>"},
                {"mods/map.dat", gameReplacements().at("map.dat")}};
  }
  std::string rebuiltOutput(bool silent) {
    return runOutput(*expectedRebuild(gameArchive(), gameReplacements()), "mods", silent,
                     "game.pak.bak");
  }
};

// Closed at start, a standard descriptor would be the next file's number:
// the archive's or "pack.tmp"'s, and console text would go into it.
TEST_F(StandardStreamsTest, ClosedStreamsAreNeverAFile) {
  struct Case {
    const char* what;
    StandardStreams streams;
  };
  const StreamSetup closed = StreamSetup::closed();
  const Case cases[] = {
      {"output closed", {kept, closed, kept}},
      {"input and output closed", {closed, closed, kept}},
      {"error closed", {kept, kept, closed}},
      {"all three closed", {closed, closed, closed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    putGame();
    const ProcessResult result = run({"game.pak", "mods", "-b"}, c.streams);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, c.streams.output.kind == Kind::kCapture ? rebuiltOutput(false) : "");
    EXPECT_EQ(withoutClosingLine(result.errors), "");
    EXPECT_EQ(snapshot(), rebuilt());

    // A failing run writes its message nowhere near the archive either.
    clear();
    put("game.pak", ArchiveBuilder().entry("a", "txt", "AAAA").dataSize(5).build());
    put("game.pak.bak", "an earlier backup");
    const Tree before = snapshot();
    EXPECT_EQ(run({"game.pak", "mods", "-b"}, c.streams).status, 2);
    EXPECT_EQ(snapshot(), before);
  }
}

// Output redirected into the archive, "pack.tmp" or the backup: the run
// stops before it writes or opens anything, and says so on standard error
// unless that is one of the files too.
TEST_F(StandardStreamsTest, StreamIntoTheRunsFilesStopsTheRun) {
  struct Case {
    const char* what;
    StandardStreams streams;
    std::string message;  // on standard error, when captured
    bool tempMade;        // the redirection itself made an empty "pack.tmp"
  };
  const std::string tail = "; send it elsewhere. Nothing was changed.\n";
  const Case cases[] = {
      {"output appended to the archive",
       {kept, StreamSetup::append("game.pak"), kept},
       "Standard output is the archive game.pak" + tail,
       false},
      {"output into pack.tmp, as \"> pack.tmp\"",
       {kept, StreamSetup::truncate("pack.tmp"), kept},
       "Standard output is the temporary file pack.tmp" + tail,
       true},
      {"output appended to the backup",
       {kept, StreamSetup::append("game.pak.bak"), kept},
       "Standard output is the backup game.pak.bak" + tail,
       false},
      {"error appended to the archive", {kept, kept, StreamSetup::append("game.pak")}, "", false},
      {"both into pack.tmp",
       {kept, StreamSetup::append("pack.tmp"), StreamSetup::append("pack.tmp")},
       "",
       true},
      {"output into the archive, error into the backup",
       {kept, StreamSetup::append("game.pak"), StreamSetup::append("game.pak.bak")},
       "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    putGame();
    put("game.pak.bak", "an earlier backup");
    Tree expected = snapshot();
    if (c.tempMade) expected["pack.tmp"] = "";
    const ProcessResult result = run({"game.pak", "mods", "-b"}, c.streams);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.status, 26);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, console(c.message));
    EXPECT_EQ(snapshot(), expected);
  }
}

// The archive under another name is the archive all the same.
TEST_F(StandardStreamsTest, StreamIntoTheArchiveUnderAnotherName) {
  putGame();
  std::error_code error;
  std::filesystem::create_hard_link("game.pak", "other.pak", error);
  if (error) GTEST_SKIP() << "no hard links here: " << error.message();
  const Tree before = snapshot();
  const ProcessResult result =
      run({"game.pak", "mods"}, {kept, StreamSetup::append("other.pak"), kept});
  EXPECT_EQ(result.status, 26);
  EXPECT_EQ(result.errors,
            console("Standard output is the archive game.pak; send it elsewhere. Nothing was "
                    "changed.\n"));
  EXPECT_EQ(snapshot(), before);
}

// Both streams into one file, as "> run.log 2>&1" does: the lines stand in
// the order they were written. Here the failure follows a "Get File:" line
// and a percentage that standard output still holds (it writes those in
// blocks): they go out first.
TEST_F(StandardStreamsTest, BothStreamsInOneFileKeepTheirOrder) {
  putGame();
  put("mods/song.wav", "");
  std::error_code error;
  std::filesystem::resize_file("mods/song.wav", uint64_t{1} << 31, error);  // sparse
  if (error) GTEST_SKIP() << "no 2 GiB file here: " << error.message();
  const StreamSetup log = StreamSetup::append("run.log");
  const ProcessResult result = run({"game.pak", "mods", "-S"}, {kept, log, log});
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.status, 22);
  const std::string banner = console(bannerText());
  EXPECT_EQ(get("run.log"),
            banner + errorLines({"-S ignored (the options are -b -n -c -s, as written)"}) +
                Output()
                    .loading()
                    .progress(0)
                    .getFile("mods", "map.dat")
                    .progress(25)
                    .str()
                    .substr(banner.size()) +
                errorLines({std::string("File mods") + kSep +
                            "song.wav is 2 GiB or larger, too large for game.pak; the temporary "
                            "file pack.tmp was removed. Nothing was changed."}));
  std::filesystem::remove("mods/song.wav");
}

// A reader that goes away ("dunmarsh ... | head -n 1"): the writes fail,
// and the run goes on to its end as if they had not.
TEST_F(StandardStreamsTest, OutputReaderGoneChangesNothing) {
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "with progress");
    clear();
    putGame();
    std::vector<std::string> args{"game.pak", "mods", "-b"};
    if (silent) args.push_back("-s");
    const ProcessResult result = run(args, {kept, StreamSetup::readerGone(), kept});
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(withoutClosingLine(result.errors), "");
    EXPECT_EQ(snapshot(), rebuilt());
  }
}

// dunpak's extraction, like the rebuild, goes on to its end when the reader
// of its output goes away (`dunpak x game.pak out | head -n 1`), and with its
// standard streams closed no extracted file receives console text.
TEST_F(StandardStreamsTest, ExtractionIgnoresItsConsole) {
  putGame();
  const ProcessResult wanted = runDunpak({"x", "game.pak", "wanted"});
  ASSERT_EQ(wanted.status, 0);
  const StandardStreams cases[] = {
      {kept, StreamSetup::readerGone(), kept},
      {StreamSetup::closed(), StreamSetup::closed(), kept},
  };
  for (const StandardStreams& streams : cases) {
    std::filesystem::remove_all("out");
    const ProcessResult result = runDunpak({"x", "game.pak", "out"}, streams);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, wanted.errors);  // the packed entry skipped, and why
    EXPECT_EQ(snapshot("out"), snapshot("wanted"));
  }
}

}  // namespace
}  // namespace dunmarsh
