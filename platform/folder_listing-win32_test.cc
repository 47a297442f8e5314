// Listing on Windows: names in the ANSI code page, names it cannot spell,
// and 8.3 short names.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "platform/windows_api.h"
#include "tests/support/scratch_dir.h"

namespace dunmarsh {
namespace {

// Makes the file `name`, given in UTF-16, holding `bytes`; false when the
// file system cannot hold the name (wine keeps names in the locale's
// character set).
bool putWideFile(const std::wstring& name, const std::string& bytes) {
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0;
  CloseHandle(handle);
  return ok && written == bytes.size();
}

// The one name listed in `folder`.
FolderItem onlyItem(DiskDirectory& folder) {
  std::vector<FolderItem> items;
  EXPECT_EQ(folder.list(&items), DiskResult::kDone);
  EXPECT_EQ(items.size(), 1u);
  return items.empty() ? FolderItem() : items[0];
}

// Whether the ANSI code page spells `wide`, and how.
bool spelledInAnsi(const std::wstring& wide, std::string* narrow) {
  char buffer[16];
  BOOL usedDefault = FALSE;
  const int length =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), static_cast<int>(wide.size()),
                          buffer, sizeof buffer, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return false;
  narrow->assign(buffer, static_cast<size_t>(length));
  return true;
}

const FolderItem* findItem(const std::vector<FolderItem>& items, const std::string& name) {
  for (const FolderItem& item : items)
    if (item.name == name) return &item;
  return nullptr;
}

std::string contentOf(DiskDirectory& folder, const std::string& name) {
  std::unique_ptr<DiskFile> file = folder.openForRead(name);
  if (!file) return "(none)";
  char buffer[64];
  size_t got = 0;
  if (!file->readAt(buffer, sizeof buffer, 0, &got)) return "(read failed)";
  return std::string(buffer, got);
}

// A name the code page spells comes in its bytes, and opens the file.
TEST(Win32FolderListingTest, NamesComeInTheAnsiCodePage) {
  ScratchDir dir;
  ASSERT_TRUE(CreateDirectoryA("mods", nullptr));
  std::string spelled;
  std::wstring wide;
  for (const wchar_t* candidate : {L"\x4E2D", L"\x00E9"}) {
    if (spelledInAnsi(candidate, &spelled)) {
      wide = candidate;
      break;
    }
  }
  if (wide.empty()) GTEST_SKIP() << "the code page spells none of the names tried";
  ASSERT_TRUE(putWideFile(L"mods\\" + wide + L".tex", "S"));
  DiskResult why = DiskResult::kFailed;
  std::unique_ptr<DiskDirectory> mods = realDisk().openDirectory("mods", &why);
  ASSERT_NE(mods, nullptr);
  const FolderItem item = onlyItem(*mods);
  EXPECT_EQ(item.name, spelled + ".tex");
  EXPECT_TRUE(item.spelled);
  EXPECT_EQ(item.kind, FolderItem::Kind::kFile);
  EXPECT_EQ(contentOf(*mods, item.name), "S");
}

// A name the code page cannot spell is marked so; its replacement spelling
// opens nothing.
TEST(Win32FolderListingTest, NamesTheCodePageCannotSpellAreMarked) {
  ScratchDir dir;
  ASSERT_TRUE(CreateDirectoryA("mods", nullptr));
  const std::wstring runic = L"\x16A0";  // in no ANSI code page
  if (!putWideFile(L"mods\\" + runic + L".tex", "R"))
    GTEST_SKIP() << "the file system cannot hold the name";
  DiskResult why = DiskResult::kFailed;
  std::unique_ptr<DiskDirectory> mods = realDisk().openDirectory("mods", &why);
  ASSERT_NE(mods, nullptr);
  const FolderItem item = onlyItem(*mods);
  EXPECT_FALSE(item.spelled) << item.name;
  EXPECT_EQ(item.kind, FolderItem::Kind::kFile);
  EXPECT_EQ(contentOf(*mods, item.name), "(none)");
}

// A long name comes with its 8.3 short name, where the file system keeps
// one, and the short name opens the same file.
TEST(Win32FolderListingTest, LongNamesComeWithTheirShortNames) {
  ScratchDir dir;
  ASSERT_TRUE(CreateDirectoryA("mods", nullptr));
  ASSERT_TRUE(putWideFile(L"mods\\LongFileName.texture", "long"));
  ASSERT_TRUE(putWideFile(L"mods\\SHORT.TEX", "short"));
  DiskResult why = DiskResult::kFailed;
  std::unique_ptr<DiskDirectory> mods = realDisk().openDirectory("mods", &why);
  ASSERT_NE(mods, nullptr);
  std::vector<FolderItem> items;
  ASSERT_EQ(mods->list(&items), DiskResult::kDone);
  const FolderItem* shortOne = findItem(items, "SHORT.TEX");
  ASSERT_NE(shortOne, nullptr);
  EXPECT_EQ(shortOne->shortName, "") << "its own short name";
  const FolderItem* longOne = findItem(items, "LongFileName.texture");
  ASSERT_NE(longOne, nullptr);
  if (longOne->shortName.empty()) GTEST_SKIP() << "this file system keeps no short names";
  EXPECT_NE(longOne->shortName, longOne->name);
  EXPECT_LE(longOne->shortName.size(), 12u);
  EXPECT_EQ(contentOf(*mods, longOne->shortName), "long");
}

}  // namespace
}  // namespace dunmarsh
