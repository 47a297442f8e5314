// Extraction: which entries of an archive get a file of their own, and
// writing one entry's stored bytes to its file without ever leaving a
// partial file under that name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_check.h"
#include "archive/pack_result.h"
#include "fileio/pack_file.h"
#include "platform/disk.h"
#include "source_folder/name_reading.h"

namespace dunmarsh {

// Why an entry gets no file of its own, checked in this order.
enum class NameProblem {
  kNone,
  kUnsafe,         // replacementPath refuses it: a rebuild never looks it up
  kWindowsCannot,  // a name Windows cannot hold (archive/windows_names.h)
  kDuplicate,      // an earlier entry has the same "name.ext"; one file would replace both
  kReadAsAnother,  // under this locale a file of its name stands for another name
                   // (source_folder/name_reading.h): no file can replace it
};

struct EntryNameCheck {
  NameProblem problem = NameProblem::kNone;
  std::string why;          // for kWindowsCannot and kReadAsAnother: the reason
  uint32_t firstIndex = 0;  // for kDuplicate: the entry that has the name first
};

// The name problems of every entry, in table order, file names read as
// `reading` reads them.
std::vector<EntryNameCheck> checkEntryNames(const ArchiveLayout& layout,
                                            const NameReading& reading);

// The suffix under which a packed entry's stored bytes are written on
// request: a rebuild never looks such a name up, since an entry's file
// always ends in a dot and at most three characters.
extern const char kPackedSuffix[];
// The suffix of the file an entry is written to before it takes its name.
extern const char kPartSuffix[];
// Writes the `length` stored bytes at data-area offset `offset` of
// `archive` to `path`: first to path + kPartSuffix, held by this run alone
// (fileio/temp_file.h; a part file left by an earlier run that was killed is
// emptied and reused), then renamed to `path` without replacing. With
// `overwrite`, an existing file at `path` (not a directory) is removed just
// before the rename. Whatever fails, nothing is left under `path` that was
// not there before, and the part file is removed, also when memory runs out
// (std::bad_alloc passes through) or an interrupt ends the process. On
// success, the written file's identity goes to *id. kNoMemory when there
// is no memory for the block the bytes are copied through. On
// kWriteFailed, *failure, when given, says why where the system or the
// disk did ("No space left on device"), and is left empty otherwise.
PackResult writeEntryFile(PackFile& archive, uint32_t offset, uint32_t length,
                          const std::string& path, bool overwrite, Disk& disk, FileId* id,
                          std::string* failure = nullptr);

// The same through a file with no name yet in the directory `dir`, which
// holds `path` (Disk::createUnnamed), given `path` once it is whole: no
// part file, no rename, and nothing left behind whatever ends the process. kExists when
// anything stands at `path` (without `overwrite`, or when it cannot be
// removed). No result when the disk keeps no unnamed files there or
// cannot name one: the caller then writes through writeEntryFile.
// *failure as for writeEntryFile.
std::optional<PackResult> writeEntryUnnamed(PackFile& archive, uint32_t offset, uint32_t length,
                                            const std::string& dir, const std::string& path,
                                            bool overwrite, Disk& disk, FileId* id,
                                            std::string* failure = nullptr);

}  // namespace dunmarsh
