// The shared cases about opening files, moving bytes, telling files apart,
// and making files and directories.
#include <memory>
#include <string>

#include "tests/support/disk_contract.h"

namespace dunmarsh {
namespace {

TEST_P(DiskContractTest, OpensRefuseWhatIsMissingOrNoFile) {
  files().makeDirectory("sub");
  EXPECT_EQ(disk().openForUpdate("missing.bin"), nullptr);
  EXPECT_FALSE(files().exists("missing.bin")) << "openForUpdate must not create";
  EXPECT_EQ(disk().openForRead("missing.bin"), nullptr);
  EXPECT_EQ(disk().openForRead("sub"), nullptr) << "a directory is no file";
  EXPECT_EQ(disk().openForUpdate("sub"), nullptr);
  // A refusal of the disk's own has no system words; one of the system's
  // has.
  DiskResult why = DiskResult::kDone;
  std::string text = "left over";
  EXPECT_EQ(disk().openForCreate("sub", &why, &text), nullptr);
  EXPECT_EQ(why, DiskResult::kNotRegular);
  EXPECT_EQ(text, "");
  EXPECT_TRUE(files().isDirectory("sub"));
  why = DiskResult::kDone;
  EXPECT_EQ(disk().openForCreate("nodir/new.bin", &why, &text), nullptr) << "the parent must exist";
  EXPECT_EQ(why, DiskResult::kMissing);
  EXPECT_NE(text, "");
}

TEST_P(DiskContractTest, OpenForCreateEmptiesAFileOrMakesOne) {
  files().putFile("old.tmp", std::string(1000, 'x'));
  DiskResult why = DiskResult::kFailed;
  std::unique_ptr<DiskFile> old = disk().openForCreate("old.tmp", &why);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(why, DiskResult::kDone);
  EXPECT_EQ(files().file("old.tmp"), "");
  std::unique_ptr<DiskFile> made = disk().openForCreate("new.tmp");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(files().file("new.tmp"), "");
}

// Writing past the end fills the hole with zeros; a read stops at the end
// of the file, also when it starts there or past it (where a positioned
// read may report an error rather than nothing).
TEST_P(DiskContractTest, TransfersLandAtTheirOffsetsAndReadsStopAtTheEnd) {
  std::unique_ptr<DiskFile> created = disk().openForCreate("new.bin");
  ASSERT_NE(created, nullptr);
  ASSERT_TRUE(created->writeAt("AB", 2, 3));
  EXPECT_EQ(files().file("new.bin"), std::string("\0\0\0AB", 5));
  ASSERT_TRUE(created->writeAt("C", 1, 0));
  EXPECT_EQ(files().file("new.bin"), std::string("C\0\0AB", 5)) << "a rewrite in place";
  uint64_t bytes = 0;
  ASSERT_TRUE(created->size(&bytes));
  EXPECT_EQ(bytes, 5u);
  ASSERT_TRUE(created->sync());
  ASSERT_TRUE(created->close());

  files().putFile("ten.bin", "0123456789");
  std::unique_ptr<DiskFile> file = disk().openForRead("ten.bin");
  ASSERT_NE(file, nullptr);
  const struct {
    uint64_t offset;
    size_t count;
    const char* got;
  } cases[] = {{2, 5, "23456"}, {6, 10, "6789"}, {10, 1, ""}, {uint64_t{1} << 32, 4, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(readUpTo(*file, c.count, c.offset), c.got);
  }
  ASSERT_TRUE(file->size(&bytes));
  EXPECT_EQ(bytes, 10u);
  EXPECT_FALSE(file->writeAt("Z", 1, 0)) << "opened for reading only";
  EXPECT_EQ(files().file("ten.bin"), "0123456789");
}

// size() asks again each time: a file another program rewrites while it is
// open answers with its length now.
TEST_P(DiskContractTest, SizeIsTheLengthNow) {
  files().putFile("mod.tex", "12345");
  std::unique_ptr<DiskFile> file = disk().openForRead("mod.tex");
  ASSERT_NE(file, nullptr);
  uint64_t length = 0;
  ASSERT_TRUE(file->size(&length));
  EXPECT_EQ(length, 5u);
  files().putFile("mod.tex", "12345678");
  ASSERT_TRUE(file->size(&length));
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(readUpTo(*file, 16), "12345678");
}

// setSize cuts a file or fills it up with zeros. Where the file system
// shares blocks, a clone of whole blocks gives the source's bytes, there
// and in size(); the source stays as it was.
TEST_P(DiskContractTest, SetSizeAndClonesOfWholeBlocks) {
  files().putFile("a", "abcdef");
  std::unique_ptr<DiskFile> file = disk().openForUpdate("a");
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->setSize(3));
  EXPECT_EQ(files().file("a"), "abc");
  ASSERT_TRUE(file->setSize(5));
  EXPECT_EQ(files().file("a"), std::string("abc\0\0", 5));
  uint64_t length = 0;
  ASSERT_TRUE(file->size(&length));
  EXPECT_EQ(length, 5u);

  const uint32_t block = file->shareableBlockSize();
  if (block == 0) return;  // nothing more is promised
  std::string source;
  for (int i = 0; i < 3; ++i) source += std::string(block, static_cast<char>('p' + i));
  files().putFile("source", source);
  std::unique_ptr<DiskFile> from = disk().openForRead("source");
  ASSERT_NE(from, nullptr);
  ASSERT_TRUE(file->cloneFrom(*from, block, block, 2 * uint64_t{block}));
  EXPECT_EQ(files().file("a"),
            std::string("abc\0\0", 5) + std::string(block - 5, '\0') + source.substr(block));
  ASSERT_TRUE(file->size(&length));
  EXPECT_EQ(length, 3u * block);
  EXPECT_EQ(files().file("source"), source);
}

TEST_P(DiskContractTest, ASecondCloseDoesNothing) {
  files().putFile("a", "abc");
  std::unique_ptr<DiskFile> file = disk().openForUpdate("a");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->close());
  EXPECT_TRUE(file->close());
}

// The temporary file a run creates is its own: a second create, another
// run's, is refused as busy and empties nothing. Yet it shares deletion:
// the run renames it over the archive while it still holds it, after
// which the name is free for a new file.
TEST_P(DiskContractTest, CreatedFileIsOwnedAloneButSharesDeletion) {
  files().putFile("pack.tmp", "leftover");
  std::unique_ptr<DiskFile> held = disk().openForCreate("pack.tmp");
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(held->writeAt("mine", 4, 0));
  DiskResult why = DiskResult::kDone;
  EXPECT_EQ(disk().openForCreate("pack.tmp", &why), nullptr);
  EXPECT_EQ(why, DiskResult::kBusy);
  EXPECT_EQ(files().file("pack.tmp"), "mine") << "a busy file is not emptied";

  EXPECT_TRUE(disk().renameNoReplace("pack.tmp", "game.pak"));
  EXPECT_TRUE(held->writeAt("!", 1, 4)) << "the handle follows the file";
  std::unique_ptr<DiskFile> second = disk().openForCreate("pack.tmp", &why);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(why, DiskResult::kDone);
  EXPECT_EQ(files().file("game.pak"), "mine!");
  EXPECT_TRUE(disk().removeFile("game.pak")) << "removed while held";
  EXPECT_TRUE(held->close());
  EXPECT_FALSE(files().exists("game.pak"));
  second.reset();
  EXPECT_NE(disk().openForCreate("pack.tmp"), nullptr) << "once it is let go";
}

// Emptying a file with a second name (a hard link) would empty it under
// both: refused until only one name is left.
TEST_P(DiskContractTest, OpenForCreateRefusesAFileWithASecondName) {
  files().putFile("game.pak", "precious");
  files().putLink("game.pak", "pack.tmp");
  DiskResult why = DiskResult::kDone;
  EXPECT_EQ(disk().openForCreate("pack.tmp", &why), nullptr);
  EXPECT_EQ(why, DiskResult::kNotRegular);
  EXPECT_EQ(files().file("game.pak"), "precious");
  ASSERT_TRUE(disk().removeFile("game.pak"));
  EXPECT_NE(disk().openForCreate("pack.tmp"), nullptr);
}

TEST_P(DiskContractTest, IdentityTellsTheSameFileUnderAnotherName) {
  files().putFile("game.pak", "archive");
  files().putLink("game.pak", "alias.pak");
  files().putFile("other.pak", "archive");
  std::unique_ptr<DiskFile> open = disk().openForUpdate("game.pak");
  ASSERT_NE(open, nullptr);
  FileId held, byName, byAlias, ofOther;
  ASSERT_TRUE(open->identity(&held));
  ASSERT_TRUE(disk().identityOf("game.pak", &byName));
  ASSERT_TRUE(disk().identityOf("./alias.pak", &byAlias));
  ASSERT_TRUE(disk().identityOf("other.pak", &ofOther));
  EXPECT_EQ(held, byName);
  EXPECT_EQ(held, byAlias);
  EXPECT_NE(held, ofOther) << "equal bytes are not the same file";
  FileId missing;
  EXPECT_FALSE(disk().identityOf("missing", &missing));
}

// Extraction makes directories one at a time and new files only where
// nothing stands.
TEST_P(DiskContractTest, ExtractionMakesOnlyWhatIsNotThere) {
  files().putFile("file", "keep");
  EXPECT_FALSE(disk().directoryExists("out"));
  EXPECT_TRUE(disk().createDirectory("out"));
  EXPECT_TRUE(disk().directoryExists("out"));
  EXPECT_TRUE(files().isDirectory("out"));
  EXPECT_FALSE(disk().directoryExists("file"));
  for (const char* taken : {"out", "file", "none/deeper"}) {
    EXPECT_FALSE(disk().createDirectory(taken)) << taken;
    EXPECT_EQ(disk().createNew(taken), nullptr) << taken;
  }
  EXPECT_EQ(files().file("file"), "keep");
  EXPECT_FALSE(files().exists("none"));

  std::unique_ptr<DiskFile> part = disk().createNew("out/a.tex");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(files().file("out/a.tex"), "");
  ASSERT_TRUE(part->writeAt("tex", 3, 0));
  ASSERT_TRUE(part->close());
  EXPECT_EQ(files().file("out/a.tex"), "tex");
}

// An unnamed file, on a disk that makes them, takes a name only where none
// stands, in its own directory, and keeps its bytes under it once closed.
// A file opened by its name takes no other.
TEST_P(DiskContractTest, AnUnnamedFileTakesOnlyAFreeName) {
  files().makeDirectory("out");
  files().putFile("out/taken", "keep");
  std::unique_ptr<DiskFile> named = disk().createNew("out/named");
  ASSERT_NE(named, nullptr);
  EXPECT_FALSE(named->nameUnnamed("out/b.tex"));
  EXPECT_FALSE(files().exists("out/b.tex"));
  std::unique_ptr<DiskFile> file = disk().createUnnamed("out");
  if (!file) return;  // a disk without them: every file is written under a name
  ASSERT_TRUE(file->writeAt("whole", 5, 0));
  EXPECT_FALSE(file->nameUnnamed("out/taken"));
  EXPECT_EQ(files().file("out/taken"), "keep");
  EXPECT_FALSE(file->nameUnnamed("out/missing/a.tex"));
  EXPECT_FALSE(files().exists("out/a.tex"));
  ASSERT_TRUE(file->nameUnnamed("out/a.tex"));
  EXPECT_EQ(files().file("out/a.tex"), "whole");
  ASSERT_TRUE(file->close());
  EXPECT_EQ(files().file("out/a.tex"), "whole");
  EXPECT_EQ(disk().createUnnamed("none"), nullptr);
}

}  // namespace
}  // namespace dunmarsh
