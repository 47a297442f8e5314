#include "tests/support/disk_contract.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/interrupts.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <signal.h>
#include <sys/wait.h>
#endif

namespace dunmarsh {
namespace fs = std::filesystem;
namespace {

// Where the parent of an interrupted process keeps its scratch directory,
// for the child to work in (see interruptAfter).
const char kParentScratch[] = "DUNMARSH_TEST_PARENT_SCRATCH";

#ifdef _WIN32
std::string environmentValue(const char* name) {
  char value[4096];
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}
void setEnvironmentValue(const char* name, const char* value) {
  SetEnvironmentVariableA(name, value);
}
bool endedByInterrupt(int status) { return status == kInterruptedStatus; }
#else
std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}
void setEnvironmentValue(const char* name, const char* value) {
  if (value) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}
bool endedByInterrupt(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGINT; }
#endif

}  // namespace

void ScratchDiskUnderTest::putFile(const std::string& path, const std::string& bytes) {
  writeWholeFile(path, bytes);
}

void ScratchDiskUnderTest::makeDirectory(const std::string& path) { fs::create_directory(path); }

void ScratchDiskUnderTest::putLink(const std::string& existing, const std::string& newName) {
  fs::create_hard_link(existing, newName);
}

bool ScratchDiskUnderTest::putSymbolicLink(const std::string& target, const std::string& name) {
  std::error_code error;
  fs::create_symlink(target, name, error);
  return !error && fs::is_symlink(name, error);
}

// On Windows a death test's child is this program started anew, which runs
// the test from its start, in a scratch directory of its own: it takes the
// steps in the parent's, named in the environment it inherits, and removes
// its own. Under fork() the child is already where the parent is.
void ScratchDiskUnderTest::interruptAfter(const std::function<void()>& steps) {
  const std::string here = dir_.path().string();
  const bool parent = environmentValue(kParentScratch).empty();
  if (parent) setEnvironmentValue(kParentScratch, here.c_str());
  EXPECT_EXIT(
      {
        const std::string there = environmentValue(kParentScratch);
        if (there != here) {
          std::error_code ignored;
          fs::current_path(there, ignored);
          fs::remove_all(here, ignored);
        }
        catchInterrupts();
        steps();
        interruptSelf();
        // Where the interrupt comes on a thread of its own (Windows), the
        // process ends while it waits here.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        std::fputs("not ended by the interrupt\n", stderr);
        std::exit(99);
      },
      endedByInterrupt, "");
  if (parent) setEnvironmentValue(kParentScratch, nullptr);
}

std::optional<std::string> ScratchDiskUnderTest::file(const std::string& path) {
  std::error_code ignored;
  if (!fs::is_regular_file(path, ignored)) return std::nullopt;
  return readWholeFile(path);
}

bool ScratchDiskUnderTest::exists(const std::string& path) { return fileExists(path); }

bool ScratchDiskUnderTest::isDirectory(const std::string& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

std::string diskMakerName(const ::testing::TestParamInfo<DiskMaker>& info) {
  return info.param.name;
}

void PrintTo(const DiskMaker& maker, std::ostream* out) { *out << maker.name; }

std::string readUpTo(DiskFile& file, size_t count, uint64_t offset) {
  std::string bytes(count, '?');
  size_t got = 0;
  if (!file.readAt(&bytes[0], count, offset, &got)) return "(failed)";
  bytes.resize(got);
  return bytes;
}

std::vector<std::string> namesListedEach(DiskDirectory& folder) {
  std::vector<FolderItem> items;
  std::vector<std::string> told;
  EXPECT_EQ(folder.listEach(&items, [&told](const FolderItem& item) { told.push_back(item.name); }),
            DiskResult::kDone);
  std::vector<std::string> names;
  for (const FolderItem& item : items) names.push_back(item.name);
  EXPECT_EQ(told, names);
  return names;
}

}  // namespace dunmarsh
