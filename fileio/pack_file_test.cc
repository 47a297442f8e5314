#include "fileio/pack_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace dunmarsh {
namespace {

std::string bytesOf(char c, size_t n) { return std::string(n, c); }
const uint8_t* asBytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(PackFileTest, OpenForUpdateNeedsAnExistingFileAndLeavesItAlone) {
  ScratchDir dir;
  PackFile file(realDisk());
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
  PackFile file(realDisk());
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
  PackFile file(realDisk());
  ASSERT_TRUE(file.openForUpdate("game.pak"));
  EXPECT_FALSE(file.openForUpdate(nullptr));
  EXPECT_FALSE(file.openForCreate(nullptr));
  uint8_t head[4];
  ASSERT_EQ(file.readHead(head, 4), IoResult::kDone);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 4), "HEAD");
}

TEST(PackFileTest, SecondOpenClosesTheFirstFileWithItsWrites) {
  ScratchDir dir;
  writeWholeFile("other.pak", "other");
  PackFile file(realDisk());
  ASSERT_TRUE(file.openForCreate("first.tmp"));
  ASSERT_EQ(file.writeAt(asBytes("written"), 0, 7), IoResult::kDone);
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

  PackFile detached(realDisk()), failed(realDisk()), open(realDisk());
  EXPECT_FALSE(failed.openForUpdate("missing.pak"));
  ASSERT_TRUE(open.openForUpdate("game.pak"));

  struct Case {
    const char* what;
    PackFile* file;
    IoResult readCode;   // readAt(buffer, 0, count)
    IoResult writeCode;  // writeAt(block, 0, count)
    uint32_t count;
  } cases[] = {
      {"detached, count 0", &detached, IoResult::kBadArguments, IoResult::kNotOpen, 0},
      {"detached", &detached, IoResult::kNotOpen, IoResult::kNotOpen, 4},
      {"failed open", &failed, IoResult::kNotOpen, IoResult::kNotOpen, 4},
      {"open, count 0", &open, IoResult::kBadArguments, IoResult::kBadArguments, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.file->readAt(&buffer, 0, c.count), c.readCode);
    EXPECT_EQ(c.file->writeAt(block, 0, c.count), c.writeCode);
  }
  EXPECT_EQ(open.readAt(&none, 0, 4), IoResult::kBadArguments);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(open.readAt(nullptr, 0, 4), IoResult::kBadArguments);
  EXPECT_EQ(open.writeAt(nullptr, 0, 4), IoResult::kBadArguments);
  EXPECT_EQ(detached.readHead(block, 4), IoResult::kNotOpen);
  EXPECT_EQ(failed.readHead(block, 4), IoResult::kNotOpen);
  EXPECT_EQ(open.readHead(nullptr, 4), IoResult::kBadArguments);
  EXPECT_EQ(open.readHead(block, 0), IoResult::kBadArguments);
  EXPECT_EQ(readWholeFile("game.pak"), "0123456789");
}

TEST(PackFileTest, ReadsAtAbsoluteOffsetsAndRefusesShortReads) {
  ScratchDir dir;
  writeWholeFile("game.pak", "0123456789ABCDEFGHIJ");
  PackFile file(realDisk());
  ASSERT_TRUE(file.openForUpdate("game.pak"));
  uint8_t block[16] = {};
  uint8_t* buffer = block;
  ASSERT_EQ(file.readAt(&buffer, 10, 4), IoResult::kDone);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 4), "ABCD");
  EXPECT_EQ(buffer, block);
  // readHead reads from offset 0 wherever the last transfer ended.
  ASSERT_EQ(file.readHead(block, 16), IoResult::kDone);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 16), "0123456789ABCDEF");
  // The file ends before count bytes: a failure, not a partial success.
  EXPECT_EQ(file.readAt(&buffer, 18, 4), IoResult::kReadFailed);
  EXPECT_EQ(file.readAt(&buffer, 40, 1), IoResult::kReadFailed);
  // Positions at 2 GiB or beyond are refused, never wrapped.
  EXPECT_EQ(file.readAt(&buffer, kPositionLimit, 1), IoResult::kReadFailed);
  EXPECT_EQ(file.readAt(&buffer, kPositionLimit - 2, 4), IoResult::kReadFailed);
  EXPECT_EQ(file.readAt(&buffer, -1, 1), IoResult::kReadFailed);
  EXPECT_EQ(file.writeAt(block, kPositionLimit - 2, 4), IoResult::kWriteFailed);
  EXPECT_EQ(file.writeAt(block, -16, 4), IoResult::kWriteFailed);
  EXPECT_EQ(file.readAt(&buffer, 0, 4), IoResult::kDone);  // still usable
}

TEST(PackFileTest, LaterWritesWinAndRewritingTheHeadKeepsTheLength) {
  ScratchDir dir;
  PackFile file(realDisk());
  ASSERT_TRUE(file.openForCreate("pack.tmp"));
  const std::string first = bytesOf('h', 16), body = bytesOf('b', 100), last = bytesOf('H', 16);
  ASSERT_EQ(file.writeAt(asBytes(first), 0, 16), IoResult::kDone);
  ASSERT_EQ(file.writeAt(asBytes(body), 16, 100), IoResult::kDone);
  ASSERT_EQ(file.writeAt(asBytes(last), 0, 16), IoResult::kDone);
  ASSERT_TRUE(file.sync());
  ASSERT_TRUE(file.close());
  EXPECT_EQ(readWholeFile("pack.tmp"), last + body);
}

TEST(PackFileTest, CloseIsHarmlessWhenDetached) {
  PackFile file(realDisk());
  EXPECT_TRUE(file.close());
  EXPECT_TRUE(file.close());
  EXPECT_FALSE(file.isOpen());
}

// The real disk, counting the transfers that reach the files and failing
// the Nth write when asked to.
class CountingDisk : public Disk {
 public:
  int reads = 0;
  int writes = 0;
  int failWrite = 0;  // 1-based; 0 fails none

  std::unique_ptr<DiskFile> openForUpdate(const char* path, DiskResult* why) override {
    return wrap(realDisk().openForUpdate(path, why));
  }
  std::unique_ptr<DiskFile> openForCreate(const char* path, DiskResult* why,
                                          std::string* systemText) override {
    return wrap(realDisk().openForCreate(path, why, systemText));
  }
  std::unique_ptr<DiskFile> openForRead(const char* path) override {
    return wrap(realDisk().openForRead(path));
  }
  std::unique_ptr<DiskDirectory> openDirectory(const char* path, DiskResult* why) override {
    return realDisk().openDirectory(path, why);
  }
  bool identityOf(const char* path, FileId* id) override { return realDisk().identityOf(path, id); }
  bool nameIdentityOf(const char* path, FileId* id) override {
    return realDisk().nameIdentityOf(path, id);
  }
  std::string resolveLink(const char* path) override { return realDisk().resolveLink(path); }
  bool removeFile(const char* path) override { return realDisk().removeFile(path); }
  bool renameNoReplace(const char* from, const char* to) override {
    return realDisk().renameNoReplace(from, to);
  }
  DiskResult replaceFile(const char* from, const char* to) override {
    return realDisk().replaceFile(from, to);
  }
  bool linkFile(const char* existing, const char* newName) override {
    return realDisk().linkFile(existing, newName);
  }
  std::unique_ptr<DiskFile> createCopy(const char* from, const char* to,
                                       DiskResult* result) override {
    return realDisk().createCopy(from, to, result);
  }
  bool syncDirectoryOf(const char* path) override { return realDisk().syncDirectoryOf(path); }
  void removeOnInterrupt(const char* path) override { realDisk().removeOnInterrupt(path); }
  bool directoryExists(const char* path) override { return realDisk().directoryExists(path); }
  bool createDirectory(const char* path) override { return realDisk().createDirectory(path); }
  std::unique_ptr<DiskFile> createNew(const char* path) override {
    return realDisk().createNew(path);
  }

 private:
  class File : public DiskFile {
   public:
    File(CountingDisk& disk, std::unique_ptr<DiskFile> file)
        : disk_(disk), file_(std::move(file)) {}
    bool readAt(void* buffer, size_t count, uint64_t offset, size_t* got) override {
      ++disk_.reads;
      return file_->readAt(buffer, count, offset, got);
    }
    bool writeAt(const void* buffer, size_t count, uint64_t offset) override {
      if (++disk_.writes == disk_.failWrite) return false;
      return file_->writeAt(buffer, count, offset);
    }
    bool size(uint64_t* bytes) override { return file_->size(bytes); }
    bool sync() override { return file_->sync(); }
    bool identity(FileId* id) override { return file_->identity(id); }
    bool attributes(FileAttributes* attributes) override { return file_->attributes(attributes); }
    bool setAttributes(const FileAttributes& attributes) override {
      return file_->setAttributes(attributes);
    }
    bool close() override { return file_->close(); }

   private:
    CountingDisk& disk_;
    std::unique_ptr<DiskFile> file_;
  };

  std::unique_ptr<DiskFile> wrap(std::unique_ptr<DiskFile> file) {
    if (!file) return nullptr;
    return std::unique_ptr<DiskFile>(new File(*this, std::move(file)));
  }
};

// Bytes that differ from offset to offset, so that a misplaced block shows.
std::string patterned(size_t length, uint32_t seed) {
  std::string out(length, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

// A rebuild's pattern: a header slot, thousands of small pieces front to
// back with some large ones among them, then the header again. The file
// gets every byte in place, and the small writes reach it a megabyte at a
// time rather than one by one.
TEST(PackFileBufferTest, SmallWritesReachTheFileInOrderAndTogether) {
  ScratchDir dir;
  CountingDisk disk;
  PackFile file(disk);
  ASSERT_TRUE(file.openForCreate("pack.tmp"));
  std::string want = bytesOf('h', 16);
  ASSERT_EQ(file.writeAt(asBytes(want), 0, 16), IoResult::kDone);
  int large = 0;
  for (uint32_t i = 0; i < 4000; ++i) {
    const size_t length = i % 500 == 7 ? 100000 : 1 + i % 1500;
    if (length >= 100000) ++large;
    const std::string piece = patterned(length, i);
    ASSERT_EQ(file.writeAt(asBytes(piece), static_cast<int64_t>(want.size()),
                           static_cast<uint32_t>(length)),
              IoResult::kDone);
    want += piece;
  }
  const std::string head = bytesOf('H', 16);
  ASSERT_EQ(file.writeAt(asBytes(head), 0, 16), IoResult::kDone);
  want.replace(0, 16, head);
  ASSERT_TRUE(file.close());
  EXPECT_EQ(readWholeFile("pack.tmp"), want);
  // Every large write, the runs of small ones between them (a megabyte at
  // most each) and the header: far fewer than the 4,002 calls.
  EXPECT_EQ(large, 8);
  EXPECT_LE(disk.writes, 2 * large + 2 + static_cast<int>(want.size() >> 20) + 1);
}

// Writes held by the object are part of the file for everything that looks
// at it: reads, the length, a sync, and a second open of the object.
TEST(PackFileBufferTest, HeldWritesCountForReadsLengthAndReopening) {
  ScratchDir dir;
  writeWholeFile("game.pak", "0123456789");
  PackFile file(realDisk());
  ASSERT_TRUE(file.openForUpdate("game.pak"));
  ASSERT_EQ(file.writeAt(asBytes("abc"), 10, 3), IoResult::kDone);
  uint64_t length = 0;
  ASSERT_TRUE(file.size(&length));
  EXPECT_EQ(length, 13u);
  uint8_t block[6] = {};
  uint8_t* buffer = block;
  ASSERT_EQ(file.writeAt(asBytes("XY"), 3, 2), IoResult::kDone);
  ASSERT_EQ(file.readAt(&buffer, 2, 6), IoResult::kDone);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 6), "2XY567");
  ASSERT_EQ(file.writeAt(asBytes("Z"), 0, 1), IoResult::kDone);
  ASSERT_EQ(file.readHead(block, 2), IoResult::kDone);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 2), "Z1");
  ASSERT_EQ(file.writeAt(asBytes("!"), 13, 1), IoResult::kDone);
  ASSERT_TRUE(file.sync());
  EXPECT_EQ(readWholeFile("game.pak"), "Z12XY56789abc!");
  ASSERT_EQ(file.writeAt(asBytes("?"), 14, 1), IoResult::kDone);
  ASSERT_TRUE(file.openForUpdate("game.pak"));
  EXPECT_EQ(readWholeFile("game.pak"), "Z12XY56789abc!?");

  // Where a held write and a large one cover the same bytes, the later
  // call wins, whichever of the two it is.
  const std::string large = patterned(40000, 5);
  std::string want = large;
  ASSERT_EQ(file.writeAt(asBytes("small"), 100, 5), IoResult::kDone);
  ASSERT_EQ(file.writeAt(asBytes(large), 0, 40000), IoResult::kDone);
  ASSERT_EQ(file.writeAt(asBytes("after"), 39998, 5), IoResult::kDone);
  want.replace(39998, 2, "after");
  ASSERT_TRUE(file.close());
  EXPECT_TRUE(readWholeFile("game.pak") == want);
}

// Small reads come from a stretch read ahead, large ones straight from the
// file; either way every read gives the file's bytes at its offset, also
// after the object has written over what it read ahead.
TEST(PackFileBufferTest, ReadsAheadAndNeverServesStaleBytes) {
  ScratchDir dir;
  std::string content = patterned(3 << 20, 99);
  writeWholeFile("game.pak", content);
  CountingDisk disk;
  PackFile file(disk);
  ASSERT_TRUE(file.openForUpdate("game.pak"));
  std::vector<uint8_t> block(200000);
  uint8_t* buffer = block.data();
  int64_t offset = 16;
  int smallReads = 0;
  for (uint32_t i = 0; offset < 2900000; ++i) {
    const uint32_t length = i % 97 == 5 ? 150000 : 1 + (i * 37) % 2000;
    if (length < 150000) ++smallReads;
    ASSERT_EQ(file.readAt(&buffer, offset, length), IoResult::kDone) << offset;
    ASSERT_EQ(std::memcmp(block.data(), content.data() + offset, length), 0) << offset;
    if (i % 50 == 0) {
      // Overwrite bytes just read and those that follow, then read them.
      const std::string fresh = patterned(3000, i + 1000);
      ASSERT_EQ(file.writeAt(asBytes(fresh), offset, 3000), IoResult::kDone);
      content.replace(static_cast<size_t>(offset), 3000, fresh);
      ASSERT_EQ(file.readAt(&buffer, offset + 10, 2000), IoResult::kDone);
      ASSERT_EQ(std::memcmp(block.data(), content.data() + offset + 10, 2000), 0) << offset;
    }
    offset += length + i % 3;
  }
  EXPECT_LT(disk.reads, smallReads / 5);
  // The file ends within a read ahead: what lies before its end is read,
  // what reaches past it fails.
  const int64_t end = static_cast<int64_t>(content.size());
  ASSERT_EQ(file.readAt(&buffer, end - 100, 100), IoResult::kDone);
  EXPECT_EQ(std::memcmp(block.data(), content.data() + end - 100, 100), 0);
  EXPECT_EQ(file.readAt(&buffer, end - 100, 101), IoResult::kReadFailed);
  ASSERT_TRUE(file.close());
  EXPECT_TRUE(readWholeFile("game.pak") == content);
}

// A held write that the file system refuses is reported by the next call
// that writes it out, and nothing is written after it: a file with a hole
// in it must never pass for complete.
TEST(PackFileBufferTest, AFailedHeldWriteFailsEverythingAfterIt) {
  ScratchDir dir;
  CountingDisk disk;
  disk.failWrite = 1;
  PackFile file(disk);
  ASSERT_TRUE(file.openForCreate("pack.tmp"));
  ASSERT_EQ(file.writeAt(asBytes("head"), 0, 4), IoResult::kDone);  // held
  ASSERT_EQ(file.writeAt(asBytes("more"), 4, 4), IoResult::kDone);  // held
  EXPECT_FALSE(file.flush());
  EXPECT_EQ(file.writeAt(asBytes("late"), 8, 4), IoResult::kWriteFailed);
  const std::string large = bytesOf('L', 50000);
  EXPECT_EQ(file.writeAt(asBytes(large), 8, 50000), IoResult::kWriteFailed);
  EXPECT_FALSE(file.sync());
  EXPECT_FALSE(file.close());
  EXPECT_EQ(disk.writes, 1);
  EXPECT_EQ(readWholeFile("pack.tmp"), "");

  // The same failure met by close alone.
  CountingDisk other;
  other.failWrite = 1;
  PackFile second(other);
  ASSERT_TRUE(second.openForCreate("second.tmp"));
  ASSERT_EQ(second.writeAt(asBytes("tail"), 0, 4), IoResult::kDone);
  EXPECT_FALSE(second.close());
}

}  // namespace
}  // namespace dunmarsh
