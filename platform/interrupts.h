// Interrupts: SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl+C, Ctrl+Break and
// closing the console window on Windows. An interrupt ends the process as it
// would have without this code (the signal's default action; on Windows the
// exit code of Ctrl+C, STATUS_CONTROL_C_EXIT), but first removes the file
// the run owns, so that no partial output stays; and while the run swaps the
// rebuilt archive in, the interrupt waits for the swap to end.
// interrupts-posix.cc / interrupts-win32.cc.
#pragma once

namespace dunmarsh {

// Installs the handlers (prepareProcess calls it). A signal the process was
// started with ignored (nohup, a background job) stays ignored.
void catchInterrupts();

// From now on an interrupt removes `path`, as long as that name still names
// the file it named here (another run may have taken the name after this
// one removed its file). One name at a time: a later call replaces it, and
// a call with nullptr forgets it. `path` must stay valid until then (or
// until releaseInterrupts). Never called while interrupts are held.
void interruptRemoves(const char* path);

// Until releaseInterrupts, an interrupt is held: nothing is removed and the
// process goes on.
void holdInterrupts();

// Forgets the name given to interruptRemoves, then lets a held interrupt end
// the process (here, before the call returns).
void releaseInterrupts();

// For tests: an interrupt delivered to this process the way the system
// delivers one (a SIGINT; on Windows, Ctrl+C to the handler on a thread of
// its own). Returns once it was sent.
void interruptSelf();

}  // namespace dunmarsh
