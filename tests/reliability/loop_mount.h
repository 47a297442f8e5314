// A file system of a given type made in a sparse image file in a test's
// folder and mounted there through a loop device, for runs that need XFS
// or btrfs. Needs root, loop devices and the type's mkfs; where any is
// missing, mounted() is false and why() says what. Unmounted, and its
// image removed, when the object goes. Linux only.
#pragma once

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dunmarsh {

class LoopMount {
 public:
  // `type` is "xfs" or "btrfs"; the image is `megabytes` long and sparse.
  LoopMount(const std::filesystem::path& folder, const std::string& type, int megabytes)
      : image_(folder / (type + ".img")), path_(folder / type) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) {
      why_ = "mounting a " + type + " image needs root";
      return;
    }
    std::error_code error;
    fs::create_directories(path_, error);
    { std::ofstream(image_.string(), std::ios::binary); }
    fs::resize_file(image_, uint64_t(megabytes) << 20, error);
    const std::string log = (folder / (type + ".log")).string();
    const std::string mkfs = type == "xfs" ? "mkfs.xfs -q -f -m reflink=1 " : "mkfs.btrfs -q -f ";
    if (std::system((mkfs + image_.string() + " >" + log + " 2>&1").c_str()) != 0) {
      why_ = "mkfs." + type + " failed or is not installed: " + firstLine(log);
      return;
    }
    if (std::system(
            ("mount -o loop " + image_.string() + " " + path_.string() + " >" + log + " 2>&1")
                .c_str()) != 0) {
      why_ = "loop devices are refused here: " + firstLine(log);
      return;
    }
    mounted_ = true;
  }
  ~LoopMount() {
    if (mounted_ && ::umount(path_.c_str()) != 0) ::umount2(path_.c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove(image_, ignored);
  }
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  static std::string firstLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
  }

  std::filesystem::path image_;
  std::filesystem::path path_;
  bool mounted_ = false;
  std::string why_;
};

// Bytes of the file at `path` in extents it shares with another file
// (FIEMAP_EXTENT_SHARED); -1 when the system can't tell.
inline int64_t sharedBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  constexpr unsigned kExtents = 512;
  std::vector<char> buffer(sizeof(struct fiemap) + kExtents * sizeof(struct fiemap_extent));
  int64_t shared = 0;
  uint64_t start = 0;
  for (bool last = false; !last;) {
    auto* map = reinterpret_cast<struct fiemap*>(buffer.data());
    *map = {};
    map->fm_start = start;
    map->fm_length = ~uint64_t{0} - start;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kExtents;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
      ::close(fd);
      return -1;
    }
    if (map->fm_mapped_extents == 0) break;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      const struct fiemap_extent& extent = map->fm_extents[i];
      if (extent.fe_flags & FIEMAP_EXTENT_SHARED) shared += int64_t(extent.fe_length);
      last = (extent.fe_flags & FIEMAP_EXTENT_LAST) != 0;
      start = extent.fe_logical + extent.fe_length;
    }
  }
  ::close(fd);
  return shared;
}

}  // namespace dunmarsh
