#include "fileio/loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/memory_disk.h"
#include "tests/support/scratch_dir.h"

namespace dunmarsh {
namespace {

// Reads a found file whole through a block of `room` bytes; the blocks
// handed over, in order, go into *blocks when given.
IoResult readThrough(OpenedFile& opened, size_t room, std::string* bytes,
                     std::vector<uint32_t>* blocks = nullptr) {
  std::vector<uint8_t> block(room);
  return readInBlocks(opened, block.data(), room, [&](const uint8_t* data, uint32_t length) {
    bytes->append(reinterpret_cast<const char*>(data), length);
    if (blocks) blocks->push_back(length);
    return true;
  });
}

// Anything that is not a readable regular file counts as absent, and an
// empty file is not taken either: the entry is then copied.
TEST(LoaderTest, AbsentAndEmptyFilesAreNotTaken) {
  ScratchDir dir;
  std::filesystem::create_directory("sub");
  writeWholeFile("empty.dat", "");
  struct Case {
    const char* path;
    IoResult query;
    IoResult open;
  } cases[] = {{nullptr, IoResult::kAbsent, IoResult::kAbsent},
               {"missing.dat", IoResult::kAbsent, IoResult::kAbsent},
               {"sub", IoResult::kAbsent, IoResult::kAbsent},
               {"empty.dat", IoResult::kDone, IoResult::kEmpty}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "(null)");
    uint32_t size = 12345;
    EXPECT_EQ(queryFileSize(c.path, &size, realDisk()), c.query);
    if (c.query == IoResult::kDone) {
      EXPECT_EQ(size, 0u);
    }
    OpenedFile result = openFile(c.path, realDisk());
    EXPECT_FALSE(result.found());
    EXPECT_EQ(result.result, c.open);
    EXPECT_EQ(result.file, nullptr);
    EXPECT_EQ(result.length, 0u);
  }
}

// Every byte arrives unchanged and in order, whatever the block: a file
// shorter than the block in one read, a longer one in full blocks and a
// last short one, one exactly as long as the block with nothing after it.
TEST(LoaderTest, ReadsEveryByteUnchangedInBlocks) {
  ScratchDir dir;
  std::string bytes(70000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
  bytes[0] = '\r';
  bytes[1] = '\n';
  bytes[69999] = '\x1a';  // end-of-file mark in text mode
  writeWholeFile("big.dat", bytes);
  writeWholeFile("one.dat", "\n");

  uint32_t size = 0;
  EXPECT_EQ(queryFileSize("big.dat", &size, realDisk()), IoResult::kDone);
  EXPECT_EQ(size, 70000u);
  struct Case {
    const char* path;
    size_t room;
    std::vector<uint32_t> blocks;
  } cases[] = {{"big.dat", 1 << 20, {70000}},
               {"big.dat", 70001, {70000}},
               {"big.dat", 70000, {70000}},
               {"big.dat", 30000, {30000, 30000, 10000}},
               {"one.dat", 2, {1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " through " + std::to_string(c.room));
    OpenedFile opened = openFile(c.path, realDisk());
    ASSERT_TRUE(opened.found());
    std::string got;
    std::vector<uint32_t> blocks;
    EXPECT_EQ(readThrough(opened, c.room, &got, &blocks), IoResult::kDone);
    EXPECT_EQ(got, c.path == std::string("one.dat") ? "\n" : bytes);
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_EQ(opened.file, nullptr) << "left open";
  }
}

// A small file costs one read: the one that brings its bytes shows the end.
TEST(LoaderTest, ASmallFileIsReadInOneCall) {
  MemoryDisk disk;
  disk.putFile("src/a.dat", std::string(5000, 'a'));
  OpenedFile opened = openFile("src/a.dat", disk);
  ASSERT_TRUE(opened.found());
  std::string got;
  EXPECT_EQ(readThrough(opened, 1 << 16, &got), IoResult::kDone);
  EXPECT_EQ(got, std::string(5000, 'a'));
  int reads = 0;
  for (const DiskOpRecord& op : disk.log()) reads += op.op == DiskOp::kReadAt;
  EXPECT_EQ(reads, 1);
}

// Through a directory held open, the same file gives the same bytes; a
// missing one or an empty one gives nothing, as by path.
TEST(LoaderTest, OpensByNameInADirectory) {
  ScratchDir dir;
  std::filesystem::create_directory("mods");
  writeWholeFile("mods/a.dat", "\r\nA\x1a");
  writeWholeFile("mods/empty.dat", "");
  DiskResult why = DiskResult::kFailed;
  std::unique_ptr<DiskDirectory> mods = realDisk().openDirectory("mods", &why);
  ASSERT_NE(mods, nullptr);
  OpenedFile a = openFile(*mods, "a.dat");
  ASSERT_TRUE(a.found());
  std::string got;
  EXPECT_EQ(readThrough(a, 64, &got), IoResult::kDone);
  EXPECT_EQ(got, "\r\nA\x1a");
  for (const char* name : {"missing.dat", "empty.dat"}) {
    OpenedFile none = openFile(*mods, name);
    EXPECT_FALSE(none.found()) << name;
    EXPECT_EQ(none.file, nullptr);
  }
}

// A name that is there but cannot be opened stays absent for the run, and
// says why, in the system's words where the system has them; a missing
// one is just missing, and one that opened has no refusal.
TEST(LoaderTest, TellsWhyAFileInADirectoryWasNotOpened) {
  MemoryDisk disk;
  disk.putFile("mods/a.dat", "A");
  disk.putFile("mods/empty.dat", "");
  disk.putFile("mods/locked.dat", "L");
  disk.denyReading("mods/locked.dat");
  disk.makeDirectory("mods/sub.dat");
  disk.putSpecial("mods/fifo.dat");
  DiskResult why = DiskResult::kFailed;
  std::unique_ptr<DiskDirectory> mods = disk.openDirectory("mods", &why);
  ASSERT_NE(mods, nullptr);
  const struct {
    const char* name;
    IoResult result;
    DiskResult refusal;
    const char* reason;
  } cases[] = {
      {"a.dat", IoResult::kDone, DiskResult::kDone, ""},
      {"empty.dat", IoResult::kEmpty, DiskResult::kDone, ""},
      {"missing.dat", IoResult::kAbsent, DiskResult::kMissing, ""},
      {"locked.dat", IoResult::kAbsent, DiskResult::kDenied, "Permission denied"},
      {"sub.dat", IoResult::kAbsent, DiskResult::kDirectory, ""},
      {"fifo.dat", IoResult::kAbsent, DiskResult::kNotRegular, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedFile opened = openFile(*mods, c.name);
    EXPECT_EQ(opened.result, c.result);
    EXPECT_EQ(opened.refusal, c.refusal);
    EXPECT_EQ(opened.reason, c.reason);
  }
}

// A disk on which a replacement file changes right after it was measured,
// as when another program writes it during a run.
class ChangingDisk : public Disk {
 public:
  ChangingDisk(MemoryDisk& inner, std::string changeTo)
      : inner_(inner), changeTo_(std::move(changeTo)) {}

  std::unique_ptr<DiskFile> openForRead(const char* path) override {
    std::unique_ptr<DiskFile> file = inner_.openForRead(path);
    if (!file) return nullptr;
    return std::unique_ptr<DiskFile>(new ChangingFile(
        std::move(file), [this, path = std::string(path)] { inner_.putFile(path, changeTo_); }));
  }
  std::unique_ptr<DiskDirectory> openDirectory(const char* path, DiskResult* why) override {
    return inner_.openDirectory(path, why);
  }
  std::unique_ptr<DiskFile> openForUpdate(const char* path, DiskResult* why) override {
    return inner_.openForUpdate(path, why);
  }
  std::unique_ptr<DiskFile> openForCreate(const char* path, DiskResult* why,
                                          std::string* systemText) override {
    return inner_.openForCreate(path, why, systemText);
  }
  bool identityOf(const char* path, FileId* id) override { return inner_.identityOf(path, id); }
  bool nameIdentityOf(const char* path, FileId* id) override {
    return inner_.nameIdentityOf(path, id);
  }
  std::string resolveLink(const char* path) override { return inner_.resolveLink(path); }
  bool removeFile(const char* path) override { return inner_.removeFile(path); }
  bool renameNoReplace(const char* from, const char* to) override {
    return inner_.renameNoReplace(from, to);
  }
  DiskResult replaceFile(const char* from, const char* to) override {
    return inner_.replaceFile(from, to);
  }
  bool linkFile(const char* existing, const char* newName) override {
    return inner_.linkFile(existing, newName);
  }
  std::unique_ptr<DiskFile> createCopy(const char* from, const char* to,
                                       DiskResult* result) override {
    return inner_.createCopy(from, to, result);
  }
  bool syncDirectoryOf(const char* path) override { return inner_.syncDirectoryOf(path); }
  void removeOnInterrupt(const char* path) override { inner_.removeOnInterrupt(path); }
  bool directoryExists(const char* path) override { return inner_.directoryExists(path); }
  bool createDirectory(const char* path) override { return inner_.createDirectory(path); }
  std::unique_ptr<DiskFile> createNew(const char* path) override { return inner_.createNew(path); }

 private:
  class ChangingFile : public DiskFile {
   public:
    ChangingFile(std::unique_ptr<DiskFile> file, std::function<void()> change)
        : file_(std::move(file)), change_(std::move(change)) {}
    bool readAt(void* buffer, size_t count, uint64_t offset, size_t* got) override {
      return file_->readAt(buffer, count, offset, got);
    }
    bool writeAt(const void* buffer, size_t count, uint64_t offset) override {
      return file_->writeAt(buffer, count, offset);
    }
    bool size(uint64_t* bytes) override {
      const bool ok = file_->size(bytes);
      change_();
      return ok;
    }
    bool sync() override { return file_->sync(); }
    bool identity(FileId* id) override { return file_->identity(id); }
    bool attributes(FileAttributes* attributes) override { return file_->attributes(attributes); }
    bool setAttributes(const FileAttributes& attributes) override {
      return file_->setAttributes(attributes);
    }
    bool close() override { return file_->close(); }

   private:
    std::unique_ptr<DiskFile> file_;
    std::function<void()> change_;
  };

  MemoryDisk& inner_;
  std::string changeTo_;
};

// A file that was found, opened and measured but whose bytes could not all
// be read is reported as such, never taken in part and never taken for
// absent: the run must not drop it in silence. Read through a block larger
// than the file and through one smaller, so that a change shows in the
// first read and in a later one.
TEST(LoaderTest, AFileNotReadWholeIsReported) {
  const std::string bytes(5000, 'r');
  struct Case {
    const char* what;
    std::optional<Fault> fault;
    std::optional<std::string> changeTo;
    IoResult result;
  } cases[] = {
      {"whole", std::nullopt, std::nullopt, IoResult::kDone},
      {"it shrank after it was measured", std::nullopt, std::string(4000, 's'),
       IoResult::kUnreadable},
      {"it grew after it was measured", std::nullopt, std::string(6000, 'g'),
       IoResult::kUnreadable},
      {"it grew by one byte", std::nullopt, std::string(5001, 'g'), IoResult::kUnreadable},
      {"the read failed", Fault{1, DiskOp::kReadAt, FaultEffect::kFail}, std::nullopt,
       IoResult::kUnreadable},
      {"the read came back short", Fault{1, DiskOp::kReadAt, FaultEffect::kShort}, std::nullopt,
       IoResult::kUnreadable},
      {"it could not be measured", Fault{1, DiskOp::kSize, FaultEffect::kFail}, std::nullopt,
       IoResult::kUnreadable},
      {"it could not be opened: absent", Fault{1, DiskOp::kOpenForRead, FaultEffect::kFail},
       std::nullopt, IoResult::kAbsent},
  };
  for (size_t room : {size_t{1} << 16, size_t{1024}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", through " + std::to_string(room));
      MemoryDisk memory;
      memory.putFile("src/big.dat", bytes);
      if (c.fault) memory.setFault(*c.fault);
      ChangingDisk changing(memory, c.changeTo.value_or(bytes));
      Disk& disk = c.changeTo ? static_cast<Disk&>(changing) : memory;
      OpenedFile opened = openFile("src/big.dat", disk);
      std::string got;
      const IoResult result = opened.found() ? readThrough(opened, room, &got) : opened.result;
      EXPECT_EQ(result, c.result);
      if (result == IoResult::kDone) {
        EXPECT_EQ(opened.length, 5000u);
        EXPECT_EQ(got, bytes);
      }
      EXPECT_EQ(memory.openFileCount(), 0u) << "the file was left open";
      // Opened once: measured and read through the same handle.
      int opens = 0;
      for (const DiskOpRecord& op : memory.log()) opens += op.op == DiskOp::kOpenForRead;
      EXPECT_EQ(opens, 1);
    }
  }
}

// A receiver that says no stops the reading, and the file is closed.
TEST(LoaderTest, AReceiverThatFailsStopsTheReading) {
  MemoryDisk disk;
  disk.putFile("src/a.dat", std::string(5000, 'a'));
  OpenedFile opened = openFile("src/a.dat", disk);
  ASSERT_TRUE(opened.found());
  std::vector<uint8_t> block(1000);
  int calls = 0;
  EXPECT_EQ(readInBlocks(opened, block.data(), block.size(),
                         [&](const uint8_t*, uint32_t) { return ++calls < 2; }),
            IoResult::kWriteFailed);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(disk.openFileCount(), 0u);
}

}  // namespace
}  // namespace dunmarsh
