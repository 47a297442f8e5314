// Listing and looking up on Linux: links, FIFOs, folders too large for one
// read, and permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "tests/support/disk_contract.h"
#include "tests/support/scratch_dir.h"

namespace dunmarsh {
namespace {
namespace fs = std::filesystem;

const char* kindName(FolderItem::Kind kind) {
  switch (kind) {
    case FolderItem::Kind::kFile:
      return "file";
    case FolderItem::Kind::kFolder:
      return "folder";
    case FolderItem::Kind::kOther:
      return "other";
  }
  return "?";
}

// The listing of `path` as one sorted line, "name:kind ...", or the reason
// it could not be had.
std::string listingOf(const char* path) {
  DiskResult why = DiskResult::kFailed;
  std::unique_ptr<DiskDirectory> folder = realDisk().openDirectory(path, &why);
  if (!folder) return "(not opened: " + std::to_string(static_cast<int>(why)) + ")";
  std::vector<FolderItem> items;
  const DiskResult listed = folder->list(&items);
  if (listed != DiskResult::kDone)
    return "(not listed: " + std::to_string(static_cast<int>(listed)) + ")";
  std::vector<std::string> names;
  for (const FolderItem& item : items) names.push_back(item.name + ":" + kindName(item.kind));
  std::sort(names.begin(), names.end());
  std::string line;
  for (const std::string& name : names) line += (line.empty() ? "" : " ") + name;
  return line;
}

// A link counts as what it leads to; one that leads nowhere, a FIFO and a
// socket are neither file nor folder.
TEST(LinuxFolderListingTest, LinksCountAsWhatTheyLeadTo) {
  ScratchDir dir;
  fs::create_directory("mods");
  fs::create_directory("mods/sub");
  writeWholeFile("mods/a.tex", "A");
  fs::create_symlink("a.tex", "mods/to-file");
  fs::create_symlink("sub", "mods/to-folder");
  fs::create_symlink("missing", "mods/dangling");
  ASSERT_EQ(::mkfifo("mods/fifo", 0600), 0);
  fs::create_symlink("mods", "link-to-mods");
  const char* want =
      "a.tex:file dangling:other fifo:other sub:folder to-file:file to-folder:folder";
  EXPECT_EQ(listingOf("mods"), want);
  EXPECT_EQ(listingOf("link-to-mods"), want) << "a link to a folder is followed";
}

// More names than one read of the folder brings, each once, read at once
// or on a second thread that hands each read over (its buffers taken back
// and read into again), and told of in the listing's order.
TEST(LinuxFolderListingTest, ListsAFolderLargerThanOneRead) {
  ScratchDir dir;
  fs::create_directory("many");
  const std::string stem(60, 'n');
  const int count = 6000;  // about 600 KiB of records
  for (int i = 0; i < count; ++i) writeWholeFile("many/" + stem + std::to_string(i), "");
  DiskResult why = DiskResult::kFailed;
  std::unique_ptr<DiskDirectory> many = realDisk().openDirectory("many", &why);
  ASSERT_NE(many, nullptr);
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "started ahead" : "asked for");
    if (ahead) many->startListing();
    std::vector<std::string> names = namesListedEach(*many);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names.size(), static_cast<size_t>(count));
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "a name came twice";
  }
}

// What may not be read is refused as denied, with the system's words. Root
// reads anything: as root, the checks run in a child that has become
// nobody. Their outcome comes back as one line through a pipe.
std::string deniedOutcome() {
  std::string line;
  DiskResult why = DiskResult::kDone;
  line += realDisk().openDirectory("locked", &why) ? "locked opened" : "locked refused";
  line += " " + std::to_string(static_cast<int>(why));
  std::unique_ptr<DiskDirectory> mods = realDisk().openDirectory("mods", &why);
  if (!mods) return line + ", mods not opened";
  std::string text;
  line += mods->openForRead("secret.tex", &why, &text) ? ", secret opened" : ", secret refused";
  line += " " + std::to_string(static_cast<int>(why)) + " " + text;
  return line;
}

TEST(LinuxFolderListingTest, RefusesWhatMayNotBeRead) {
  ScratchDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  fs::create_directory("locked");
  fs::create_directory("mods");
  writeWholeFile("mods/secret.tex", "S");
  fs::permissions("locked", fs::perms(0333));
  fs::permissions("mods/secret.tex", fs::perms(0));
  const std::string want =
      "locked refused " + std::to_string(static_cast<int>(DiskResult::kDenied)) +
      ", secret refused " + std::to_string(static_cast<int>(DiskResult::kDenied)) +
      " Permission denied";
  if (::geteuid() != 0) {
    EXPECT_EQ(deniedOutcome(), want);
    return;
  }
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    const bool nobody = ::setgid(65534) == 0 && ::setuid(65534) == 0;
    const std::string line = nobody ? deniedOutcome() : "(no other user)";
    const ssize_t written = ::write(pipeFds[1], line.data(), line.size());
    ::_exit(written == static_cast<ssize_t>(line.size()) ? 0 : 1);
  }
  ::close(pipeFds[1]);
  std::string line;
  char buffer[256];
  ssize_t got;
  while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) line.append(buffer, got);
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (line == "(no other user)") GTEST_SKIP() << "root here cannot become another user";
  EXPECT_EQ(line, want);
  fs::permissions("locked", fs::perms(0755));
}

}  // namespace
}  // namespace dunmarsh
