// What every Disk promises, as one suite of cases that each disk runs: the
// real disk in a scratch directory (platform/disk-*_test.cc, natively and
// under Wine) and the in-memory disk (tests/support/memory_disk_test.cc).
// The fault-point tests rest on the in-memory disk behaving as the real
// ones do, and these shared cases are where that is shown. What only one
// disk does (Linux's locks, links and permission bits; Windows' sharing
// modes, devices and attributes; the in-memory disk's faults and log) stays
// in that disk's own tests.
//
// A test program runs the suite on its disk with
//   INSTANTIATE_TEST_SUITE_P(RealDisk, DiskContractTest,
//                            ::testing::Values(DiskMaker{"Linux", makeIt}),
//                            diskMakerName);
// and links dunmarsh_disk_contract, whose cases register themselves.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "platform/disk.h"
#include "tests/support/scratch_dir.h"

namespace dunmarsh {

// A disk under test, with a way round it to set up files and to look at
// them, as another program would. Paths are relative, with '/' between
// names (every disk takes it).
class DiskUnderTest {
 public:
  virtual ~DiskUnderTest() = default;

  virtual Disk& disk() = 0;

  // Writes the file whole: a new one, or an existing one overwritten in
  // place (a handle open on it sees the new bytes). Its parent exists.
  virtual void putFile(const std::string& path, const std::string& bytes) = 0;
  virtual void makeDirectory(const std::string& path) = 0;
  // Gives an existing file a second name, a hard link.
  virtual void putLink(const std::string& existing, const std::string& newName) = 0;
  // Makes `name` a symbolic link to `target` (relative to the link's
  // folder); false where the disk has no symbolic links or may not make one.
  virtual bool putSymbolicLink(const std::string& target, const std::string& name) = 0;

  // Takes `steps`, then ends them as an interrupt ends the run, and returns
  // with the files as that end left them. The real disks take the steps in
  // a process of their own that the interrupt ends; the in-memory disk does
  // to its files what that end does.
  virtual void interruptAfter(const std::function<void()>& steps) = 0;

  // The file's bytes, read as another program reads them while the disk
  // holds the file; nothing when no file has the name.
  virtual std::optional<std::string> file(const std::string& path) = 0;
  // Whether anything, file or directory, has the name.
  virtual bool exists(const std::string& path) = 0;
  virtual bool isDirectory(const std::string& path) = 0;
};

// The real disk in a fresh scratch directory, the current one while it
// lasts; files are set up and looked at through the standard library.
class ScratchDiskUnderTest : public DiskUnderTest {
 public:
  explicit ScratchDiskUnderTest(Disk& disk) : disk_(disk) {}

  Disk& disk() override { return disk_; }
  void putFile(const std::string& path, const std::string& bytes) override;
  void makeDirectory(const std::string& path) override;
  void putLink(const std::string& existing, const std::string& newName) override;
  bool putSymbolicLink(const std::string& target, const std::string& name) override;
  void interruptAfter(const std::function<void()>& steps) override;
  std::optional<std::string> file(const std::string& path) override;
  bool exists(const std::string& path) override;
  bool isDirectory(const std::string& path) override;

 private:
  ScratchDir dir_;
  Disk& disk_;
};

// One disk to run the suite on: a name for the test names, and a fresh
// disk for each case.
struct DiskMaker {
  const char* name;
  std::function<std::unique_ptr<DiskUnderTest>()> make;
};

// Names an instantiation's cases after the disk: RealDisk/...Case/Linux.
std::string diskMakerName(const ::testing::TestParamInfo<DiskMaker>& info);
// A failing case names its disk too.
void PrintTo(const DiskMaker& maker, std::ostream* out);

class DiskContractTest : public ::testing::TestWithParam<DiskMaker> {
 protected:
  DiskContractTest() : under_(GetParam().make()) {}

  Disk& disk() { return under_->disk(); }
  DiskUnderTest& files() { return *under_; }

 private:
  std::unique_ptr<DiskUnderTest> under_;
};

// Up to `count` bytes of the file at `offset`, or "(failed)".
std::string readUpTo(DiskFile& file, size_t count, uint64_t offset = 0);

// The names `folder` lists through listEach, in the listing's order,
// checking that it told of each item once, in that order.
std::vector<std::string> namesListedEach(DiskDirectory& folder);

}  // namespace dunmarsh
