// Interrupts: SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl+C, Ctrl+Break and
// closing the console window on Windows. An interrupt ends the process as it
// would have without this code on POSIX (the signal's default action, which
// a shell reports as 128 plus the signal's number: 130 for Ctrl+C), and with
// status 130 on Windows, but first removes the file the run owns, so that no
// partial output stays, and says on standard error what the interrupt left
// (interruptSays); while the run swaps the rebuilt archive in, the interrupt
// waits for the swap to end.
// interrupts-posix.cc / interrupts-win32.cc.
#pragma once

namespace dunmarsh {

// Installs the handlers (prepareProcess calls it). A signal the process was
// started with ignored (nohup, a background job) stays ignored.
void catchInterrupts();

// From now on an interrupt removes `path`, as long as that name still names
// the file it named here (another run may have taken the name after this
// one removed its file). One name at a time: a later call replaces it, and
// a call with nullptr forgets it. `path` must stay valid until then. Called
// through the disk seam (Disk::removeOnInterrupt), by the temporary file
// that owns the name (fileio/temp_file.h), which registers it and forgets it.
void interruptRemoves(const char* path);

// The line an interrupt writes to standard error, without its line end
// ("Interrupted: nothing was changed."); nullptr, as at start, for none:
// only once standard error is known not to be one of the run's files. The
// text must stay valid as long as the process runs (a literal).
void interruptSays(const char* line);

// The exit status an interrupt ends the process with on Windows.
constexpr int kInterruptedStatus = 130;

// While an InterruptHold lives, an interrupt is held: nothing is removed
// and the process goes on; when the hold ends, a held interrupt ends the
// process (in the destructor, before it returns). The name given to
// interruptRemoves may be changed or forgotten meanwhile, and should be
// forgotten before the hold ends when its file is to stay. Holds do not
// nest.
class InterruptHold {
 public:
  InterruptHold();
  ~InterruptHold();
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;
};

// For tests: an interrupt delivered to this process the way the system
// delivers one (a SIGINT; on Windows, Ctrl+C to the handler on a thread of
// its own). Returns once it was sent.
void interruptSelf();

}  // namespace dunmarsh
