// The console runs a control handler on a thread of its own while the run
// goes on. The handler takes a lock that an InterruptHold keeps for the
// swap's length, so an interrupt during the swap waits for it to end. The lock is a
// flag that needs no setting up: the run calls this API in tests too, where
// catchInterrupts never ran. Closing the console window gives the handler a
// few seconds before the system ends the process anyway; a swap takes far
// less.
#include <atomic>
#include <string>

#include "platform/interrupts.h"
#include "platform/windows_api.h"

namespace dunmarsh {
namespace {

std::atomic_flag gLock = ATOMIC_FLAG_INIT;
// The name, and a handle of the file it named when the run took it. The
// handle keeps that file in being, so no other file can take its index
// while the run holds it.
std::atomic<const char*> gRemoves{nullptr};
std::atomic<const char*> gLine{nullptr};
HANDLE gOwned = INVALID_HANDLE_VALUE;
// Whether the run holds the lock: then it changes the name under the lock
// it already has. Only the run's own thread reads and writes it.
bool gHeld = false;

void lock() {
  while (gLock.test_and_set()) Sleep(1);
}

void unlock() { gLock.clear(); }

// No data access and every sharing: the handle stands in no one's way,
// and the file can still be renamed or deleted.
HANDLE openIdentity(const char* path) {
  return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

bool identityOf(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE handle = openIdentity(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(handle, info) != 0;
  CloseHandle(handle);
  return ok;
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

BOOL WINAPI onControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  lock();  // waits while a swap is held
  const char* path = gRemoves.load();
  BY_HANDLE_FILE_INFORMATION named, kept;
  // The run opens the file sharing deletion, so it goes once its last
  // handle closes, at the process's end.
  if (path != nullptr && identityOf(path, &named) && GetFileInformationByHandle(gOwned, &kept) &&
      sameFile(named, kept))
    DeleteFileA(path);
  if (const char* line = gLine.load()) {
    // Standard error is in text mode: the line ends as the others do.
    const std::string text = std::string(line) + "\r\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
  }
  ExitProcess(static_cast<UINT>(kInterruptedStatus));
  return TRUE;
}

DWORD WINAPI controlC(LPVOID) {
  onControl(CTRL_C_EVENT);
  return 0;
}

}  // namespace

void catchInterrupts() { SetConsoleCtrlHandler(onControl, TRUE); }

void interruptRemoves(const char* path) {
  HANDLE handle = path != nullptr ? openIdentity(path) : INVALID_HANDLE_VALUE;
  if (!gHeld) lock();
  if (gOwned != INVALID_HANDLE_VALUE) CloseHandle(gOwned);
  gOwned = handle;
  gRemoves.store(handle != INVALID_HANDLE_VALUE ? path : nullptr);
  if (!gHeld) unlock();
}

void interruptSays(const char* line) { gLine.store(line); }

InterruptHold::InterruptHold() {
  lock();
  gHeld = true;
}

InterruptHold::~InterruptHold() {
  gHeld = false;
  unlock();
}

void interruptSelf() {
  HANDLE thread = CreateThread(nullptr, 0, controlC, nullptr, 0, nullptr);
  if (thread != nullptr) CloseHandle(thread);
}

}  // namespace dunmarsh
