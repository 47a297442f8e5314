#!/usr/bin/env python3
"""Zips one folder so that the same files give the same bytes every time.

usage: deterministic_zip.py PARENT FOLDER OUT.zip

The folder is taken whole, its subfolders included.

Entries are sorted, every time stamp is SOURCE_DATE_EPOCH (a zip file keeps
local time with no zone; the release is built with TZ=UTC), and the modes
are the files' own, which the release script sets.
"""
import os
import sys
import time
import zipfile


def main():
    parent, folder, out = sys.argv[1:4]
    stamp = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
    paths = [folder]
    for directory, names, files in os.walk(os.path.join(parent, folder)):
        names.sort()
        inside = os.path.relpath(directory, parent).replace(os.sep, "/")
        paths += [inside + "/" + name for name in names + files]
    paths = [paths[0]] + sorted(paths[1:])
    with zipfile.ZipFile(out, "w") as archive:
        for path in paths:
            full = os.path.join(parent, path)
            is_dir = os.path.isdir(full)
            info = zipfile.ZipInfo(path + ("/" if is_dir else ""), date_time=stamp)
            info.create_system = 3  # modes as Unix keeps them
            mode = os.stat(full).st_mode & 0o777
            info.external_attr = ((0o040000 if is_dir else 0o100000) | mode) << 16
            if is_dir:
                info.external_attr |= 0x10  # the MS-DOS directory bit
                archive.writestr(info, b"")
                continue
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(full, "rb") as source:
                archive.writestr(info, source.read(), compresslevel=9)


if __name__ == "__main__":
    main()
