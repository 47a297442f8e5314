// The archive writer on the in-memory disk, without a run around it: what
// it writes is what the format's second reading expects, and a step that
// fails says where, for the run to word.
#include "rebuild/archive_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "archive/archive_check.h"
#include "archive/replacement_path.h"
#include "tests/support/expected_rebuild.h"
#include "tests/support/memory_disk.h"
#include "tools/archive_writer.h"

namespace dunmarsh {
namespace {

// Lead bytes, gaps (one after an entry that is replaced), an overlap, an
// empty entry, and entries out of order.
std::string layoutArchive() {
  return ArchiveBuilder()
      .lead("LEAD")
      .entry("intro", "txt", std::string(40, 'i'), "gap05")
      .entry("hero", "tex", std::string(64, 'h'), "g3g")
      .entry(EntryPlan::at("dup", "dat", 4, 10))
      .entry("map", "dat", "")
      .entry("end", "ms", std::string(33, 'e'), "tail007")
      .build();
}

struct Written {
  PackResult outcome = PackResult::kDone;
  WriteStop stop;
  int64_t size = 0;
};

// Every step, in order, as the run takes them; stops at the first failure.
Written writeAll(MemoryDisk& disk, const std::map<std::string, std::string>& files,
                 const std::optional<Fault>& fault) {
  for (const auto& [name, bytes] : files) disk.putFile("src/" + name, bytes);
  PackFile archive(disk), out(disk);
  ArchiveLayout layout;
  EXPECT_TRUE(archive.openForRead("game.pak"));
  EXPECT_TRUE(checkArchive(archive, "game.pak", &layout).sound());
  EXPECT_TRUE(out.openForCreate("pack.tmp"));
  if (fault) {
    // Counted from here: the operations before are the set-up's.
    Fault counted = *fault;
    for (const DiskOpRecord& op : disk.log())
      counted.number += (!fault->onlyOf || op.op == *fault->onlyOf) ? 1 : 0;
    disk.setFault(counted);
  }
  ArchiveWriter writer(archive, layout, out);
  Written written;
  written.outcome = writer.start();
  for (uint32_t i = 0; written.outcome == PackResult::kDone && i < layout.entryCount(); ++i) {
    OpenedFile file = openFile(replacementPath("src", layout.entry(i)).c_str(), disk);
    written.outcome = writer.writeEntry(i, file);
  }
  if (written.outcome == PackResult::kDone) written.outcome = writer.endEntries();
  if (written.outcome == PackResult::kDone) written.outcome = writer.writeTable();
  if (written.outcome == PackResult::kDone) written.outcome = writer.writeHeader();
  if (written.outcome == PackResult::kDone) written.outcome = writer.sync();
  written.stop = writer.stop();
  written.size = writer.size();
  return written;
}

TEST(ArchiveWriterTest, WritesWhatTheFormatsSecondReadingExpects) {
  const std::map<std::string, std::string> cases[] = {
      {},
      {{"hero.tex", "a longer hero than the one stored"}, {"map.dat", "now a map"}},
      {{"intro.txt", "i"}, {"dup.dat", std::string(3000, 'd')}, {"end.ms", "E"}},
  };
  for (const auto& files : cases) {
    SCOPED_TRACE(files.size());
    MemoryDisk disk;
    disk.putFile("game.pak", layoutArchive());
    const Written written = writeAll(disk, files, std::nullopt);
    ASSERT_EQ(written.outcome, PackResult::kDone);
    const std::optional<ExpectedRebuild> expected = expectedRebuild(layoutArchive(), files);
    ASSERT_TRUE(expected);
    EXPECT_EQ(disk.file("pack.tmp"), expected->archive);
    EXPECT_EQ(written.size, static_cast<int64_t>(expected->archive.size()));
  }
}

// Where each kind of failure stops the writing: the run words each once.
TEST(ArchiveWriterTest, AFailedStepSaysWhereItStopped) {
  struct Case {
    const char* what;
    Fault fault;
    PackResult outcome;
    WriteStop::Where where;
    std::string piece;
  };
  const Case cases[] = {
      {"the archive's first run can't be read", Fault{1, DiskOp::kReadAt, FaultEffect::kFail},
       PackResult::kDamaged, WriteStop::Where::kArchiveRead, "entry 0 (intro.txt)"},
      {"the replacement can't be read", Fault{2, DiskOp::kReadAt, FaultEffect::kFail},
       PackResult::kReplacementUnread, WriteStop::Where::kReplacement, ""},
      {"pack.tmp can't be written", Fault{1, DiskOp::kWriteAt, FaultEffect::kFail},
       PackResult::kWriteFailed, WriteStop::Where::kWrite, ""},
      {"pack.tmp can't be flushed to disk", Fault{1, DiskOp::kSync, FaultEffect::kFail},
       PackResult::kWriteFailed, WriteStop::Where::kSync, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDisk disk;
    disk.putFile("game.pak", layoutArchive());
    const Written written = writeAll(disk, {{"hero.tex", "new hero"}}, c.fault);
    EXPECT_TRUE(disk.faultedOperation()) << "the fault struck nothing";
    EXPECT_EQ(written.outcome, c.outcome);
    EXPECT_EQ(written.stop.where, c.where);
    EXPECT_EQ(written.stop.piece, c.piece);
  }
}

}  // namespace
}  // namespace dunmarsh
