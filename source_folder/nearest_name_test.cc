#include "source_folder/nearest_name.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace dunmarsh {
namespace {

// The entries' names, counting how often each is asked for.
struct Table {
  std::vector<std::string> names;
  std::atomic<uint64_t> asked{0};  // a long pass asks from two threads

  NearestNames nearest() {
    return NearestNames(static_cast<uint32_t>(names.size()), [this](uint32_t i) {
      ++asked;
      return names[i];
    });
  }
};

// The same answers one name at a time, through an index of the entries'
// names, and for all of them at once, in one pass over the names.
TEST(NearestNamesTest, FindsTheNearestEntryNameOrNone) {
  Table table{{"hero.tex", "", "Map.dat", "map.dat", "song.wav", "songs.wav", "intro.txt"}};
  const struct {
    const char* name;
    const char* nearest;
  } cases[] = {
      {"HERO.TEX", "hero.tex"},   // case only
      {"map.dat", "Map.dat"},     // case only, and the first entry of two
      {"hero.te", "hero.tex"},    // one character less
      {"heero.tex", "hero.tex"},  // one more
      {"hera.tox", "hero.tex"},   // two changed
      {"sogn.wav", "song.wav"},   // two changed, before a second as near
      {"song.wa", "song.wav"},    // one away beats two away
      {"intro.doc", ""},          // three away
      {"", ""},                   // the name never looked up
      {"x", ""},
  };
  NearestNames oneByOne = table.nearest();
  std::vector<std::string> names;
  for (const auto& c : cases) {
    EXPECT_EQ(oneByOne.nearestTo(c.name), c.nearest) << c.name;
    names.push_back(c.name);
  }
  table.asked = 0;
  const std::vector<std::string> atOnce = table.nearest().nearestToEach(names);
  ASSERT_EQ(atOnce.size(), names.size());
  uint64_t found = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(atOnce[i], cases[i].nearest) << names[i];
    if (!atOnce[i].empty()) ++found;
  }
  EXPECT_EQ(table.asked, table.names.size() + found) << "one pass, then the answers' own names";
}

// However many names are asked about, the table is gone through once: a
// folder of many unused files costs one look-up each, not a pass each.
TEST(NearestNamesTest, TheTableIsReadOnceForAllLookUps) {
  Table table;
  for (int i = 0; i < 5000; ++i) table.names.push_back("entry" + std::to_string(i) + ".tex");
  NearestNames nearest = table.nearest();
  for (int i = 0; i < 2000; ++i) nearest.nearestTo("other" + std::to_string(i) + ".dat");
  EXPECT_EQ(table.asked, table.names.size());
  EXPECT_EQ(nearest.nearestTo("ENTRY17.TEX"), "entry17.tex");
  EXPECT_EQ(table.asked, table.names.size() + 1) << "the answer's own name";
}

// A pass over many entries is made in two halves at once; each name gets
// what a pass in order gives: the earlier entry where both halves hold one
// as near, the later half's where it holds a nearer one.
TEST(NearestNamesTest, APassInHalvesAnswersAsOneInOrder) {
  Table table;
  const uint32_t count = 2 * NearestNames::kSplitPassFrom;
  for (uint32_t i = 0; i < count; ++i) table.names.push_back("e" + std::to_string(i) + ".tex");
  table.names[100] = "tia.tex";
  table.names[count - 100] = "tib.tex";
  table.names[200] = "far.tex";
  table.names[count - 200] = "fbr.tex";
  const struct {
    const char* name;
    const char* nearest;
  } cases[] = {
      {"tic.tex", "tia.tex"},        // one away from one in each half
      {"fbr.tey", "fbr.tex"},        // two away in the first, one in the later
      {"e30000.tez", "e30000.tex"},  // in the later half only
      {"E7.TEX", "e7.tex"},          // case only
      {"zzzzzz.doc", ""},
  };
  std::vector<std::string> names;
  for (const auto& c : cases) names.push_back(c.name);
  const std::vector<std::string> atOnce = table.nearest().nearestToEach(names);
  ASSERT_EQ(atOnce.size(), names.size());
  NearestNames oneByOne = table.nearest();
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(atOnce[i], cases[i].nearest) << names[i];
    EXPECT_EQ(oneByOne.nearestTo(names[i]), cases[i].nearest) << names[i];
  }
}

// Past the budget of comparisons only names differing in case are found.
TEST(NearestNamesTest, PastTheBudgetOnlyCaseIsMatched) {
  Table table;
  const size_t count = 100000;
  // All of one length, so that every look-up compares with all of them.
  for (size_t i = 0; i < count; ++i) table.names.push_back(std::to_string(count + i) + ".tex");
  NearestNames nearest = table.nearest();
  const size_t searches = NearestNames::kSearchBudget / count;
  for (size_t i = 0; i < searches; ++i) nearest.nearestTo(std::to_string(2 * count + i) + ".dat");
  EXPECT_EQ(nearest.nearestTo("100012.TEX"), "100012.tex");
  EXPECT_EQ(nearest.nearestTo("100012.tez"), "");
}

}  // namespace
}  // namespace dunmarsh
