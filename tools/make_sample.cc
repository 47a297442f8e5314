// make_sample: the tiny archive and mods folder that come with a release,
// for trying the walk-through before touching a game's data.
//
//   make_sample DIR      writes DIR/game.pak and DIR/mods/hello.txt
//
// The archive holds a few short text entries a player can open and edit,
// and one packed entry, which dunpak lists as packed and does not extract.
// mods/ holds one changed file, so that a rebuild has something to put in.
// The bytes never vary.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/archive_writer.h"

namespace dunmarsh {
namespace {

std::string sampleArchive() {
  EntryPlan packed;
  packed.name = "music";
  packed.extension = "dat";
  packed.bytes = "\x01\x07packed bytes of the sample";
  packed.unpackedSize = 4096;
  packed.packedFlag = 1;
  return ArchiveBuilder()
      .entry("hello", "txt", "Hello from the sample archive.\n")
      .entry("credits", "txt", "Made by the Dunmarsh authors to show the walk-through.\n")
      .entry("settings", "ini", "[game]\nlanguage=en\nvolume=8\n")
      .entry(packed)
      .build();
}

bool writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::remove(path.string().c_str());
  return ok;
}

int run(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir / "mods", error);
  if (error) {
    std::fprintf(stderr, "make_sample: can't make %s\n", (dir / "mods").string().c_str());
    return 1;
  }
  if (!writeFile(dir / "game.pak", sampleArchive()) ||
      !writeFile(dir / "mods" / "hello.txt",
                 "Hello from the mods folder: this entry was replaced.\n")) {
    std::fprintf(stderr, "make_sample: can't write in %s\n", dir.string().c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace dunmarsh

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample DIR\n");
    return 2;
  }
  return dunmarsh::run(argv[1]);
}
