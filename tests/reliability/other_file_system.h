// A directory on another file system than the scratch directory, for runs
// whose archive must lie elsewhere than their current directory: a tmpfs
// mounted for the test when run as root, else a directory under /dev/shm.
// Removed (and unmounted) when the object goes. Linux only.
#pragma once

#include <errno.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace dunmarsh {

class OtherFileSystem {
 public:
  // `mountPoint` is used when a tmpfs can be mounted there; `size` as the
  // tmpfs option takes it ("256m").
  OtherFileSystem(const std::filesystem::path& mountPoint, const std::string& size) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    if (::geteuid() == 0) {
      fs::create_directories(mountPoint, ignored);
      const std::string options = "size=" + size + ",mode=0755";
      if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) == 0) {
        mounted_ = true;
        path_ = mountPoint;
        return;
      }
    }
    path_ = fs::path("/dev/shm") /
            ("dunmarsh-" + std::to_string(::getpid()) + "-" + mountPoint.filename().string());
    fs::create_directories(path_, ignored);
  }
  ~OtherFileSystem() {
    std::error_code ignored;
    if (mounted_) {
      if (::umount(path_.c_str()) != 0) ::umount2(path_.c_str(), MNT_DETACH);
    } else {
      std::filesystem::remove_all(path_, ignored);
    }
  }
  OtherFileSystem(const OtherFileSystem&) = delete;
  OtherFileSystem& operator=(const OtherFileSystem&) = delete;

  const std::filesystem::path& path() const { return path_; }
  bool mounted() const { return mounted_; }

  // Whether the directory really lies on another file system than `other`.
  bool apartFrom(const std::filesystem::path& other) const {
    struct stat here, there;
    return ::stat(path_.c_str(), &here) == 0 && ::stat(other.c_str(), &there) == 0 &&
           here.st_dev != there.st_dev;
  }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
};

}  // namespace dunmarsh
