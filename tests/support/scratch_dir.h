// A fresh directory for one test, made the current directory for the
// test's length and removed afterwards.
#pragma once

#include <filesystem>
#include <string>

namespace dunmarsh {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Whole-file helpers for tests.
std::string readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

// Whether the file system of the current folder keeps unnamed files, which
// dunpak writes and then links under the entry's name: no part file then.
bool keepsUnnamedFiles();

}  // namespace dunmarsh
