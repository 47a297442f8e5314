// piece_limit: the memory a rebuild of ARCHIVE with DIR needs, as the tool
// holds it: the entry table block plus the largest single piece that moves
// through one buffer (an entry's stored bytes, a replacement file, or the
// bytes between two entries).
//
//   piece_limit ARCHIVE DIR
//
// Prints four numbers on one line: entry count, table block bytes, largest
// piece bytes, and their sum.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "fileio/loader.h"
#include "fileio/pack_file.h"
#include "pack/gap.h"
#include "pack/records.h"
#include "pack/replacement_path.h"

namespace dunmarsh {
namespace {

int run(const char* archivePath, const char* sourceDir) {
  PackFile archive(realDisk());
  PackHeader header;
  if (!archive.openForUpdate(archivePath) ||
      archive.readHead(header.bytes, kHeaderLength) != IoResult::kDone) {
    std::fprintf(stderr, "piece_limit: can't read %s\n", archivePath);
    return 1;
  }
  const uint32_t count = header.entryCount();
  const uint64_t length = tableLength(count);
  std::vector<uint8_t> table(length);
  uint8_t* block = table.data();
  if (archive.readAt(&block, int64_t{kDataBase} + header.dataSize(),
                     static_cast<uint32_t>(length)) != IoResult::kDone) {
    std::fprintf(stderr, "piece_limit: can't read the entry table of %s\n", archivePath);
    return 1;
  }

  uint64_t largest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    PackEntry entry(block + uint64_t{i} * kEntryLength);
    const uint32_t next = i + 1 < count ? PackEntry(block + uint64_t{i + 1} * kEntryLength).offset()
                                        : header.dataSize();
    const int32_t gap = gapLength(entry.offset(), entry.storedSize(), next);
    uint64_t data = entry.storedSize();
    const std::string path = replacementPath(sourceDir, entry);
    uint32_t replaced = 0;
    if (!path.empty() && queryFileSize(path.c_str(), &replaced, realDisk()) == IoResult::kDone &&
        replaced > 0)
      data = replaced;
    if (data > largest) largest = data;
    if (gap > 0 && static_cast<uint64_t>(gap) > largest) largest = static_cast<uint64_t>(gap);
  }
  std::printf("%u %llu %llu %llu\n", count, static_cast<unsigned long long>(length),
              static_cast<unsigned long long>(largest),
              static_cast<unsigned long long>(length + largest));
  return 0;
}

}  // namespace
}  // namespace dunmarsh

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: piece_limit ARCHIVE DIR\n");
    return 9;
  }
  return dunmarsh::run(argv[1], argv[2]);
}
