/*
 * Gives a test its own working directory for the life of one object, with small helpers for
 * reading, writing and probing files. The constructor remembers the current directory before
 * moving into the new one, and the destructor goes back before deleting it.
 */
#include "tests/support/scratch_dir.h"

#include <fcntl.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

namespace dunmarsh {
namespace fs = std::filesystem;

ScratchDir::ScratchDir() : previous_(fs::current_path()) {
  static std::atomic<int> serial{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  std::ostringstream name;
  // The serial separates directories made within one clock tick of this process.
  name << "dunmarsh-test-" << stamp << "-" << serial++;
  path_ = fs::temp_directory_path() / name.str();
  fs::create_directories(path_);
  fs::current_path(path_);
}

ScratchDir::~ScratchDir() {
  // Errors are dropped, since a destructor must not throw.
  std::error_code ignored;
  fs::current_path(previous_, ignored);
  fs::remove_all(path_, ignored);
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool fileExists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

bool keepsUnnamedFiles() {
#ifdef O_TMPFILE
  // Tries it on the current directory, because support depends on the file system there.
  const int fd = ::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
#else
  return false;
#endif
}

}  // namespace dunmarsh
