/*
 * Builds the text that end-to-end tests expect from the tools, the sample files they work on, and
 * the calls that run the tools in a scratch directory. Expected text is put together with plain
 * line feeds and converted for the platform as the last step. Runs hand back a status and two
 * captured streams, which tests compare with that text, while snapshots taken before and after a
 * run show whether it touched the directory. File helpers use relative paths, so the process's
 * current directory must be the test's scratch directory.
 */
#include "tests/e2e/tool_fixture.h"

#include <filesystem>

namespace dunmarsh {
namespace fs = std::filesystem;

// Converting twice spoils the text on Windows: "a\n" becomes "a\r\n", then "a\r\r\n".
std::string console(const std::string& text) {
#ifdef _WIN32
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
#else
  return text;
#endif
}

// The lines must not have been through console() already. An empty list gives empty text.
std::string errorLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return console(text);
}

std::string closingLine(int replaced, int entries, const std::string& archive, size_t size) {
  return errorLines({"Replaced " + std::to_string(replaced) + " of " + std::to_string(entries) +
                     " entries; " + archive + " is now " + std::to_string(size) + " bytes."});
}

// Stripping the expected text tells which case applies: if that changes nothing, it has no closing
// line, so the actual text is stripped too. Empty expected text therefore still matches a run
// whose only error output is its closing line.
std::string errorsAsExpected(const std::string& errors, const std::string& expected) {
  return withoutClosingLine(expected) == expected ? withoutClosingLine(errors) : errors;
}

std::string bannerText() {
  return "\tPack Archive Tools \r\n \t  Dunmarsh 1.0 by the Dunmarsh authors 2026-12-15 \r\n"
         "\t  Thanks to all who tested it\n";
}

std::string usageText() {
  // The last line is GBK text, listed byte by byte.
  static const unsigned char kLastLine[] = {
      0x09, 0x09, 0xd5, 0xe2, 0xd0, 0xa9, 0xb9, 0xa6, 0xc4, 0xdc, 0xb6, 0xbc,
      0xca, 0xc7, 0x4b, 0x55, 0x53, 0x4f, 0x2e, 0x2e, 0x2e, 0x2e, 0xb8, 0xf9,
      0xb1, 0xbe, 0xc3, 0xbb, 0xd3, 0xd0, 0xbf, 0xc9, 0xc4, 0xdc, 0xb5, 0xc4,
      0xca, 0xc2, 0xa3, 0xac, 0xd2, 0xd4, 0xc9, 0xcf, 0xa1, 0xad, 0xa1, 0xad};
  // The array has no terminating zero, so the string made from it below needs the explicit length.
  static_assert(sizeof kLastLine == 48, "line 11 is 48 bytes");
  return "Useage: Dunmarsh file dir [-b] [-n] [-c] [-s]\n"
         "\tfile  the Filename you want to be update\n"
         "\tdir   the file you want to be load in Dirname,Donnot include last \\\n"
         "\t-b    Bakup org file to .bak file\n"
         "\t-n    Not Compress loaded file data(default)\n"
         "\t-c    Use Compress loaded file data\n"
         "\t-f    Addtion data size, ever file in pack will be peace to X2 size\n"
         "\t-o    Overwrite data mode, Don't use tmp file to writes,same file name data will be "
         "overwrite immediacy\n"
         "\t-e    Extract Data mode,like the extract tools, in this mode,the dir will mean write "
         "to directory.\n"
         "\t-s    Running in Silent Mode Not(xx% display)\n" +
         std::string(reinterpret_cast<const char*>(kLastLine), sizeof kLastLine) + "\n";
}

Output::Output() : text_(bannerText()) {}

Output& Output::line(const std::string& text) {
  text_ += text + "\n";
  return *this;
}

// The carriage return is not followed by a line feed, so console() leaves it alone and the next
// text follows directly.
Output& Output::progress(int value) {
  text_ += std::to_string(value) + "%,Complete.\r";
  return *this;
}

std::string runOutput(const ExpectedRebuild& expected, const std::string& dir, bool silent,
                      const std::string& backupName) {
  Output out;
  out.loading();
  const size_t count = expected.entryReplaced.size();
  size_t replaced = 0;
  for (size_t i = 0; i < count; ++i) {
    // The names in expected.replaced must be in entry order, one for each true flag, because this
    // index advances only at replaced entries.
    if (expected.entryReplaced[i]) out.getFile(dir, expected.replaced[replaced++]);
    // The percentage counts the entries before this one: four entries give 0, 25, 50 and 75, never
    // 100. With no entries the loop is skipped, so nothing is divided by zero.
    if (!silent) out.progress(static_cast<int>(i * 100 / count));
  }
  out.finish();
  if (!backupName.empty()) out.line("File be bakup to " + backupName);
  return out.str();
}

std::string gameArchive() {
  EntryPlan hero;
  hero.name = "hero";
  hero.extension = "tex";
  // The explicit length keeps the zero byte, which would otherwise end the string after two bytes.
  hero.bytes = std::string("\x1f\x8b\x00\x0d\x0a\x1a", 6);
  hero.unpackedSize = 64;
  hero.packedFlag = 1;
  hero.tail = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
  return ArchiveBuilder()
      .headerWords(0xdeadbeef, 0x00010002)
      .lead("LEAD")
      .entry(hero)
      .entry("map", "dat", "old map bytes", "<gap>")
      .entry("song", "wav", std::string("RIFF\0\0\r\n", 8))
      .entry("readme", "txt", "read me\n", "..")
      .trailer(0x5a, 0xa5)
      .build();
}

std::map<std::string, std::string> gameReplacements() {
  // These 11 bytes replace the 13 of "old map bytes", so the entry's size changes as well as its
  // content.
  return {{"map.dat", std::string("NEW MAP\r\n\x00\xff", 11)}};
}

Tree snapshot(const std::string& root) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().lexically_relative(root).generic_string();
    // Links are tested first because is_directory() follows them: a link to a folder would be
    // recorded as a folder and its target lost.
    if (it->is_symlink()) {
      tree[name] = "<link>" + fs::read_symlink(it->path()).generic_string();
    } else if (it->is_directory()) {
      tree[name] = "<dir>";
    } else {
      tree[name] = readWholeFile(it->path().string());
    }
  }
  return tree;
}

void ToolTest::putGame() {
  put("game.pak", gameArchive());
  for (const auto& [name, bytes] : gameReplacements()) put("mods/" + name, bytes);
}

void ToolTest::clear() {
  // This empties whatever the current directory is.
  for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
}

// The captures lie outside the scratch directory, so they are removed separately. The scratch_
// member still exists while this body runs, and the error_code overload keeps a failed removal
// from throwing out of the destructor.
ToolTest::~ToolTest() {
  std::error_code ignored;
  fs::remove(scratch_.path().string() + ".out", ignored);
  fs::remove(scratch_.path().string() + ".err", ignored);
}

namespace {

std::string besideTests(const std::string& program) {
#ifdef _WIN32
  return executableDirectory() + "\\" + program + ".exe";
#else
  return executableDirectory() + "/" + program;
#endif
}

}  // namespace

ProcessResult ToolTest::runDunpak(const std::vector<std::string>& arguments,
                                  const StandardStreams& streams) {
  // The three runners share these two capture names, so the runs of one test must not overlap.
  const std::string base = scratch_.path().string();
  return runProcess(besideTests("dunpak"), arguments, base, base + ".out", base + ".err", streams);
}

ProcessResult ToolTest::runMakeArchive(const std::vector<std::string>& arguments) {
  const std::string base = scratch_.path().string();
  return runProcess(besideTests("make_archive"), arguments, base, base + ".out", base + ".err");
}

ProcessResult ToolTest::run(const std::vector<std::string>& arguments,
                            const StandardStreams& streams) {
  const std::string tool = besideTests("dunmarsh");
  // The captures lie beside the test's directory, not in it.
  const std::string base = scratch_.path().string();
  return runProcess(tool, arguments, base, base + ".out", base + ".err", streams);
}

void ToolTest::expectUnchanged(const std::vector<std::string>& arguments, int status,
                               const std::string& output, const std::string& errors) {
  const Tree before = snapshot();
  // If the tool does not start, the ASSERT in this macro returns from here and the snapshots are
  // not compared.
  EXPECT_RUN_ERRORS(run(arguments), status, output, errors);
  EXPECT_EQ(snapshot(), before);
}

void ToolTest::put(const std::string& path, const std::string& bytes) {
  const fs::path parent = fs::path(path).parent_path();
  // A bare name such as "game.pak" has an empty parent, so there is no directory to make.
  if (!parent.empty()) fs::create_directories(parent);
  writeWholeFile(path, bytes);
}

}  // namespace dunmarsh
