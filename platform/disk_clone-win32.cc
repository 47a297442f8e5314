// The Windows file's length and its shared blocks: block cloning
// (FSCTL_DUPLICATE_EXTENTS_TO_FILE), only on volumes that report block
// reference counts (ReFS, Dev Drives).
#include "platform/disk-win32.h"
#include "platform/windows_api.h"
// After <windows.h>, whose types it uses.
#include <winioctl.h>

namespace dunmarsh {
namespace {

// What mingw's headers lack, as the Windows SDK defines it. The structure
// has the same layout in a 32-bit process, whose handle is padded to the
// 8-byte alignment of the offsets, as the 64-bit one.
#ifndef FILE_SUPPORTS_BLOCK_REFCOUNTING
#define FILE_SUPPORTS_BLOCK_REFCOUNTING 0x08000000
#endif
#ifndef FSCTL_DUPLICATE_EXTENTS_TO_FILE
#define FSCTL_DUPLICATE_EXTENTS_TO_FILE \
  CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 209, METHOD_BUFFERED, FILE_WRITE_DATA)
#endif
#ifndef FSCTL_GET_INTEGRITY_INFORMATION
#define FSCTL_GET_INTEGRITY_INFORMATION \
  CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 159, METHOD_BUFFERED, FILE_ANY_ACCESS)
#endif

struct DuplicateExtentsData {
  HANDLE FileHandle;
  LARGE_INTEGER SourceFileOffset;
  LARGE_INTEGER TargetFileOffset;
  LARGE_INTEGER ByteCount;
};

struct IntegrityInformation {
  WORD ChecksumAlgorithm;
  WORD Reserved;
  DWORD Flags;
  DWORD ChecksumChunkSizeInBytes;
  DWORD ClusterSizeInBytes;
};

LARGE_INTEGER large(uint64_t value) {
  LARGE_INTEGER out;
  out.QuadPart = static_cast<LONGLONG>(value);
  return out;
}

}  // namespace

bool Win32File::setSize(uint64_t bytes) {
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile = large(bytes);
  return SetFileInformationByHandle(handle_.get(), FileEndOfFileInfo, &end, sizeof end) != 0;
}

// Clones align to the volume's cluster, which the integrity information
// of a file on it gives.
uint32_t Win32File::shareableBlockSize() {
  if (cloningTurnedOff()) return 0;
  DWORD flags = 0;
  if (!GetVolumeInformationByHandleW(handle_.get(), nullptr, 0, nullptr, nullptr, &flags, nullptr,
                                     0) ||
      (flags & FILE_SUPPORTS_BLOCK_REFCOUNTING) == 0) {
    return 0;
  }
  IntegrityInformation info = {};
  DWORD got = 0;
  if (!DeviceIoControl(handle_.get(), FSCTL_GET_INTEGRITY_INFORMATION, nullptr, 0, &info,
                       sizeof info, &got, nullptr)) {
    return 0;
  }
  const DWORD cluster = info.ClusterSizeInBytes;
  if (cluster < 512 || cluster > (1u << 20) || (cluster & (cluster - 1)) != 0) return 0;
  return cluster;
}

// The target range must lie inside the file: its end is set first.
bool Win32File::cloneFrom(DiskFile& source, uint64_t fromOffset, uint64_t toOffset,
                          uint64_t length) {
  auto* from = dynamic_cast<Win32File*>(&source);
  if (from == nullptr) return false;  // not a file of this disk
  uint64_t size = 0;
  if (!this->size(&size)) return false;
  if (size < toOffset + length && !setSize(toOffset + length)) return false;
  DuplicateExtentsData data = {};
  data.FileHandle = from->get();
  data.SourceFileOffset = large(fromOffset);
  data.TargetFileOffset = large(toOffset);
  data.ByteCount = large(length);
  DWORD got = 0;
  return DeviceIoControl(handle_.get(), FSCTL_DUPLICATE_EXTENTS_TO_FILE, &data, sizeof data,
                         nullptr, 0, &got, nullptr) != 0;
}

}  // namespace dunmarsh
