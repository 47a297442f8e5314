#include "tests/support/disk_contract.h"

#include <filesystem>

namespace dunmarsh {
namespace fs = std::filesystem;

void ScratchDiskUnderTest::putFile(const std::string& path, const std::string& bytes) {
  writeWholeFile(path, bytes);
}

void ScratchDiskUnderTest::makeDirectory(const std::string& path) { fs::create_directory(path); }

void ScratchDiskUnderTest::putLink(const std::string& existing, const std::string& newName) {
  fs::create_hard_link(existing, newName);
}

std::optional<std::string> ScratchDiskUnderTest::file(const std::string& path) {
  std::error_code ignored;
  if (!fs::is_regular_file(path, ignored)) return std::nullopt;
  return readWholeFile(path);
}

bool ScratchDiskUnderTest::exists(const std::string& path) { return fileExists(path); }

bool ScratchDiskUnderTest::isDirectory(const std::string& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

std::string diskMakerName(const ::testing::TestParamInfo<DiskMaker>& info) {
  return info.param.name;
}

void PrintTo(const DiskMaker& maker, std::ostream* out) { *out << maker.name; }

std::string readUpTo(DiskFile& file, size_t count, uint64_t offset) {
  std::string bytes(count, '?');
  size_t got = 0;
  if (!file.readAt(&bytes[0], count, offset, &got)) return "(failed)";
  bytes.resize(got);
  return bytes;
}

}  // namespace dunmarsh
