// What the end-to-end tests share: a fresh working directory per test, a way
// to run the built tool there, and the console output expected from it.
#pragma once

#include <gtest/gtest.h>

#ifndef _WIN32
#include <locale.h>
#endif

#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "tests/support/expected_rebuild.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"
#include "tools/archive_writer.h"

namespace dunmarsh {

// The separator the tool puts between the directory and an entry's file.
#ifdef _WIN32
constexpr char kSep[] = "\\";
#else
constexpr char kSep[] = "/";
#endif

// Console text as it arrives from the tool's standard output. On Windows it
// is in text mode, so every "\n" arrives as "\r\n" (the banner's "\r\n" as
// "\r\r\n"); elsewhere bytes arrive unchanged. Expected output is written
// with plain "\n" and goes through this once.
std::string console(const std::string& text);

// The banner with its line end, and the usage text, before console().
std::string bannerText();
std::string usageText();

// Expected output of a run, built line by line before console().
class Output {
 public:
  Output();  // starts with the banner
  Output& line(const std::string& text);
  Output& loading() { return line("loading files,please wait...."); }
  Output& getFile(const std::string& dir, const std::string& file) {
    return line("Get File:" + dir + kSep + file);
  }
  Output& progress(int value);
  Output& finish() { return line("Write entiesData....").line("Write head.."); }
  std::string str() const { return console(text_); }

 private:
  std::string text_;
};

// The output of a whole successful run: the banner, loading, one step per
// entry ("Get File:" for the replaced ones, then the percentage unless
// silent), the closing lines and, with a backup name, the backup message.
std::string runOutput(const ExpectedRebuild& expected, const std::string& dir, bool silent,
                      const std::string& backupName = std::string());

// Every file and directory under a directory: relative path -> content
// ("<dir>" for a directory, "<link>target" for a symbolic link).
using Tree = std::map<std::string, std::string>;
Tree snapshot(const std::string& root = ".");

// A small archive of four entries (lead bytes, a gap, a packed entry) and
// the one replacement file, "map.dat", that a directory "mods" holds for it.
std::string gameArchive();
std::map<std::string, std::string> gameReplacements();

#ifndef _WIN32
// Whether the locale C.UTF-8, under which file names are read as UTF-8,
// is there to be set.
inline bool haveUtf8Locale() {
  const locale_t probe = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (probe == static_cast<locale_t>(0)) return false;
  freelocale(probe);
  return true;
}

// An environment variable set for the runs of one test (the tools inherit
// this process's environment), restored afterwards; null unsets it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    set(value);
  }
  ~ScopedVariable() { set(had_ ? old_.c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

  void set(const char* value) {
    if (value != nullptr) {
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};
#endif

class ToolTest : public ::testing::Test {
 protected:
  ~ToolTest() override;

  // Runs the tool with `arguments` in the test's directory, its standard
  // streams set up as `streams` says (by default: captured).
  ProcessResult run(const std::vector<std::string>& arguments,
                    const StandardStreams& streams = StandardStreams());
  // Runs the tool with `arguments` and checks its exit status, its whole
  // output (as EXPECT_RUN_ERRORS does) and that nothing at all changed in
  // the test's directory.
  void expectUnchanged(const std::vector<std::string>& arguments, int status,
                       const std::string& output, const std::string& errors);
  // Runs dunpak, which lies beside the tool, the same way.
  ProcessResult runDunpak(const std::vector<std::string>& arguments,
                          const StandardStreams& streams = StandardStreams());
  // Runs make_archive, the archive generator, which lies beside them too.
  ProcessResult runMakeArchive(const std::vector<std::string>& arguments);

  // Writes a file (its directory made first), relative to the test's
  // directory.
  void put(const std::string& path, const std::string& bytes);
  std::string get(const std::string& path) { return readWholeFile(path); }
  // Removes everything in the test's directory.
  void clear();
  // Writes game.pak and mods/ as gameArchive() and gameReplacements().
  void putGame();

  ScratchDir scratch_;
#ifndef _WIN32
  // How the tools show names depends on the locale (in UTF-8 under a UTF-8
  // one): every run is in the C locale, whatever the machine's, unless
  // the test sets another.
  ScopedVariable locale_{"LC_ALL", "C"};
#endif
};

// Lines as they arrive on standard error: each ended by a line feed, then
// through console() (standard error is in text mode on Windows too).
std::string errorLines(const std::vector<std::string>& lines);

// The line a successful run ends its standard error with:
// "Replaced N of M entries; ARCHIVE is now X bytes.", through console().
std::string closingLine(int replaced, int entries, const std::string& archive, size_t size);

// Standard error as a check compares it: whole when the expected text ends
// with a closing line; otherwise without the closing line, which most runs'
// checks are not about.
std::string errorsAsExpected(const std::string& errors, const std::string& expected);

// Checks a run: exit status, the whole standard output and the whole
// standard error (both as console() gives them; see errorsAsExpected).
#define EXPECT_RUN_ERRORS(result, expectedStatus, expectedOutput, expectedErrors) \
  do {                                                                            \
    const ProcessResult& r_ = (result);                                           \
    const std::string expectedErrors_ = (expectedErrors);                         \
    ASSERT_TRUE(r_.started) << "the tool did not start";                          \
    EXPECT_EQ(r_.status, (expectedStatus));                                       \
    EXPECT_EQ(r_.output, (expectedOutput));                                       \
    EXPECT_EQ(errorsAsExpected(r_.errors, expectedErrors_), expectedErrors_);     \
  } while (0)

// Checks a run that writes nothing to standard error but, when it
// succeeds, its closing line.
#define EXPECT_RUN(result, expectedStatus, expectedOutput) \
  EXPECT_RUN_ERRORS(result, expectedStatus, expectedOutput, std::string())

}  // namespace dunmarsh
