#!/usr/bin/env python3
"""Writes the release's README.txt from the players' text of the Markdown docs.

usage: readme_text.py VERSION FILE.md... > README.txt

From each file it takes the lines between each "<!-- player text: start -->"
and the "<!-- player text: end -->" after it, and turns them into plain text for a console or
Notepad: headings underlined, code blocks indented, tables as indented
lists, and backticks and other inline marks dropped. A link becomes its
text; a link to a section names the section too, since a fragment leads
nowhere in plain text: "see [which file replaces which entry](#which-...)"
becomes "see 'Which file replaces which entry' below". So README.md stays
the one source of what a player reads.
"""
import bisect
import os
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


LINK = re.compile(r"\[([^\]]+)\]\(([^)\s]*)\)")  # a link's text may span lines
HEADING = re.compile(r"(#+) (.*)")


def slug(heading):
    """The fragment a Markdown renderer gives a heading."""
    text = re.sub(r"[^\w\- ]", "", heading.replace("`", "").strip().lower())
    return text.replace(" ", "-")


def headings_of(path, player_text_only):
    lines = player_lines(path) if player_text_only else open(path, encoding="utf-8").read().splitlines()
    return [heading.group(2) for heading in map(HEADING.match, lines) if heading]


class Sections:
    """Where a link leads: a section of README.txt (one of the files it is
    made from) before or after the link, or a section of another file."""

    def __init__(self, sources):
        self.own = {}  # (real path, fragment) -> (heading, its number in README.txt)
        for path in sources:
            for heading in headings_of(path, True):
                self.own[(os.path.realpath(path), slug(heading))] = (heading, len(self.own))
        self.starts = []  # (offset in README.txt, real path of the file it came from)
        self.heading_offsets = []  # of each heading of README.txt, in order

    def link(self, match):
        text, target = match.group(1), match.group(2)
        at = bisect.bisect_right([start for start, _ in self.starts], match.start()) - 1
        source = self.starts[at][1]
        file, _, fragment = target.partition("#")
        path = os.path.realpath(os.path.join(os.path.dirname(source), file)) if file else source
        if not fragment or "://" in target:
            return text
        if (path, fragment) in self.own:
            heading, number = self.own[(path, fragment)]
            before = bisect.bisect_right(self.heading_offsets, match.start())
            where = f"'{inline(heading)}' " + ("above" if number < before else "below")
            same = " ".join(text.split()).lower() == heading.lower()
            return where if same else f"{text} ({where})"
        if os.path.isfile(path):
            for heading in headings_of(path, False):
                if slug(heading) == fragment:
                    name = f"'{inline(heading)}'"
                    return f"{text}, {name}" if file in text else f"{text} ({file}, {name})"
        return text


def inline(text):
    text = re.sub(r"\*\*([^*]+)\*\*", r"\1", text)
    return text.replace("`", "")


def cells(row):
    return [inline(LINK.sub(r"\1", cell.strip())) for cell in row.strip().strip("|").split("|")]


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


def convert(lines, headings):
    """The plain text of `lines`; `headings` takes the number of each line
    of it that is a heading."""
    out, i = [], 0
    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        if re.fullmatch(r"<!--.*-->", stripped):
            i += 1
            continue
        heading = HEADING.match(line)
        if heading:
            headings.append(len(out))
            text = inline(LINK.sub(r"\1", heading.group(2)))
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
    sections = Sections(sources)
    offset = len("\n".join(out)) + 1
    for path in sources:
        sections.starts.append((offset, os.path.realpath(path)))
        headings = []
        lines = convert(player_lines(path), headings) + [""]
        line_offsets = [offset]
        for line in lines:
            line_offsets.append(line_offsets[-1] + len(line) + 1)
        sections.heading_offsets += [line_offsets[n] for n in headings]
        out += lines
        offset = line_offsets[-1]
    # Links last, on the whole text: a link's text may span lines.
    text = LINK.sub(sections.link, "\n".join(out))
    sys.stdout.write(re.sub(r"\n{3,}", "\n\n", text).strip("\n") + "\n")


if __name__ == "__main__":
    main()
