#include <cstdio>

#include "platform/interrupts.h"
#include "platform/process_setup.h"
#include "platform/windows_api.h"

namespace dunmarsh {

// Windows files are opened as handles, never as C runtime descriptors, so a
// standard stream that is missing cannot lend its number to a file the run
// opens; writes to it fail and are not looked at. Broken pipes end no
// process here: a write to one just fails.
bool prepareProcess() {
  catchInterrupts();
  return true;
}

bool standardStreamIdentity(StandardStream stream, FileId* id) {
  HANDLE handle =
      GetStdHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  if (GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return false;
  // As the Disk gives it (disk-win32.cc), so that the two compare.
  id->volume = info.dwVolumeSerialNumber;
  id->index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

void writeStandardError(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace dunmarsh
