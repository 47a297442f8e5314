#include "fileio/pack_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scratch_dir.h"

namespace dunmarsh {
namespace {

std::string bytesOf(char c, size_t n) { return std::string(n, c); }
const uint8_t* asBytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(PackFileTest, OpenForUpdateNeedsAnExistingFileAndLeavesItAlone) {
  ScratchDir dir;
  PackFile file;
  EXPECT_FALSE(file.openForUpdate("missing.pak"));
  EXPECT_FALSE(fileExists("missing.pak"));

  writeWholeFile("game.pak", "0123456789");
  ASSERT_TRUE(file.openForUpdate("game.pak"));
  EXPECT_EQ(file.fileName(), "game.pak");
  EXPECT_TRUE(file.close());
  EXPECT_EQ(readWholeFile("game.pak"), "0123456789");
}

TEST(PackFileTest, OpenForCreateEmptiesOrCreates) {
  ScratchDir dir;
  writeWholeFile("old.tmp", bytesOf('x', 1000));
  PackFile file;
  ASSERT_TRUE(file.openForCreate("old.tmp"));
  file.close();
  EXPECT_EQ(readWholeFile("old.tmp"), "");

  ASSERT_TRUE(file.openForCreate("new.tmp"));
  file.close();
  EXPECT_TRUE(fileExists("new.tmp"));
  EXPECT_EQ(readWholeFile("new.tmp"), "");
}

TEST(PackFileTest, OpenWithNullNameKeepsTheOpenFile) {
  ScratchDir dir;
  writeWholeFile("game.pak", "HEAD");
  PackFile file;
  ASSERT_TRUE(file.openForUpdate("game.pak"));
  EXPECT_FALSE(file.openForUpdate(nullptr));
  EXPECT_FALSE(file.openForCreate(nullptr));
  uint8_t head[4];
  ASSERT_TRUE(file.readHead(head, 4));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 4), "HEAD");
}

TEST(PackFileTest, SecondOpenClosesTheFirstFileWithItsWrites) {
  ScratchDir dir;
  writeWholeFile("other.pak", "other");
  PackFile file;
  ASSERT_TRUE(file.openForCreate("first.tmp"));
  ASSERT_EQ(file.writeAt(asBytes("written"), 0, 7), kTransferDone);
  ASSERT_TRUE(file.openForUpdate("other.pak"));
  EXPECT_EQ(readWholeFile("first.tmp"), "written");
  EXPECT_EQ(file.fileName(), "other.pak");
}

// The codes when arguments or state are wrong: readAt tests its arguments
// before the state, writeAt the state before its arguments.
TEST(PackFileTest, ResultCodesForBadArgumentsAndState) {
  ScratchDir dir;
  writeWholeFile("game.pak", "0123456789");
  uint8_t block[8] = {};
  uint8_t* buffer = block;
  uint8_t* none = nullptr;

  PackFile detached, failed, open;
  EXPECT_FALSE(failed.openForUpdate("missing.pak"));
  ASSERT_TRUE(open.openForUpdate("game.pak"));

  struct Case {
    const char* what;
    PackFile* file;
    int32_t readCode;   // readAt(buffer, 0, count)
    int32_t writeCode;  // writeAt(block, 0, count)
    uint32_t count;
  } cases[] = {
      {"detached, count 0", &detached, kBadArguments, kNotOpen, 0},
      {"detached", &detached, kNotOpen, kNotOpen, 4},
      {"failed open", &failed, kNotOpen, kNotOpen, 4},
      {"open, count 0", &open, kBadArguments, kBadArguments, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.file->readAt(&buffer, 0, c.count), c.readCode);
    EXPECT_EQ(c.file->writeAt(block, 0, c.count), c.writeCode);
  }
  EXPECT_EQ(open.readAt(&none, 0, 4), kBadArguments);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(open.readAt(nullptr, 0, 4), kBadArguments);
  EXPECT_EQ(open.writeAt(nullptr, 0, 4), kBadArguments);
  EXPECT_FALSE(detached.readHead(block, 4));
  EXPECT_FALSE(failed.readHead(block, 4));
  EXPECT_FALSE(open.readHead(nullptr, 4));
  EXPECT_FALSE(open.readHead(block, 0));
  EXPECT_EQ(readWholeFile("game.pak"), "0123456789");
}

TEST(PackFileTest, ReadsAtAbsoluteOffsetsAndRefusesShortReads) {
  ScratchDir dir;
  writeWholeFile("game.pak", "0123456789ABCDEFGHIJ");
  PackFile file;
  ASSERT_TRUE(file.openForUpdate("game.pak"));
  uint8_t block[16] = {};
  uint8_t* buffer = block;
  ASSERT_EQ(file.readAt(&buffer, 10, 4), kTransferDone);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 4), "ABCD");
  EXPECT_EQ(buffer, block);
  // readHead reads from offset 0 wherever the last transfer ended.
  ASSERT_TRUE(file.readHead(block, 16));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 16), "0123456789ABCDEF");
  // The file ends before count bytes: a failure, not a partial success.
  EXPECT_EQ(file.readAt(&buffer, 18, 4), kReadFailed);
  EXPECT_EQ(file.readAt(&buffer, 40, 1), kReadFailed);
  // Positions at 2 GiB or beyond are refused, never wrapped.
  EXPECT_EQ(file.readAt(&buffer, kPositionLimit, 1), kReadFailed);
  EXPECT_EQ(file.readAt(&buffer, kPositionLimit - 2, 4), kReadFailed);
  EXPECT_EQ(file.readAt(&buffer, -1, 1), kReadFailed);
  EXPECT_EQ(file.writeAt(block, kPositionLimit - 2, 4), kWriteFailed);
  EXPECT_EQ(file.writeAt(block, -16, 4), kWriteFailed);
  EXPECT_EQ(file.readAt(&buffer, 0, 4), kTransferDone);  // still usable
}

TEST(PackFileTest, LaterWritesWinAndRewritingTheHeadKeepsTheLength) {
  ScratchDir dir;
  PackFile file;
  ASSERT_TRUE(file.openForCreate("pack.tmp"));
  const std::string first = bytesOf('h', 16), body = bytesOf('b', 100), last = bytesOf('H', 16);
  ASSERT_EQ(file.writeAt(asBytes(first), 0, 16), kTransferDone);
  ASSERT_EQ(file.writeAt(asBytes(body), 16, 100), kTransferDone);
  ASSERT_EQ(file.writeAt(asBytes(last), 0, 16), kTransferDone);
  ASSERT_TRUE(file.sync());
  ASSERT_TRUE(file.close());
  EXPECT_EQ(readWholeFile("pack.tmp"), last + body);
}

TEST(PackFileTest, CloseIsHarmlessWhenDetached) {
  PackFile file;
  EXPECT_TRUE(file.close());
  EXPECT_TRUE(file.close());
  EXPECT_FALSE(file.isOpen());
}

}  // namespace
}  // namespace dunmarsh
