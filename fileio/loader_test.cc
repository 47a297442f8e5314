#include "fileio/loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/scratch_dir.h"

namespace dunmarsh {
namespace {

struct Loaded {
  bool ok;
  int32_t size;
  std::unique_ptr<uint8_t[]> block;
};

Loaded load(const char* path) {
  uint8_t* buffer = nullptr;
  int32_t size = 12345;
  bool ok = loadFile(path, &buffer, &size);
  return {ok, size, std::unique_ptr<uint8_t[]>(buffer)};
}

// Anything that is not a readable regular file counts as absent, and an
// empty file is not loaded either: the entry is then copied.
TEST(LoaderTest, AbsentAndEmptyFilesAreNotLoaded) {
  ScratchDir dir;
  std::filesystem::create_directory("sub");
  writeWholeFile("empty.dat", "");
  struct Case {
    const char* path;
    int32_t size;
  } cases[] = {
      {nullptr, kFileAbsent}, {"missing.dat", kFileAbsent}, {"sub", kFileAbsent}, {"empty.dat", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "(null)");
    EXPECT_EQ(queryFileSize(c.path), c.size);
    Loaded result = load(c.path);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.size, c.size);
    EXPECT_EQ(result.block, nullptr);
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

  EXPECT_EQ(queryFileSize("big.dat"), 70000);
  Loaded big = load("big.dat");
  ASSERT_TRUE(big.ok);
  EXPECT_EQ(big.size, 70000);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(big.block.get()), 70000), bytes);

  Loaded one = load("one.dat");
  ASSERT_TRUE(one.ok);
  EXPECT_EQ(one.size, 1);
  EXPECT_EQ(one.block[0], '\n');
}

// Through a directory held open, the same file gives the same bytes; a
// missing one or an empty one gives nothing, as by path.
TEST(LoaderTest, LoadsByNameFromADirectory) {
  ScratchDir dir;
  std::filesystem::create_directory("mods");
  writeWholeFile("mods/a.dat", "\r\nA\x1a");
  writeWholeFile("mods/empty.dat", "");
  std::unique_ptr<DiskDirectory> mods = realDisk().openDirectory("mods");
  uint8_t* buffer = nullptr;
  int32_t size = 0;
  ASSERT_TRUE(loadFile(*mods, "a.dat", &buffer, &size));
  std::unique_ptr<uint8_t[]> block(buffer);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block.get()), static_cast<size_t>(size)),
            "\r\nA\x1a");
  for (const char* name : {"missing.dat", "empty.dat"}) {
    buffer = nullptr;
    EXPECT_FALSE(loadFile(*mods, name, &buffer, &size)) << name;
    EXPECT_EQ(buffer, nullptr);
  }
}

TEST(LoaderTest, RefusesABufferThatIsAlreadySet) {
  ScratchDir dir;
  writeWholeFile("one.dat", "x");
  uint8_t mine = 0;
  uint8_t* buffer = &mine;
  int32_t size = 77;
  EXPECT_FALSE(loadFile("one.dat", &buffer, &size));
  EXPECT_EQ(buffer, &mine);
  EXPECT_EQ(size, 77);
}

}  // namespace
}  // namespace dunmarsh
