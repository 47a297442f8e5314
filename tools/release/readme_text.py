#!/usr/bin/env python3
"""Writes the release's README.txt from the players' text of the Markdown docs.

usage: readme_text.py VERSION FILE.md... > README.txt

From each file it takes the lines between each "<!-- player text: start -->"
and the "<!-- player text: end -->" after it, and turns them into plain text for a console or
Notepad: headings underlined, code blocks indented, tables as indented
lists, links as their text, and backticks and other inline marks dropped.
So README.md stays the one source of what a player reads.
"""
import re
import sys
import textwrap

START = "<!-- player text: start -->"
END = "<!-- player text: end -->"
WIDTH = 78
UNDERLINES = {1: "=", 2: "-", 3: "~"}


def player_lines(path):
    lines, taken, taking = open(path, encoding="utf-8").read().splitlines(), [], False
    for line in lines:
        if line.strip() in (START, END):
            taking = line.strip() == START
            if not taking:
                taken.append("")
            continue
        if taking:
            taken.append(line)
    if not taken:
        sys.exit(f"readme_text.py: {path} has no {START} ... {END}")
    return taken


LINK = re.compile(r"\[([^\]]+)\]\([^)\s]*\)")  # a link's text may span lines


def inline(text):
    text = LINK.sub(r"\1", text)
    text = re.sub(r"\*\*([^*]+)\*\*", r"\1", text)
    return text.replace("`", "")


def cells(row):
    return [inline(cell.strip()) for cell in row.strip().strip("|").split("|")]


def table(rows):
    """Each row as an entry: its first cell, then the others, wrapped."""
    header, body = cells(rows[0]), [cells(row) for row in rows[2:]]
    out = []
    if len(header) == 2:
        width = min(max(len(row[0]) for row in body), 12)
        for row in body:
            indent = " " * (width + 4)
            if len(row[0]) > width:  # a long label gets a line of its own
                out.append("  " + row[0])
                out += textwrap.wrap(row[1], WIDTH, initial_indent=indent, subsequent_indent=indent)
                continue
            out += textwrap.wrap(row[1], WIDTH, initial_indent="  " + row[0].ljust(width) + "  ",
                                 subsequent_indent=indent)
        return out
    for row in body:
        out += textwrap.wrap(row[0], WIDTH, initial_indent="  ", subsequent_indent="  ")
        for name, value in zip(header[1:], row[1:]):
            out += textwrap.wrap(f"{name}: {value}", WIDTH, initial_indent="      ",
                                 subsequent_indent="        ")
    return out


def convert(lines):
    out, i = [], 0
    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        if re.fullmatch(r"<!--.*-->", stripped):
            i += 1
            continue
        heading = re.match(r"(#+) (.*)", line)
        if heading:
            text = inline(heading.group(2))
            out += [text, UNDERLINES.get(len(heading.group(1)), "~") * len(text)]
        elif stripped.startswith("```"):
            indent = line[: len(line) - len(line.lstrip())]
            i += 1
            while not lines[i].strip().startswith("```"):
                out.append((indent + "    " + lines[i][len(indent) :]).rstrip())
                i += 1
        elif stripped.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].strip().startswith("|"):
                rows.append(lines[i])
                i += 1
            out += table(rows)
            continue
        else:
            out.append(inline(line))
        i += 1
    return out


def main():
    version, sources = sys.argv[1], sys.argv[2:]
    title = f"Dunmarsh {version}"
    out = [title, "=" * len(title), ""]
    for path in sources:
        out += convert(player_lines(path)) + [""]
    text = LINK.sub(r"\1", "\n".join(out))
    sys.stdout.write(re.sub(r"\n{3,}", "\n\n", text).strip("\n") + "\n")


if __name__ == "__main__":
    main()
