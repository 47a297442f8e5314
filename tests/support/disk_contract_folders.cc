// The shared cases about folders held open: refusing what is no folder,
// looking files up by name, and listing every name with its kind.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/disk_contract.h"

namespace dunmarsh {
namespace {

// A listing as one line, sorted: "a.tex:file b:folder".
std::string listed(DiskDirectory& folder, DiskResult expected = DiskResult::kDone) {
  std::vector<FolderItem> items(1);  // replaced, not added to
  EXPECT_EQ(folder.list(&items), expected);
  std::vector<std::string> names;
  for (const FolderItem& item : items) {
    const char* kind = item.kind == FolderItem::Kind::kFile     ? "file"
                       : item.kind == FolderItem::Kind::kFolder ? "folder"
                                                                : "other";
    EXPECT_TRUE(item.spelled) << item.name;
    EXPECT_EQ(item.shortName, "") << item.name << ": an 8.3 name is its own short name";
    EXPECT_EQ(item.asciiAlias, "") << item.name;
    names.push_back(item.name + ":" + kind);
  }
  std::sort(names.begin(), names.end());
  std::string line;
  for (const std::string& name : names) line += (line.empty() ? "" : " ") + name;
  return line;
}

TEST_P(DiskContractTest, OpenDirectoryRefusesWhatIsNoFolder) {
  files().putFile("file.bin", "x");
  files().makeDirectory("dir");
  const struct {
    const char* path;
    DiskResult why;
  } cases[] = {
      {"missing", DiskResult::kMissing},
      {"missing/deeper", DiskResult::kMissing},
      {"file.bin", DiskResult::kNotFolder},
      {"file.bin/deeper", DiskResult::kMissing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    DiskResult why = DiskResult::kDone;
    EXPECT_EQ(disk().openDirectory(c.path, &why), nullptr);
    EXPECT_EQ(why, c.why);
  }
  for (const char* path : {"dir", ".", "dir/"}) {
    DiskResult why = DiskResult::kFailed;
    EXPECT_NE(disk().openDirectory(path, &why), nullptr) << path;
    EXPECT_EQ(why, DiskResult::kDone) << path;
  }
}

// Look-ups in a directory find regular files by name; a directory, a
// missing name or a name with a separator gives nothing, and says which.
TEST_P(DiskContractTest, LooksUpFilesInADirectory) {
  files().makeDirectory("mods");
  files().makeDirectory("mods/sub.tex");
  files().putFile("mods/a.tex", "new a");
  files().putFile("mods/sub.tex/b.tex", "deeper");
  DiskResult why = DiskResult::kFailed;
  std::unique_ptr<DiskDirectory> mods = disk().openDirectory("mods", &why);
  ASSERT_NE(mods, nullptr);
  std::string text = "stale";
  std::unique_ptr<DiskFile> a = mods->openForRead("a.tex", &why, &text);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(why, DiskResult::kDone);
  EXPECT_EQ(text, "");
  EXPECT_EQ(readUpTo(*a, 16), "new a");
  const struct {
    const char* name;
    DiskResult why;
  } cases[] = {
      {"sub.tex", DiskResult::kDirectory},
      {"missing.tex", DiskResult::kMissing},
      {"missing/a.tex", DiskResult::kMissing},
      {"sub.tex/b.tex", DiskResult::kMissing},  // one component only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    text = "stale";
    EXPECT_EQ(mods->openForRead(c.name, &why, &text), nullptr);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(text, "") << "the result says it all";
  }
}

// A listing gives every name right in the folder, once, with its kind,
// and nothing deeper; each listing reads the folder afresh.
TEST_P(DiskContractTest, ListsEveryNameInTheFolderWithItsKind) {
  files().makeDirectory("mods");
  files().makeDirectory("mods/sub");
  files().makeDirectory("mods/empty");
  files().putFile("mods/a.tex", "A");
  files().putFile("mods/zero.dat", "");
  files().putFile("mods/sub/deep.tex", "D");
  DiskResult why = DiskResult::kFailed;
  std::unique_ptr<DiskDirectory> mods = disk().openDirectory("mods", &why);
  ASSERT_NE(mods, nullptr);
  EXPECT_EQ(listed(*mods), "a.tex:file empty:folder sub:folder zero.dat:file");
  files().putFile("mods/late.tex", "L");
  EXPECT_EQ(listed(*mods), "a.tex:file empty:folder late.tex:file sub:folder zero.dat:file");
  std::unique_ptr<DiskDirectory> empty = disk().openDirectory("mods/empty", &why);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(listed(*empty), "");
}

// A listing started ahead (on a second thread, where the disk has one)
// gives what a listing asked for then gives, and the directory lists
// afresh after it; one started and never waited for is let go cleanly.
// listEach tells of each item once, in the listing's order.
TEST_P(DiskContractTest, AListingStartedAheadGivesTheSame) {
  files().makeDirectory("mods");
  files().makeDirectory("mods/sub");
  files().putFile("mods/a.tex", "A");
  DiskResult why = DiskResult::kFailed;
  std::unique_ptr<DiskDirectory> mods = disk().openDirectory("mods", &why);
  ASSERT_NE(mods, nullptr);
  for (const bool ahead : {true, false}) {
    SCOPED_TRACE(ahead ? "started ahead" : "asked for");
    if (ahead) mods->startListing();
    EXPECT_EQ(namesListedEach(*mods).size(), 2u);
  }
  mods->startListing();
  EXPECT_EQ(listed(*mods), "a.tex:file sub:folder");
  files().putFile("mods/late.tex", "L");
  EXPECT_EQ(listed(*mods), "a.tex:file late.tex:file sub:folder");
  std::unique_ptr<DiskDirectory> unwaited = disk().openDirectory("mods", &why);
  ASSERT_NE(unwaited, nullptr);
  unwaited->startListing();
  unwaited.reset();
}

}  // namespace
}  // namespace dunmarsh
