#include "source_folder/source_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "source_folder/name_folding.h"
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
FolderItem windowsFile(const std::string& name, bool spelled, const std::string& asciiAlias,
                       const std::string& shortName = std::string()) {
  FolderItem file = item(Kind::kFile, name);
  file.spelled = spelled;
  file.asciiAlias = asciiAlias;
  file.shortName = shortName;
  return file;
}

#ifndef _WIN32
// The locale the folder's names are read under, for one test: LC_ALL set,
// and unset again after.
class LocaleForNames {
 public:
  explicit LocaleForNames(const char* locale) { set(locale); }
  ~LocaleForNames() { unsetenv("LC_ALL"); }
  void set(const char* locale) { setenv("LC_ALL", locale, 1); }
};
#endif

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

// A directory that opens files as `directory` does but lists `items`, a
// listing of the test's own.
class GivenListing : public DiskDirectory {
 public:
  GivenListing(std::unique_ptr<DiskDirectory> directory, std::vector<FolderItem> items)
      : directory_(std::move(directory)), items_(std::move(items)) {}

  std::unique_ptr<DiskFile> openForRead(const std::string& name, DiskResult* why = nullptr,
                                        std::string* systemText = nullptr) override {
    return directory_->openForRead(name, why, systemText);
  }

  DiskResult list(std::vector<FolderItem>* items) override {
    *items = items_;
    return DiskResult::kDone;
  }

 private:
  std::unique_ptr<DiskDirectory> directory_;
  std::vector<FolderItem> items_;
};

struct Folder {
  MemoryDisk disk;
  std::vector<std::string> asked;  // names opened, with the Windows-like directory
  std::unique_ptr<SourceFolder> folder;
  std::vector<std::string> entries;  // the names asked for, as entries of a table

  std::vector<UnusedItem> unused() {
    return folder
        ->unused(static_cast<uint32_t>(entries.size()), [this](uint32_t i) { return entries[i]; })
        .listed;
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
      directory = std::make_unique<GivenListing>(disk.openDirectory("mods", &why), items);
    } else {
      directory.reset(new WindowsLikeDirectory(disk, items, &asked, held));
    }
    folder = SourceFolder::open(disk, "mods", std::move(directory), matching);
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

std::string reasons(std::vector<UnusedItem> items) {
  static const char* const kReasons[] = {"no entry",   "never looked up", "empty",     "folder",
                                         "not a file", "unreadable",      "ambiguous", "own file",
                                         "shadowed",   "read as UTF-8"};
  std::string text;
  for (const UnusedItem& item : items) {
    text += item.name + ": " + kReasons[static_cast<int>(item.reason)];
    text += item.detail.empty() ? "\n" : ": " + item.detail + "\n";
  }
  return text;
}

// Where the listing decides, as on Linux.
TEST(SourceFolderTest, ListingFindsTheExactNameElseTheOneCaseVariant) {
#ifndef _WIN32
  // Where file names are UTF-8, as a Linux file manager saves them.
  LocaleForNames locale("C.UTF-8");
#endif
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
      // Case beyond A-Z, as Windows' file systems fold it: full-width,
      // Greek and Cyrillic letters in code page 936; an "E" acute in UTF-8,
      // which code page 936 can't spell, for its small letter.
      {{file("\xA3\xE1.tex")}, "\xA3\xC1.tex", "\xA3\xE1.tex"},
      {{file("\xA6\xC1.tex")}, "\xA6\xA1.tex", "\xA6\xC1.tex"},
      {{file("\xA7\xD1.tex")}, "\xA7\xA1.tex", "\xA7\xD1.tex"},
      {{file("\xC3\x89.tex")}, "\xA8\xA6.tex", "\xC3\x89.tex"},
      // Two of them and no exact name: neither.
      {{file("\xA3\xE1.tex"), file("\xA3\xC1.TEX")}, "\xA3\xC1.tex", "-"},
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
      // Case beyond A-Z in a UTF-8 name: full-width "\xEF\xBD\x81", Greek
      // alpha; dotless i, which Windows upcases to "I".
      {{file("\xEF\xBD\x81.tex")}, "\xA3\xC1.tex", "\xEF\xBD\x81.tex"},
      {{file("\xCE\xB1.tex")}, "\xA6\xA1.tex", "\xCE\xB1.tex"},
      {{file("her\xC4\xB1.tex")}, "heri.tex", "her\xC4\xB1.tex"},
      // The same letter as bytes of the code page and in UTF-8: two files
      // that differ from the name only in case.
      {{file("\xA3\xE1.tex"), file("\xEF\xBD\x81.tex")}, "\xA3\xC1.tex", "-"},
#endif
  };
  for (const Case& c : cases) {
    Folder folder(c.items, NameMatching::kListing);
    EXPECT_EQ(folder.find(c.name), c.found == "-" ? "-" : "bytes of " + c.found) << c.name;
  }
}

#ifndef _WIN32
// Each file name is read one way: under a UTF-8 locale a UTF-8 name beyond
// ASCII stands for the code-page name that converts to it, never for its
// own bytes; any other name, and every name under another locale, for its
// bytes. In code page 936 alpha is "\xA6\xC1", and its UTF-8 bytes
// "\xCE\xB1" are another character; "\xD6\xF7" converts to "\xE4\xB8\xBB".
TEST(SourceFolderTest, EachFileNameHasOneReading) {
  struct Case {
    const char* locale;
    std::vector<FolderItem> items;
    std::vector<std::pair<std::string, std::string>> found;  // entry name, item or "-"
    std::string unused;
  } cases[] = {
      {"C.UTF-8",
       {file("\xCE\xB1.tex"), file("\xE4\xBC\xAA.tex")},
       {{"\xA6\xC1.tex", "\xCE\xB1.tex"}, {"\xCE\xB1.tex", "\xE4\xBC\xAA.tex"}},
       ""},
      {"C",
       {file("\xCE\xB1.tex"), file("\xA6\xC1.tex")},
       {{"\xA6\xC1.tex", "\xA6\xC1.tex"}, {"\xCE\xB1.tex", "\xCE\xB1.tex"}},
       ""},
      // Under another locale a UTF-8 name is bytes of the code page.
      {"C", {file("\xE4\xBC\xAA.tex")}, {{"\xCE\xB1.tex", "-"}}, "\xE4\xBC\xAA.tex: no entry\n"},
      // A name stored in UTF-8 bytes is reached by no file there: its
      // file name is another entry's.
      {"C.UTF-8",
       {file("\xE4\xB8\xBB.tex")},
       {{"\xD6\xF7.tex", "\xE4\xB8\xBB.tex"}, {"\xE4\xB8\xBB.tex", "-"}},
       ""},
      {"C.UTF-8",
       {file("\xE4\xB8\xBB.tex")},
       {{"\xE4\xB8\xBB.tex", "-"}},
       "\xE4\xB8\xBB.tex: read as UTF-8\n"},
      // The entry's own bytes win over its UTF-8 spelling, as on Windows.
      {"C.UTF-8",
       {file("\xD6\xF7.tex"), file("\xE4\xB8\xBB.tex")},
       {{"\xD6\xF7.tex", "\xD6\xF7.tex"}},
       "\xE4\xB8\xBB.tex: shadowed: \xD6\xF7.tex\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale + std::string(", ") + c.items.front().name);
    LocaleForNames locale(c.locale);
    Folder folder(c.items, NameMatching::kListing);
    for (const auto& [name, found] : c.found)
      EXPECT_EQ(folder.find(name), found == "-" ? "-" : "bytes of " + found) << name;
    EXPECT_EQ(reasons(folder.unused()), c.unused);
  }
}

// Names fold as Windows' file systems fold them: each character to its
// simple upper case, one character never to two; a name read as bytes of
// the code page and the same characters read as UTF-8 fold alike.
TEST(SourceFolderTest, NamesFoldByTheSimpleUpperCaseOfTheirCharacters) {
  LocaleForNames locale("C.UTF-8");
  const std::pair<const char*, const char*> same[] = {
      {"hero.tex", "HERO.TEX"}, {"\xA3\xE1", "\xA3\xC1"},  // full-width a and A, in code page 936
      {"\xA6\xC1", "\xA6\xA1"},                            // Greek alpha
      {"\xA7\xD1", "\xA7\xA1"},                            // Cyrillic a
      {"\xA2\xA1", "\xA2\xF1"},                            // Roman numeral one
  };
  for (const auto& [a, b] : same) EXPECT_EQ(foldCase(a), foldCase(b)) << a;
  const std::pair<const char*, const char*> sameUtf8[] = {
      {"\xC3\xA9", "\xC3\x89"},          // e acute, Latin-1
      {"\xC5\x91", "\xC5\x90"},          // o double acute, Latin Extended-A
      {"\xC7\x86", "\xC7\x84"},          // dz caron, Latin Extended-B
      {"\xCF\x82", "\xCE\xA3"},          // final sigma
      {"\xD1\x91", "\xD0\x81"},          // Cyrillic io
      {"\xE1\xBB\x87", "\xE1\xBB\x86"},  // e with dot and circumflex, Vietnamese
      {"\xC5\xBF", "S"},                 // long s
      {"\xEF\xBD\x9A", "\xEF\xBC\xBA"},  // full-width z
  };
  for (const auto& [a, b] : sameUtf8) EXPECT_EQ(foldUtf8Case(a), foldUtf8Case(b)) << a;
  // The same characters, read as code page 936 and as UTF-8.
  EXPECT_EQ(foldCase("\xA6\xC1.tex"), foldUtf8Case("\xCE\x91.TEX"));
  // No letter becomes two: sharp s stays; a name that does not convert
  // meets no name that does.
  EXPECT_NE(foldUtf8Case("\xC3\x9F"), foldUtf8Case("SS"));
  EXPECT_NE(foldCase("\xE4\xB8\xBB.tex"), foldUtf8Case("\xE4\xB8\xBB.tex"));
  EXPECT_EQ(foldCase("\x81\x61.tex"), foldCase("\x81\x61.TEX"));
  EXPECT_NE(foldCase("\x81\x61"), foldCase("\x81\x41"));
}
#endif

// Where the file system decides, as on Windows: the listing may only spare
// the open of a name that surely is not there. A filter that says "absent"
// wrongly would silently drop a mod, so every case is checked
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
      // A long name the code page can't spell is opened by its short name.
      {{windowsFile("hero?.tex", false, "", "HERO~RUI.TEX")},
       "HERO~RUI.TEX",
       true,
       {"hero\xF0\x9F\x98\x80.tex"}},
      {{windowsFile("hero?.tex", false, "", "HERO~RUI.TEX")},
       "hero~rui.tex",
       true,
       {"hero\xF0\x9F\x98\x80.tex"}},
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

// Entries looked up in one pass ahead of the copy find what they find one
// by one, and leave the same report: what a look-up notes of other files
// (ambiguous, shadowed) comes in table order either way, which decides
// whether an empty file that is also ambiguous is reported as either. So
// do they with half of each look-up made before the listing was read
// (NameMatcher::prepare), whether a name is found by its bytes, its case
// or its UTF-8 spelling. In code page 936 "\xA6\xC1" is alpha, whose UTF-8
// bytes "\xCE\xB1" are another name of the code page.
TEST(SourceFolderTest, LookingUpAheadFindsAndReportsAsOneByOne) {
  const std::vector<FolderItem> items = {
      file("hero.tex"),    file("HERO.TEX"), file("Map.dat"),
      file("mAP.DAT"),     file("0e.txt"),   file("0E.txt"),
      file("sogn.wav"),    file("used.txt"), item(Kind::kFolder, "sub"),
      file("\xCE\xB1.tex")};
  const std::vector<std::string> entries = {"hero.tex",     "map.dat",     "0e.txt",   "0e.Txt",
                                            "Map.dat",      "song.wav",    "USED.TXT", "sub.x",
                                            "\xA6\xC1.tex", "\xCE\xB1.tex"};
  // Records of those names, each split at its last dot.
  std::vector<uint8_t> records(entries.size() * kEntryLength, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i];
    const size_t dot = name.rfind('.');
    std::copy(name.begin(), name.begin() + dot, records.begin() + i * kEntryLength);
    std::copy(name.begin() + dot + 1, name.end(), records.begin() + i * kEntryLength + 21);
  }
  const auto nameOf = [&](uint32_t i) { return entries[i]; };
  const uint32_t count = static_cast<uint32_t>(entries.size());
#ifdef _WIN32
  for (const char* locale : {"the system's locale"}) {
#else
  for (const char* locale : {"C.UTF-8", "C"}) {
    LocaleForNames names(locale);  // how file names are read
#endif
    for (const NameMatching matching : {NameMatching::kListing, NameMatching::kFileSystem}) {
      SCOPED_TRACE(locale + std::string(", matching ") +
                   std::to_string(static_cast<int>(matching)));
      Folder oneByOne(items, matching);
      Folder ahead(items, matching);
      Folder prepared(items, matching);
      ahead.entries = prepared.entries = entries;
      ahead.folder->lookUpAhead(count, nameOf);
      prepared.folder->lookUpAhead(count, nameOf, NameMatcher::prepare(matching, count, nameOf));
      for (uint32_t i = 0; i < count; ++i) {
        const std::string expected = oneByOne.find(entries[i]);
        const PackEntry entry(records.data() + size_t{i} * kEntryLength);
        for (Folder* folder : {&ahead, &prepared}) {
          SourceMatch match = folder->folder->find(i, entry);
          EXPECT_EQ(match.file.found() ? match.file.length : 0,
                    expected == "-" ? 0 : expected.size())
              << entries[i];
        }
      }
      EXPECT_EQ(reasons(ahead.unused()), reasons(oneByOne.unused()));
      EXPECT_EQ(reasons(prepared.unused()), reasons(oneByOne.unused()));
    }
  }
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

// Where Windows matches names, an entry of a device's name opens the
// device: a file of that name is reached by no entry, and is no near miss
// of its own.
TEST(SourceFolderTest, AFileOfADevicesNameIsReachedByNoEntry) {
  Folder folder({file("NUL."), file("con.tex"), file("nul.txt")}, NameMatching::kFileSystem);
  folder.entries = {"NUL.", "con.tex", "nol.txt"};
  EXPECT_EQ(reasons(folder.unused()),
            "NUL.: never looked up: NUL is a device name\n"
            "con.tex: never looked up: con is a device name\n"
            "nul.txt: never looked up: nul is a device name\n");
}

// A directory in which the file "swapped.tex" is something no open reaches
// by the time it is opened (a socket, under wine), and "removed.tex" is gone.
class SwappingDisk : public MemoryDisk {
  class Directory : public DiskDirectory {
   public:
    explicit Directory(std::unique_ptr<DiskDirectory> listed) : listed_(std::move(listed)) {}
    std::unique_ptr<DiskFile> openForRead(const std::string& name, DiskResult* why,
                                          std::string* systemText) override {
      if (name != "swapped.tex" && name != "removed.tex")
        return listed_->openForRead(name, why, systemText);
      if (why) *why = DiskResult::kMissing;
      if (systemText) systemText->clear();
      return nullptr;
    }
    DiskResult list(std::vector<FolderItem>* items) override { return listed_->list(items); }

   private:
    std::unique_ptr<DiskDirectory> listed_;
  };

 public:
  std::unique_ptr<DiskDirectory> openDirectory(const char* path, DiskResult* why) override {
    std::unique_ptr<DiskDirectory> listed = MemoryDisk::openDirectory(path, why);
    if (!listed) return nullptr;
    return std::unique_ptr<DiskDirectory>(new Directory(std::move(listed)));
  }
};

// A file that can't be opened after the listing was removed only when
// nothing has its name any more.
TEST(SourceFolderTest, AFileThatCantBeOpenedIsSaidRemovedOnlyWhenItIs) {
  SwappingDisk disk;
  disk.putFile("mods/swapped.tex", "listed");
  disk.putFile("mods/removed.tex", "listed");
  std::unique_ptr<SourceFolder> folder =
      SourceFolder::open(disk, "mods", NameMatching::kListing, nullptr);
  ASSERT_TRUE(folder);
  disk.removeFile("mods/removed.tex");
  const std::vector<std::string> entries = {"removed.tex", "swapped.tex"};
  for (const std::string& name : entries) EXPECT_FALSE(folder->find(name).file.found());
  EXPECT_EQ(reasons(folder->unused(2, [&](uint32_t i) { return entries[i]; }).listed),
            "removed.tex: unreadable: it was removed after the folder was read\n"
            "swapped.tex: unreadable: something that is not a regular file has its name now\n");
}

// A long name the code page can't spell is reached by its short name: used
// when an entry forms it, else reported with the entry name nearest to it.
TEST(SourceFolderTest, UnspelledNamesAreReachedByTheirShortNames) {
  const std::vector<FolderItem> items = {windowsFile("hero?.tex", false, "", "HERO~RUI.TEX"),
                                         windowsFile("map?.dat", false, "", "MAP~1.DAT")};
  const std::vector<std::string> held = {"hero\xF0\x9F\x98\x80.tex", "map\xF0\x9F\x98\x80.dat"};
  Folder folder(items, NameMatching::kFileSystem, held);
  EXPECT_EQ(folder.find("HERO~RUI.TEX"), "bytes of hero?.tex");
  EXPECT_EQ(folder.find("map~2.dat"), "-");
  EXPECT_EQ(reasons(folder.unused()), "map?.dat: no entry: map~2.dat\n");
}

// Only the items a report prints are listed, in order, with their nearest
// entry names; the rest are counted by reason. The entries' names are not
// even asked for when none is listed.
TEST(SourceFolderTest, OnlyTheItemsPrintedAreListed) {
  const struct {
    size_t printed;
    const char* listed;
    uint64_t moreNoEntry, moreEmpty;
  } cases[] = {
      {0, "", 3, 1},
      {2, "0empty.txt: empty\nhreo.tex: no entry: hero.tex\n", 2, 0},
      {SIZE_MAX,
       "0empty.txt: empty\nhreo.tex: no entry: hero.tex\nmpa.dat: no entry: map.dat\nsogn.wav: "
       "no entry: song.wav\n",
       0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    Folder folder({file("sogn.wav"), file("hreo.tex"), file("mpa.dat"), file("0empty.txt")},
                  NameMatching::kListing);
    for (const char* name : {"hero.tex", "map.dat", "song.wav", "0empty.txt"}) folder.find(name);
    uint32_t asked = 0;
    const EntryName entryName = [&](uint32_t i) {
      ++asked;
      return folder.entries[i];
    };
    const UnusedItems unused = folder.folder->unused(4, entryName, c.printed);
    EXPECT_EQ(reasons(unused.listed), c.listed);
    EXPECT_EQ(unused.moreByReason[static_cast<size_t>(UnusedReason::kNoEntry)], c.moreNoEntry);
    EXPECT_EQ(unused.moreByReason[static_cast<size_t>(UnusedReason::kEmpty)], c.moreEmpty);
    EXPECT_EQ(unused.more(), c.moreNoEntry + c.moreEmpty);
    EXPECT_EQ(asked == 0, c.printed == 0);
  }
}

// A folder of many items is gone through in two halves at once: the items
// printed are still the first by name, wherever they were listed, and the
// rest are counted by reason from both halves.
TEST(SourceFolderTest, TheFirstItemsOfAManyItemFolderAreThoseOfBothHalves) {
  const size_t count = 2 * NearestNames::kSplitPassFrom;
  std::vector<FolderItem> items;
  // Names in the listing by turns from either half: u00000, u00002 ...
  // first, u00001, u00003 ... after them.
  for (size_t i = 0; i < count; ++i) {
    const size_t rank = i < count / 2 ? 2 * i : 2 * (i - count / 2) + 1;
    char name[16];
    std::snprintf(name, sizeof name, "u%05zu.bak", rank);
    items.push_back(file(name));
  }
  items[5] = file("0e1.txt");  // empty, and first by name
  items[count - 5] = file("0e2.txt");
  items[count / 2 + 1] = file("0e3.txt");
  const struct {
    size_t printed;
    const char* listed;
    uint64_t moreNoEntry, moreEmpty;
  } cases[] = {
      {2, "0e1.txt: empty\n0e2.txt: empty\n", count - 3, 1},
      {5,
       "0e1.txt: empty\n0e2.txt: empty\n0e3.txt: empty\nu00000.bak: no entry\nu00001.bak: no "
       "entry\n",
       count - 5, 0},
  };
  Folder folder(items, NameMatching::kListing);
  for (const char* name : {"0e1.txt", "0e2.txt", "0e3.txt"}) EXPECT_EQ(folder.find(name), "-");
  const EntryName entryName = [&folder](uint32_t i) { return folder.entries[i]; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    const UnusedItems unused = folder.folder->unused(3, entryName, c.printed);
    EXPECT_EQ(reasons(unused.listed), c.listed);
    EXPECT_EQ(unused.moreByReason[static_cast<size_t>(UnusedReason::kNoEntry)], c.moreNoEntry);
    EXPECT_EQ(unused.moreByReason[static_cast<size_t>(UnusedReason::kEmpty)], c.moreEmpty);
    EXPECT_EQ(unused.more(), c.moreNoEntry + c.moreEmpty);
  }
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
