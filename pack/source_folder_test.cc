#include "pack/source_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/memory_disk.h"

namespace dunmarsh {
namespace {

using Kind = FolderItem::Kind;

FolderItem file(const std::string& name, const std::string& shortName = std::string()) {
  return FolderItem{name, shortName, Kind::kFile, true};
}

std::string lower(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  return name;
}

// A folder as Windows opens names in it: ASCII case folded, short names,
// dots and spaces at the end dropped. Every name asked for is logged. (It
// folds every byte, as a code page without double-byte characters would;
// the tests below give it no double-byte name.)
class WindowsLikeDirectory : public DiskDirectory {
 public:
  WindowsLikeDirectory(MemoryDisk& disk, std::vector<FolderItem> items,
                       std::vector<std::string>* asked)
      : disk_(disk), items_(std::move(items)), asked_(asked) {}

  std::unique_ptr<DiskFile> openForRead(const std::string& name, DiskResult* = nullptr,
                                        std::string* = nullptr) override {
    asked_->push_back(name);
    std::string wanted = name;
    while (!wanted.empty() && (wanted.back() == '.' || wanted.back() == ' ')) wanted.pop_back();
    for (const FolderItem& item : items_) {
      if (lower(item.name) == lower(wanted) ||
          (!item.shortName.empty() && lower(item.shortName) == lower(wanted)))
        return disk_.openForRead(("mods/" + item.name).c_str());
    }
    return nullptr;
  }

  DiskResult list(std::vector<FolderItem>* items) override {
    *items = items_;
    return DiskResult::kDone;
  }

 private:
  MemoryDisk& disk_;
  std::vector<FolderItem> items_;
  std::vector<std::string>* asked_;
};

struct Folder {
  MemoryDisk disk;
  std::vector<std::string> asked;  // names opened, with the Windows-like directory
  std::unique_ptr<SourceFolder> folder;

  Folder(const std::vector<FolderItem>& items, NameMatching matching) {
    for (const FolderItem& item : items) {
      if (item.kind == Kind::kFolder) {
        disk.makeDirectory("mods/" + item.name);
      } else {
        disk.putFile("mods/" + item.name, item.name.front() == '0' ? "" : "bytes of " + item.name);
      }
    }
    disk.makeDirectory("mods");
    std::unique_ptr<DiskDirectory> directory;
    if (matching == NameMatching::kListing) {
      DiskResult why;
      directory = disk.openDirectory("mods", &why);
    } else {
      directory.reset(new WindowsLikeDirectory(disk, items, &asked));
    }
    folder.reset(new SourceFolder(std::move(directory), items, matching));
  }

  // The bytes found for `name`, or "-" when none.
  std::string find(const std::string& name) {
    SourceMatch match = folder->find(name);
    if (!match.file.found()) return "-";
    std::string bytes(match.file.length, '\0');
    size_t got = 0;
    match.file.file->readAt(&bytes[0], bytes.size(), 0, &got);
    return bytes;
  }
};

// Where the listing decides, as on Linux.
TEST(SourceFolderTest, ListingFindsTheExactNameElseTheOneCaseVariant) {
  struct Case {
    std::vector<FolderItem> items;
    std::string name;
    std::string found;  // the item whose bytes are used, "-" for none
  } cases[] = {
      {{file("hero.tex")}, "hero.tex", "hero.tex"},
      {{file("HERO.TEX")}, "hero.tex", "HERO.TEX"},
      {{file("Hero.Tex")}, "HERO.TEX", "Hero.Tex"},
      // The exact name wins over case variants.
      {{file("HERO.TEX"), file("hero.tex"), file("Hero.tex")}, "hero.tex", "hero.tex"},
      // Two variants and no exact name: neither.
      {{file("HERO.TEX"), file("Hero.tex")}, "hero.tex", "-"},
      // A folder never replaces an entry, and does not hide a file.
      {{FolderItem{"hero.tex", "", Kind::kFolder, true}, file("HERO.TEX")}, "hero.tex", "HERO.TEX"},
      {{FolderItem{"hero.tex", "", Kind::kFolder, true}}, "hero.tex", "-"},
      // The second byte of a double-byte character is no letter...
      {{file("\x81\x61.tex")}, "\x81\x41.tex", "-"},
      {{file("\x81\x41.tex")}, "\x81\x41.tex", "\x81\x41.tex"},
      // ...while the ASCII around it is.
      {{file("\x81\x41X.TEX")}, "\x81\x41x.tex", "\x81\x41X.TEX"},
      // A lone byte 0x81 at the end pairs with nothing.
      {{file("A.\x81")}, "a.\x81", "A.\x81"},
      {{file("hero.tex")}, "hero.te", "-"},
      {{}, "hero.tex", "-"},
#ifndef _WIN32
      // A double-byte name saved under its UTF-8 spelling (GBK "\xD6\xF7\xBD\xC7").
      {{file("\xE4\xB8\xBB\xE8\xA7\x92.tex")},
       "\xD6\xF7\xBD\xC7.tex",
       "\xE4\xB8\xBB\xE8\xA7\x92.tex"},
      {{file("\xE4\xB8\xBB\xE8\xA7\x92.TEX")},
       "\xD6\xF7\xBD\xC7.tex",
       "\xE4\xB8\xBB\xE8\xA7\x92.TEX"},
      {{file("\xD6\xF7\xBD\xC7.tex"), file("\xE4\xB8\xBB\xE8\xA7\x92.tex")},
       "\xD6\xF7\xBD\xC7.tex",
       "\xD6\xF7\xBD\xC7.tex"},
#endif
  };
  for (const Case& c : cases) {
    Folder folder(c.items, NameMatching::kListing);
    EXPECT_EQ(folder.find(c.name), c.found == "-" ? "-" : "bytes of " + c.found) << c.name;
  }
}

// Where the file system decides, as on Windows: the listing may only spare
// the open of a name that surely is not there. A filter that says "absent"
// wrongly would drop a mod without a word, so every case is checked
// against what the file system itself finds.
TEST(SourceFolderTest, FilterNeverHidesWhatTheFileSystemFinds) {
  struct Case {
    std::vector<FolderItem> items;
    std::string name;
    bool opened;  // whether the name reaches the file system
  } cases[] = {
      {{file("hero.tex")}, "hero.tex", true},
      {{file("HERO.TEX")}, "hero.tex", true},
      {{file("hero.tex")}, "map.dat", false},
      {{file("long name.texture", "LONGNA~1.TEX")}, "longna~1.tex", true},
      {{file("hero")}, "hero.", true},  // an entry with no extension
      {{file("hero.tex")}, "hero.tex.", true},
      {{file("hero.tex")}, "hero.te", false},
      {{FolderItem{"hero.tex", "", Kind::kFolder, true}}, "hero.tex", false},
      // A byte of 0x80 or more: the file system's to judge, always asked.
      {{}, "\x81\x41.tex", true},
      {{file("\xC4.tex")}, "\xE4.tex", true},
      {{FolderItem{"?.tex", "", Kind::kFile, false}}, "\xD5\xE2.tex", true},
  };
  for (const Case& c : cases) {
    Folder folder(c.items, NameMatching::kFileSystem);
    const std::string found = folder.find(c.name);
    EXPECT_EQ(!folder.asked.empty(), c.opened) << c.name;
    // Whatever the file system would have found, the filter let through.
    std::vector<std::string> unfiltered;
    WindowsLikeDirectory plain(folder.disk, c.items, &unfiltered);
    if (plain.openForRead(c.name)) {
      EXPECT_NE(found, "-") << c.name;
    }
  }
}

std::string reasons(std::vector<UnusedItem> items) {
  static const char* const kReasons[] = {"no entry",   "never looked up", "empty",     "folder",
                                         "not a file", "unreadable",      "ambiguous", "own file"};
  std::string text;
  for (const UnusedItem& item : items) {
    text += item.name + ": " + kReasons[static_cast<int>(item.reason)];
    text += item.detail.empty() ? "\n" : ": " + item.detail + "\n";
  }
  return text;
}

TEST(SourceFolderTest, EveryItemThatReplacedNothingIsNamedWithWhy) {
  Folder folder({file("hero.tex"), file("HERO.TEX"), file("Map.dat"), file("mAP.DAT"),
                 file("0empty.txt"), FolderItem{"sub", "", Kind::kFolder, true},
                 FolderItem{"pipe.txt", "", Kind::kOther, true}, file("readme"), file("song.wave"),
                 file("a123456789012345678901.txt"), file("sogn.wav"), file("used.txt")},
                NameMatching::kListing);
  for (const char* name : {"hero.tex", "map.dat", "0empty.txt", "song.wav", "used.txt"})
    folder.find(name);
  EXPECT_EQ(reasons(folder.folder->unused()),
            "0empty.txt: empty\n"
            "HERO.TEX: no entry: hero.tex\n"
            "Map.dat: ambiguous: map.dat\n"
            "a123456789012345678901.txt: never looked up: too long: an entry's name has at most "
            "21 bytes before the dot and 3 after it\n"
            "mAP.DAT: ambiguous: map.dat\n"
            "pipe.txt: not a file\n"
            "readme: never looked up: it has no dot; the name an entry forms always has one "
            "before its extension\n"
            "sogn.wav: no entry: song.wav\n"
            "song.wave: never looked up: too long: an entry's name has at most 21 bytes before "
            "the dot and 3 after it\n"
            "sub: folder\n");
}

// The run's own files are told by identity: under whatever name the folder
// has them, they are never read.
TEST(SourceFolderTest, ExcludedFileIsNeverUsed) {
  Folder folder({file("pack.tmp"), file("other.tmp")}, NameMatching::kListing);
  FileId id;
  ASSERT_TRUE(folder.disk.identityOf("mods/pack.tmp", &id));
  folder.folder->exclude(id);
  EXPECT_EQ(folder.find("pack.tmp"), "-");
  EXPECT_EQ(folder.find("other.tmp"), "bytes of other.tmp");
  EXPECT_EQ(reasons(folder.folder->unused()), "pack.tmp: own file\n");
}

}  // namespace
}  // namespace dunmarsh
