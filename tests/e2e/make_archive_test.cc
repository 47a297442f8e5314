// make_archive, the generator of the sample and benchmark archives, run as
// built (the 32-bit Windows one too): the same arguments give the same
// bytes on every platform, and what it writes is an archive that dunpak
// finds sound and dunmarsh rebuilds with the replacement files written
// beside it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/tool_fixture.h"

namespace dunmarsh {
namespace {

using Args = std::vector<std::string>;

// 40 entries of up to 6000 bytes, some packed, some followed by a gap, and
// replacement files for 6 of them.
const Args kGenerate = {"game.pak", "--entries", "40",        "--max-size", "6000",
                        "--seed",   "11",        "--replace", "mods",       "6"};

// A 64-bit FNV-1a of every path and file: one number for all that was
// written, the same wherever it was written.
uint64_t fingerprint(const Tree& tree) {
  uint64_t hash = 14695981039346656037ull;
  auto add = [&hash](const std::string& bytes) {
    for (unsigned char byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    hash = (hash ^ 0x100) * 1099511628211ull;  // ends each part, so "ab","c" is not "a","bc"
  };
  for (const auto& [path, bytes] : tree) {
    add(path);
    add(bytes);
  }
  return hash;
}

class MakeArchiveTest : public ToolTest {};

TEST_F(MakeArchiveTest, SameBytesOnEveryPlatform) {
  const ProcessResult made = runMakeArchive(kGenerate);
  ASSERT_TRUE(made.started);
  EXPECT_EQ(made.status, 0) << made.errors;
  EXPECT_EQ(made.errors, "");
  EXPECT_EQ(made.output, console("game.pak: 40 entries, 121199 bytes\n"
                                 "mods: 6 replacement files, 13551 bytes\n"));
  EXPECT_EQ(fingerprint(snapshot()), 0xfb892ed400be4782ull);
}

TEST_F(MakeArchiveTest, WhatItWritesIsSoundAndRebuilds) {
  ASSERT_EQ(runMakeArchive(kGenerate).status, 0);
  const Tree written = snapshot();
  std::map<std::string, std::string> replacements;
  for (const auto& [path, bytes] : written)
    if (path.rfind("mods/", 0) == 0) replacements[path.substr(5)] = bytes;
  ASSERT_EQ(replacements.size(), 6u);
  const std::optional<ExpectedRebuild> expected =
      expectedRebuild(written.at("game.pak"), replacements);
  ASSERT_TRUE(expected);

  const ProcessResult tested = runDunpak({"test", "game.pak"});
  EXPECT_EQ(tested.status, 0) << tested.output << tested.errors;
  EXPECT_RUN(run({"game.pak", "mods", "-s"}), 0, runOutput(*expected, "mods", true));
  EXPECT_TRUE(get("game.pak") == expected->archive) << "the rebuilt archive differs";
}

}  // namespace
}  // namespace dunmarsh
