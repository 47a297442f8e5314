// Error handling: every job on an archive that can fail ends in a
// PackResult, here (the archive check), in rebuild/ (a run, its plan, the
// swap, the archive writer) and in dunpak/ (writing an entry's file), so
// that a step's result can be handed up unchanged. Each result but kDone
// has had its message printed, or formed beside it where the caller prints
// it (ArchiveCheck::problem, a plan's Refusal, the writer's WriteStop). A
// lower layer's result (DiskResult, IoResult) stops at the step that met it
// and becomes a PackResult there. Memory that runs out is std::bad_alloc,
// which passes through this layer but for runRebuild, which cleans up after
// it and returns kNoMemory; each program's main catches the rest. app/ and
// dunpak/ give each result their own exit status.
#pragma once

namespace dunmarsh {

enum class PackResult {
  kDone,               // the job is done: the archive is sound, the file written,
                       // the rebuilt archive stands under the archive path
  kCannotOpen,         // the archive cannot be opened
  kArchiveBusy,        // another run holds the archive (its lock)
  kUnreadable,         // a read of the archive failed
  kDamaged,            // something lies outside the file or reaches 2 GiB, or the
                       // file is 2 GiB or larger (then called too large)
  kNoMemory,           // memory for the table, a piece, a file or the run ran out
  kNoTempFile,         // the temporary file cannot be created
  kWriteFailed,        // a file being written could not be created, written,
                       // flushed or named
  kExists,             // the name to write to is taken (without overwrite, or
                       // it could not be freed)
  kArchiveIsTemp,      // the archive path names the temporary file itself
  kNotReplaced,        // the rebuilt archive could not be put in the archive's place
  kReplacementUnread,  // a replacement file, found and measured, could not be read whole
  kNoSourceFolder,     // the folder of replacement files is missing, no folder, or unreadable
  kAttributesNotKept,  // the rebuilt archive could not take the archive's owner or
                       // permission bits
  kTooLarge,           // a replacement file, or the rebuilt archive, would reach 2 GiB
};

}  // namespace dunmarsh
