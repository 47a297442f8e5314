// The console texts scripts rely on, all in one place.
//
// These are the texts dunmarsh has always printed. Players' batch files and
// modders' scripts match them (`findstr "Get File:"`, `grep 'bakup'`), so
// they are a contract: byte for byte, misspellings, odd spacing and the
// carriage returns included. DO NOT CORRECT THEM. "Useage", "Bakup"/"bakup",
// "entiesData", "to be write!", "Donnot", "Addtion", "peace", "immediacy"
// are the tool's own words. Standard output carries these texts and nothing
// else; every other message goes to standard error. LEGACY_TEXTS.md lists
// when each is printed, and the end-to-end tests compare them whole.
#pragma once

namespace dunmarsh {
namespace legacy {

// Every run, first, then end of line. The version follows the project's.
inline constexpr char kBanner[] =
    "\tPack Archive Tools \r\n \t  Dunmarsh 1.0 by the Dunmarsh authors 2026-12-15 \r\n\t  "
    "Thanks to all who tested it";

// Fewer than two arguments: after the banner, each line then end of line.
// -f, -o and -e are described but were never implemented. The last line is
// code page 936 text, written as these bytes whatever the console's.
inline constexpr const char* kUsage[] = {
    "Useage: Dunmarsh file dir [-b] [-n] [-c] [-s]",
    "\tfile  the Filename you want to be update",
    "\tdir   the file you want to be load in Dirname,Donnot include last \\",
    "\t-b    Bakup org file to .bak file",
    "\t-n    Not Compress loaded file data(default)",
    "\t-c    Use Compress loaded file data",
    "\t-f    Addtion data size, ever file in pack will be peace to X2 size",
    "\t-o    Overwrite data mode, Don't use tmp file to writes,same file name data will be "
    "overwrite immediacy",
    "\t-e    Extract Data mode,like the extract tools, in this mode,the dir will mean write to "
    "directory.",
    "\t-s    Running in Silent Mode Not(xx% display)",
    "\t\t\xd5\xe2\xd0\xa9\xb9\xa6\xc4\xdc\xb6\xbc\xca\xc7KUSO....\xb8\xf9\xb1\xbe\xc3\xbb\xd3\xd0"
    "\xbf\xc9\xc4\xdc\xb5\xc4\xca\xc2\xa3\xac\xd2\xd4\xc9\xcf\xa1\xad\xa1\xad",
};

// kArchivePrefix + ARCHIVE + kCannotOpen: the archive cannot be opened.
inline constexpr char kArchivePrefix[] = "File: ";
inline constexpr char kCannotOpen[] = " Can't be open!";
// pack.tmp cannot be created.
inline constexpr char kNoTempFile[] = "Can't open tmp file to be write!";
// Before the first entry.
inline constexpr char kLoading[] = "loading files,please wait....";
// kGetFile + DIR + separator + NAME.EXT: an entry is replaced.
inline constexpr char kGetFile[] = "Get File:";
// The percentage in plain decimal + kComplete, after each entry without -s.
inline constexpr char kComplete[] = "%,Complete.\r";
// After the entries, and before the header.
inline constexpr char kWriteTable[] = "Write entiesData....";
inline constexpr char kWriteHeader[] = "Write head..";
// kBackupMade + ARCHIVE + ".bak": with -b, the backup made.
inline constexpr char kBackupMade[] = "File be bakup to ";

}  // namespace legacy
}  // namespace dunmarsh
