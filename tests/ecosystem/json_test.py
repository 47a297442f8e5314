#!/usr/bin/env python3
"""dunpak's --json forms held against the forms scripts already read: each
document is parsed (strict UTF-8, one JSON value) and must say exactly
what `list --csv`, `plan --csv` and the text of `list` and `test` say, on
archives written byte by byte with names of every kind.

usage: tests/ecosystem/json_test.py PROGRAM-DIR
"""
import csv
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

failures = 0


def check(what, ok, detail=""):
    global failures
    print(("ok: " if ok else "FAILED: ") + what + ("" if ok else " " + str(detail)[:600]))
    if not ok:
        failures += 1


def archive(entries, lead=b"", after=b""):
    """entries: (name, ext, stored bytes, unpacked size or None, flag)."""
    data, records = bytearray(lead), b""
    for name, ext, stored, unpacked, flag in entries:
        records += name.ljust(21, b"\0") + ext.ljust(3, b"\0")[:3] + struct.pack(
            "<IIIB", len(data), len(stored) if unpacked is None else unpacked, len(stored), flag) + bytes(11)
        data += stored
    return struct.pack("<IIII", 0x4B434150, 1, len(data), len(entries)) + data + records + b"\xee\xff" + after


# (name, ext, bytes, unpacked size, flag) and the text JSON must give the name.
NAMES = [
    ((b"hero", b"tex", b"PKPKPK", 64, 2), "hero.tex"),
    ((b"\xd5\x5c", b"txt", b"double-byte", None, 0), "\u8aa0.txt"),  # second byte 0x5C
    ((b'a"q', b"x", b"quote", None, 0), 'a"q.x'),
    ((b"t\x01z", b"dat", b"control", None, 0), "t\x01z.dat"),
    ((b"\x81\x30", b"bin", b"no character", None, 0), "\\x810.bin"),  # 0x81 0x30 is no pair
    ((b"map", b"dat", b"sizes", 9, 0), "map.dat"),
    ((b"MAP", b"dat", b"second", None, 0), "MAP.dat"),
]


def run(program_dir, *args):
    env = dict(os.environ, LC_ALL="C")
    env.pop("DUNMARSH_CODEPAGE", None)
    return subprocess.run([os.path.join(program_dir, "dunpak")] + list(args), capture_output=True, env=env)


def document(result, what):
    try:
        return json.loads(result.stdout.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as e:
        check(what + ": one JSON document in UTF-8", False, e)
        return None


def csv_rows(result):
    return list(csv.DictReader(io.StringIO(result.stdout.decode("utf-8"), newline="")))


def main():
    program_dir = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp()
    try:
        os.chdir(work)
        with open("game.pak", "wb") as f:
            f.write(archive([e for e, _ in NAMES], lead=b"LEAD"))

        listing = run(program_dir, "list", "game.pak", "--json")
        doc = document(listing, "list --json")
        rows = csv_rows(run(program_dir, "list", "game.pak", "--csv"))
        check("list --json: status 0, nothing on standard error", listing.returncode == 0 and not listing.stderr,
              listing.stderr)
        if doc:
            check("list --json names the archive", doc["archive"] == "game.pak", doc["archive"])
            entries = doc["entries"]
            same = len(entries) == len(rows) == len(NAMES)
            for entry, row, (_, text) in zip(entries, rows, NAMES):
                same = same and entry["name"] == text == row["name"]
                same = same and entry["name_hex"] == row["name_hex"]
                for key in ("index", "offset", "stored_size", "unpacked_size", "packed", "gap"):
                    same = same and entry[key] == int(row[key])
            check("list --json: every row of list --csv, names as text and as bytes", same, entries)
            text = run(program_dir, "list", "game.pak").stdout.decode("latin-1")
            totals = {line.split(":")[0]: int(line.split(":")[1]) for line in text.splitlines()
                      if ":" in line and line.split(":")[1].strip().isdigit()}
            want = {"entries": "entries", "data_size": "data size", "table_size": "table size",
                    "lead_bytes_dropped": "lead bytes (dropped)", "bytes_after_table": "bytes after table",
                    "overlapping_entries": "overlapping entries", "out_of_order_entries": "out-of-order entries"}
            check("list --json: the totals of the text listing",
                  {k: doc["totals"][k] for k in want} == {k: totals[v] for k, v in want.items()},
                  (doc["totals"], totals))

        test = run(program_dir, "test", "game.pak", "--json")
        doc = document(test, "test --json")
        plain = run(program_dir, "test", "game.pak")
        if doc:
            verdict = plain.stdout.decode("latin-1")
            check("test --json: sound, with the count of the verdict",
                  test.returncode == 0 and doc["sound"] is True and
                  "(%d entries)" % doc["entries"] in verdict, (doc, verdict))
            notes = [line for line in plain.stderr.decode("latin-1").splitlines()]
            entryNotes = sorted(int(line.split(",")[0].split()[-1]) for line in notes
                                if line.startswith("Note: entry "))
            check("test --json: one note for each note line on standard error, on the same entries",
                  sorted(n["index"] for n in doc["notes"]) == entryNotes, (doc["notes"], notes))
            kinds = {(n["index"], n["note"]) for n in doc["notes"]}
            check("test --json: the kinds of the notes",
                  kinds == {(0, "packed"), (2, "windows_cannot_hold"), (3, "windows_cannot_hold"),
                            (5, "sizes_differ")}, kinds)
            lead = [line for line in notes if "before the first entry" in line]
            check("test --json: the lead bytes of the note",
                  doc["lead_bytes_dropped"] == 4 and lead and lead[0].startswith("Note: 4 bytes"), lead)
            check("test --json: the same notes on standard error as without it", test.stderr == plain.stderr,
                  test.stderr)

        with open("appended.pak", "wb") as f:
            f.write(archive([(b"a", b"txt", b"A", None, 0)], after=b"tail"))
        refused = run(program_dir, "test", "appended.pak", "--json")
        doc = document(refused, "test --json of a refused archive")
        check("test --json of an archive a rebuild refuses: status 2, its document and the reason",
              refused.returncode == 2 and doc == {"archive": "appended.pak", "archive_hex": b"appended.pak".hex(), "sound": False, "status": 2}
              and refused.stderr == run(program_dir, "test", "appended.pak").stderr, (doc, refused.stderr))

        os.mkdir("mods")
        for name, data in ((b"HERO.tex", b"new hero"), (b"\xd5\x5c.txt", b"new double"), (b"zzz.bin", b"z"),
                           (b"empty.txt", b"")):
            with open(os.path.join(b"mods", name), "wb") as f:
                f.write(data)
        plan = run(program_dir, "plan", "game.pak", "mods", "--json")
        doc = document(plan, "plan --json")
        rows = csv_rows(run(program_dir, "plan", "game.pak", "mods", "--csv"))
        if doc:
            replace = [r for r in rows if r["what"] == "replace"]
            unused = [r for r in rows if r["what"] == "unused"]
            whole = [r for r in rows if r["what"] == "archive"][0]
            same = len(doc["replace"]) == len(replace) == 2 and len(doc["unused"]) == len(unused) == 2
            for item, row in zip(doc["replace"], replace):
                same = same and item["index"] == int(row["index"]) and item["name_hex"] == row["name_hex"]
                same = same and item["file_hex"] == row["file_hex"] and item["why"] == row["why"]
                same = same and item["old_size"] == int(row["old_size"]) and item["new_size"] == int(row["new_size"])
            for item, row in zip(doc["unused"], unused):
                same = same and item["file_hex"] == row["file_hex"] and item["why"] == row["why"]
            same = same and doc["old_size"] == int(whole["old_size"]) and doc["new_size"] == int(whole["new_size"])
            check("plan --json: every row of plan --csv", plan.returncode == 0 and same, (doc, rows))
            check("plan --json: the counts of the text's closing line",
                  ("Would replace %d of %d entries" % (doc["replaced"], doc["entries"])).encode()
                  in run(program_dir, "plan", "game.pak", "mods").stdout, doc)
    finally:
        os.chdir("/")
        shutil.rmtree(work)
    return 1 if failures else 0


sys.exit(main())
