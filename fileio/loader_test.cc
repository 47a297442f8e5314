#include "fileio/loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/memory_disk.h"
#include "tests/support/scratch_dir.h"

namespace dunmarsh {
namespace {

// Anything that is not a readable regular file counts as absent, and an
// empty file is not loaded either: the entry is then copied.
TEST(LoaderTest, AbsentAndEmptyFilesAreNotLoaded) {
  ScratchDir dir;
  std::filesystem::create_directory("sub");
  writeWholeFile("empty.dat", "");
  struct Case {
    const char* path;
    IoResult query;
    IoResult load;
  } cases[] = {{nullptr, IoResult::kAbsent, IoResult::kAbsent},
               {"missing.dat", IoResult::kAbsent, IoResult::kAbsent},
               {"sub", IoResult::kAbsent, IoResult::kAbsent},
               {"empty.dat", IoResult::kDone, IoResult::kEmpty}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "(null)");
    uint32_t size = 12345;
    EXPECT_EQ(queryFileSize(c.path, &size), c.query);
    if (c.query == IoResult::kDone) {
      EXPECT_EQ(size, 0u);
    }
    LoadedFile result = loadFile(c.path);
    EXPECT_FALSE(result.loaded());
    EXPECT_EQ(result.result, c.load);
    EXPECT_EQ(result.bytes, nullptr);
    EXPECT_EQ(result.length, 0u);
  }
}

TEST(LoaderTest, LoadsEveryByteUnchanged) {
  ScratchDir dir;
  std::string bytes(70000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
  bytes[0] = '\r';
  bytes[1] = '\n';
  bytes[69999] = '\x1a';  // end-of-file mark in text mode
  writeWholeFile("big.dat", bytes);
  writeWholeFile("one.dat", "\n");

  uint32_t size = 0;
  EXPECT_EQ(queryFileSize("big.dat", &size), IoResult::kDone);
  EXPECT_EQ(size, 70000u);
  LoadedFile big = loadFile("big.dat");
  ASSERT_TRUE(big.loaded());
  EXPECT_EQ(big.length, 70000u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(big.bytes.get()), 70000), bytes);

  LoadedFile one = loadFile("one.dat");
  ASSERT_TRUE(one.loaded());
  EXPECT_EQ(one.length, 1u);
  EXPECT_EQ(one.bytes[0], '\n');
}

// Through a directory held open, the same file gives the same bytes; a
// missing one or an empty one gives nothing, as by path.
TEST(LoaderTest, LoadsByNameFromADirectory) {
  ScratchDir dir;
  std::filesystem::create_directory("mods");
  writeWholeFile("mods/a.dat", "\r\nA\x1a");
  writeWholeFile("mods/empty.dat", "");
  std::unique_ptr<DiskDirectory> mods = realDisk().openDirectory("mods");
  LoadedFile a = loadFile(*mods, "a.dat");
  ASSERT_TRUE(a.loaded());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a.bytes.get()), a.length), "\r\nA\x1a");
  for (const char* name : {"missing.dat", "empty.dat"}) {
    LoadedFile none = loadFile(*mods, name);
    EXPECT_FALSE(none.loaded()) << name;
    EXPECT_EQ(none.bytes, nullptr);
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
  std::unique_ptr<DiskFile> openForUpdate(const char* path, DiskResult* why) override {
    return inner_.openForUpdate(path, why);
  }
  std::unique_ptr<DiskFile> openForCreate(const char* path, DiskResult* why) override {
    return inner_.openForCreate(path, why);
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
// be read is reported as such, never loaded in part and never taken for
// absent: the run must not drop it in silence.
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
      {"the read failed", Fault{1, DiskOp::kRead, FaultEffect::kFail}, std::nullopt,
       IoResult::kUnreadable},
      {"the read came back short", Fault{1, DiskOp::kRead, FaultEffect::kShort}, std::nullopt,
       IoResult::kUnreadable},
      {"it could not be measured", Fault{1, DiskOp::kSize, FaultEffect::kFail}, std::nullopt,
       IoResult::kUnreadable},
      {"it could not be opened: absent", Fault{1, DiskOp::kOpenForRead, FaultEffect::kFail},
       std::nullopt, IoResult::kAbsent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDisk memory;
    memory.putFile("src/big.dat", bytes);
    if (c.fault) memory.setFault(*c.fault);
    ChangingDisk changing(memory, c.changeTo.value_or(bytes));
    Disk& disk = c.changeTo ? static_cast<Disk&>(changing) : memory;
    LoadedFile loaded = loadFile("src/big.dat", disk);
    EXPECT_EQ(loaded.result, c.result);
    EXPECT_EQ(loaded.bytes != nullptr, loaded.loaded());
    if (loaded.loaded()) {
      EXPECT_EQ(loaded.length, 5000u);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(loaded.bytes.get()), 5000), bytes);
    }
    EXPECT_EQ(memory.openFileCount(), 0u) << "the file was left open";
    // Opened once: measured and read through the same handle.
    int opens = 0;
    for (const DiskOpRecord& op : memory.log()) opens += op.op == DiskOp::kOpenForRead;
    EXPECT_EQ(opens, 1);
  }
}

}  // namespace
}  // namespace dunmarsh
