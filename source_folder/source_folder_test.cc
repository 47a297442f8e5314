#include "source_folder/source_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/memory_disk.h"

namespace dunmarsh {
namespace {

using Kind = FolderItem::Kind;

FolderItem item(Kind kind, const std::string& name) {
  FolderItem item;
  item.kind = kind;
  item.name = name;
  return item;
}

FolderItem file(const std::string& name, const std::string& shortName = std::string()) {
  FolderItem file = item(Kind::kFile, name);
  file.shortName = shortName;
  return file;
}

// A Windows listing's item: `name` the ANSI spelling (lossy where not
// `spelled`), `asciiAlias` the ASCII name the file system also opens it by.
FolderItem windowsFile(const std::string& name, bool spelled, const std::string& asciiAlias) {
  FolderItem file = item(Kind::kFile, name);
  file.spelled = spelled;
  file.asciiAlias = asciiAlias;
  return file;
}

std::string lower(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  return name;
}

// A name held in UTF-8 as Windows compares it, in lower case here: the
// file system's table upcases U+0131 (dotless i) and U+017F (long s) to
// ASCII "I" and "S".
std::string lowerHeld(std::string name) {
  for (const auto& [letter, ascii] :
       {std::make_pair("\xC4\xB1", "i"), std::make_pair("\xC5\xBF", "s")})
    for (size_t at = name.find(letter); at != std::string::npos; at = name.find(letter, at))
      name.replace(at, 2, ascii);
  return lower(name);
}

// A folder as Windows opens names in it: ASCII case folded, short names,
// dots and spaces at the end dropped. Every name asked for is logged. (It
// folds every byte, as a code page without double-byte characters would;
// the tests below give it no double-byte name.) `held`, where given, holds
// the items' names as the file system has them, in UTF-8.
class WindowsLikeDirectory : public DiskDirectory {
 public:
  WindowsLikeDirectory(MemoryDisk& disk, std::vector<FolderItem> items,
                       std::vector<std::string>* asked, std::vector<std::string> held = {})
      : disk_(disk), items_(std::move(items)), asked_(asked), held_(std::move(held)) {}

  std::unique_ptr<DiskFile> openForRead(const std::string& name, DiskResult* = nullptr,
                                        std::string* = nullptr) override {
    asked_->push_back(name);
    std::string wanted = name;
    while (!wanted.empty() && (wanted.back() == '.' || wanted.back() == ' ')) wanted.pop_back();
    for (size_t i = 0; i < items_.size(); ++i) {
      const FolderItem& item = items_[i];
      const std::string held = i < held_.size() ? lowerHeld(held_[i]) : lower(item.name);
      if (held == lower(wanted) ||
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
  std::vector<std::string> held_;
};

struct Folder {
  MemoryDisk disk;
  std::vector<std::string> asked;  // names opened, with the Windows-like directory
  std::unique_ptr<SourceFolder> folder;
  std::vector<std::string> entries;  // the names asked for, as entries of a table

  std::vector<UnusedItem> unused() {
    return folder->unused(static_cast<uint32_t>(entries.size()),
                          [this](uint32_t i) { return entries[i]; });
  }

  Folder(const std::vector<FolderItem>& items, NameMatching matching,
         const std::vector<std::string>& held = {}) {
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
      directory.reset(new WindowsLikeDirectory(disk, items, &asked, held));
    }
    folder.reset(new SourceFolder(disk, "mods", std::move(directory), items, matching));
  }

  // The bytes found for `name`, or "-" when none.
  std::string find(const std::string& name) {
    entries.push_back(name);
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
      {{item(Kind::kFolder, "hero.tex"), file("HERO.TEX")}, "hero.tex", "HERO.TEX"},
      {{item(Kind::kFolder, "hero.tex")}, "hero.tex", "-"},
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
      // A UTF-8 spelling is folded by UTF-8 characters: "X" after
      // "\xE4\xB8\xBB" is a letter, though "\xBB" pairs with it in 936...
      {{file("\xE4\xB8\xBBX.TEX")}, "\xD6\xF7x.tex", "\xE4\xB8\xBBX.TEX"},
      // ...while a name in the code page is not: "\xBBx" is one character.
      {{file("\xE4\xB8\xBBX.tex")}, "\xE4\xB8\xBBx.tex", "-"},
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
    // The items' names as the file system holds them, in UTF-8, where the
    // listing gives them otherwise.
    std::vector<std::string> held = {};
  } cases[] = {
      {{file("hero.tex")}, "hero.tex", true},
      {{file("HERO.TEX")}, "hero.tex", true},
      {{file("hero.tex")}, "map.dat", false},
      {{file("long name.texture", "LONGNA~1.TEX")}, "longna~1.tex", true},
      {{file("hero")}, "hero.", true},  // an entry with no extension
      {{file("hero.tex")}, "hero.tex.", true},
      {{file("hero.tex")}, "hero.te", false},
      {{item(Kind::kFolder, "hero.tex")}, "hero.tex", false},
      // A byte of 0x80 or more: the file system's to judge, always asked.
      {{}, "\x81\x41.tex", true},
      {{file("\xC4.tex")}, "\xE4.tex", true},
      {{windowsFile("?.tex", false, "")}, "\xD5\xE2.tex", true},
      // Letters the file system upcases to ASCII ones: the ASCII name
      // opens the file, whether the code page spells its own (936 does
      // not, 1254 does) or not.
      {{windowsFile("her?.tex", false, "herI.tex")}, "heri.tex", true, {"her\xC4\xB1.tex"}},
      {{windowsFile("her?.tex", false, "herI.tex")}, "HERI.TEX.", true, {"her\xC4\xB1.tex"}},
      {{windowsFile("her\xFD.tex", true, "herI.tex")}, "heri.tex", true, {"her\xC4\xB1.tex"}},
      {{windowsFile("?ong.wav", false, "Song.wav")}, "song.wav", true, {"\xC5\xBFong.wav"}},
      {{windowsFile("her?.tex", false, "herI.tex")}, "hero.tex", false, {"her\xC4\xB1.tex"}},
  };
  for (const Case& c : cases) {
    Folder folder(c.items, NameMatching::kFileSystem, c.held);
    const std::string found = folder.find(c.name);
    EXPECT_EQ(!folder.asked.empty(), c.opened) << c.name;
    // Whatever the file system would have found, the filter let through.
    std::vector<std::string> unfiltered;
    WindowsLikeDirectory plain(folder.disk, c.items, &unfiltered, c.held);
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
  Folder folder(
      {file("hero.tex"), file("HERO.TEX"), file("Map.dat"), file("mAP.DAT"), file("0empty.txt"),
       item(Kind::kFolder, "sub"), item(Kind::kOther, "pipe.txt"), file("readme"),
       file("song.wave"), file("a123456789012345678901.txt"), file("sogn.wav"), file("used.txt")},
      NameMatching::kListing);
  for (const char* name : {"hero.tex", "map.dat", "0empty.txt", "song.wav", "used.txt"})
    folder.find(name);
  EXPECT_EQ(reasons(folder.unused()),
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

// An item the file system opens by an ASCII name is one an entry could
// have named, whether or not the code page spells its own name.
TEST(SourceFolderTest, ItemsReachedByAnAsciiNameAreReportedByIt) {
  Folder folder({windowsFile("her?.tex", false, "herI.tex"), windowsFile("?.tex", false, ""),
                 windowsFile("?ong.wave", false, "Song.wave")},
                NameMatching::kFileSystem,
                {"her\xC4\xB1.tex", "\xE1\x9A\xA0.tex", "\xC5\xBFong.wave"});
  EXPECT_EQ(folder.find("hero.tex"), "-");
  EXPECT_EQ(reasons(folder.unused()),
            "?.tex: never looked up: the code page can't spell its name\n"
            "?ong.wave: never looked up: too long: an entry's name has at most 21 bytes before "
            "the dot and 3 after it\n"
            "her?.tex: no entry: hero.tex\n");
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
  EXPECT_EQ(reasons(folder.unused()), "pack.tmp: own file\n");
}

}  // namespace
}  // namespace dunmarsh
