// What every Disk shares: look-ups in a directory through whole paths, for
// systems (and test disks) that have no look-up relative to an open
// directory, and no unnamed files where the system has none.
#include "platform/disk.h"

#include <vector>

namespace dunmarsh {
namespace {

class PathDirectory : public DiskDirectory {
 public:
  PathDirectory(Disk& disk, const char* path) : disk_(disk), prefix_(path) {
    prefix_ += kPathSeparator;
  }

  std::unique_ptr<DiskFile> openForRead(const std::string& name) override {
    // One string for all look-ups: only the name part is rewritten.
    path_.assign(prefix_).append(name);
    return disk_.openForRead(path_.c_str());
  }

 private:
  Disk& disk_;
  std::string prefix_;
  std::string path_;
};

}  // namespace

bool copyAll(DiskFile& from, DiskFile& to) {
  std::vector<char> block(1 << 20);
  uint64_t offset = 0;
  for (;;) {
    size_t got = 0;
    if (!from.readAt(block.data(), block.size(), offset, &got)) return false;
    if (got == 0) return to.sync();
    if (!to.writeAt(block.data(), got, offset)) return false;
    offset += got;
  }
}

std::unique_ptr<DiskDirectory> Disk::openDirectory(const char* path) {
  return std::unique_ptr<DiskDirectory>(new PathDirectory(*this, path));
}

// A disk without unnamed files: every file is written under a name.
std::unique_ptr<DiskFile> Disk::createUnnamed(const char*) { return nullptr; }

bool Disk::nameUnnamed(DiskFile&, const char*) { return false; }

}  // namespace dunmarsh
