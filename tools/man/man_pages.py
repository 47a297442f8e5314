#!/usr/bin/env python3
"""Writes the manual pages dunmarsh.1 and dunpak.1 from docs/reference.md
and the README (its opening and its walk-through), so that the pages say
what the reference says and cannot drift from it.

usage: man_pages.py VERSION DATE REFERENCE.md README.md OUT-DIR

Each page's sections are the reference's own: the program's section of
the reference gives SYNOPSIS (its command block), DESCRIPTION (its
paragraphs, after the README's opening for dunmarsh) and OPTIONS (its list); "Environment" gives ENVIRONMENT; the
program's table under "Exit statuses" EXIT STATUS; "What is left on disk"
FILES (dunmarsh: the section up to its first subsection; dunpak: the
subsection "What dunpak leaves"); the README's walk-through EXAMPLES.
A heading that is missing is an error: the pages are never made from half
a reference. The markdown read is the reference's own: headings, paragraphs,
lists (nested by two spaces), command blocks, tables, `code` and links.
"""
import re
import sys
import textwrap


class Block:
    def __init__(self, kind, **fields):
        self.kind = kind
        self.__dict__.update(fields)


def parse(lines):
    """Blocks of markdown lines: ('heading', level, text), ('para', text),
    ('code', lines), ('table', rows), ('list', items) where an item is a
    list of blocks."""
    blocks = []
    i = 0
    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        if not stripped or re.fullmatch(r"<!--.*-->", stripped):
            i += 1
        elif stripped.startswith("```"):
            end = i + 1
            while end < len(lines) and not lines[end].strip().startswith("```"):
                end += 1
            indent = len(line) - len(line.lstrip())
            blocks.append(Block("code", lines=[l[indent:] for l in lines[i + 1:end]]))
            i = end + 1
        elif stripped.startswith("#"):
            level = len(stripped) - len(stripped.lstrip("#"))
            blocks.append(Block("heading", level=level, text=stripped[level:].strip()))
            i += 1
        elif stripped.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].strip().startswith("|"):
                cells = [c.strip() for c in lines[i].strip().strip("|").split("|")]
                if not all(re.fullmatch(r":?-+:?", c) for c in cells):
                    rows.append(cells)
                i += 1
            blocks.append(Block("table", rows=rows))
        elif re.match(r"- ", stripped) and line.startswith("- "):
            items = []
            while i < len(lines) and lines[i].startswith("- "):
                body = [lines[i][2:]]
                i += 1
                # The item goes on while lines are indented, blank lines
                # between them included.
                while i < len(lines):
                    if lines[i].startswith("  "):
                        body.append(lines[i][2:])
                    elif not lines[i].strip() and i + 1 < len(lines) and lines[i + 1].startswith("  "):
                        body.append("")
                    else:
                        break
                    i += 1
                items.append(parse(body))
            blocks.append(Block("list", items=items))
        else:
            text = []
            while i < len(lines):
                s = lines[i].strip()
                if not s or s.startswith(("#", "|", "```", "<!--")) or lines[i].startswith("- "):
                    break
                text.append(s)
                i += 1
            blocks.append(Block("para", text=" ".join(text)))
    return blocks


def escape(text):
    out = []
    for c in text:
        if c == "\\":
            out.append("\\e")
        elif ord(c) > 126:
            out.append("\\[u%04X]" % ord(c))
        else:
            out.append(c)
    return "".join(out)


def inline(text):
    """Markdown text as roff text lines: code in bold, links as their
    text, one sentence a line."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = text.replace("**", "")
    parts = text.split("`")
    out = []
    for n, part in enumerate(parts):
        if n % 2:
            # A comma may end a line in a long code span (a CSV heading).
            code = escape(part).replace("-", "\\-").replace(",", ",\\:")
            out.append("\\fB" + code + "\\fR")
        else:
            out.append(escape(part))
    roff = "".join(out)
    # A new sentence starts a new line, as roff wants; never inside bold.
    lines = []
    for piece in re.split(r"(?<=[.?!:;]) (?=[A-Z(\"])", roff):
        if lines and lines[-1].count("\\fB") != lines[-1].count("\\fR"):
            lines[-1] += " " + piece
        else:
            lines.append(piece)
    wrapped = []
    for line in lines:
        wrapped += textwrap.wrap(line, 78, break_long_words=False, break_on_hyphens=False)
    return "\n".join("\\&" + l if l.startswith((".", "'")) else l for l in wrapped)


def tagged(text):
    """An item that begins with code (`-b`: ...) as (tag, rest)."""
    m = re.match(r"((?:`[^`]+`(?:, )?)+)(?::\s*)?(.*)", text)
    if not m:
        return None, text
    return m.group(1).rstrip(", "), m.group(2)


def render(blocks, depth=0):
    out = []
    for block in blocks:
        if block.kind == "para":
            out += [".PP", inline(block.text)]
        elif block.kind == "code":
            out += [".PP", ".nf", ".RS 4"]
            out += [("\\&" if l.startswith((".", "'")) else "") + escape(l).rstrip()
                    for l in block.lines]
            out += [".RE", ".fi"]
        elif block.kind == "heading":
            out += [".SS " + escape(block.text.replace("`", ""))]
        elif block.kind == "table":
            header, rows = block.rows[0], block.rows[1:]
            for row in rows:
                out += [".TP", inline(row[0]) if row[0].startswith("`") else "\\fB" + escape(row[0]) + "\\fR"]
                if len(row) == 2:
                    out.append(inline(row[1]))
                else:
                    for n, cell in enumerate(row[1:], 1):
                        if n > 1:
                            out.append(".br")
                        out.append(inline(header[n] + ": " + cell))
        elif block.kind == "list":
            for item in block.items:
                first = item[0] if item and item[0].kind == "para" else None
                tag, rest = tagged(first.text) if first else (None, None)
                if depth > 0 or tag is None:
                    out += [".IP \\(bu 2"]
                    body = item
                    if first:
                        out.append(inline(first.text))
                        body = item[1:]
                else:
                    out += [".TP", inline(tag), inline(rest)]
                    body = item[1:]
                for sub in body:
                    if sub.kind == "list":
                        out += [".RS"] + render([sub], depth + 1) + [".RE"]
                    elif sub.kind == "para":
                        out += [".IP", inline(sub.text)]
                    else:
                        out += render([sub], depth + 1)
    return out


def section(blocks, title, level):
    """The blocks under the heading `title` of `level`, up to the next
    heading of that level or higher."""
    for n, block in enumerate(blocks):
        if block.kind == "heading" and block.level == level and block.text == title:
            end = n + 1
            while end < len(blocks) and not (blocks[end].kind == "heading" and blocks[end].level <= level):
                end += 1
            return blocks[n + 1:end]
    sys.exit("man_pages.py: no heading %r in the reference" % title)


def until_subsection(blocks):
    for n, block in enumerate(blocks):
        if block.kind == "heading":
            return blocks[:n]
    return blocks


def first_sentence(text):
    return re.split(r"(?<=[.:])\s", " ".join(text.split()))[0].rstrip(":.") + "."


def examples(readme):
    """Each command of the walk-through (for Linux) with the first
    sentence of the text before it."""
    text = readme.split("<!-- walk-through: start -->")[1].split("<!-- walk-through: end -->")[0]
    out = []
    for step in re.split(r"\n(?=\d+\. )", text):
        step = re.sub(r"^\d+\. ", "", step.strip())
        pieces = re.split(r"```([\w ]*)\n(.*?)```", step, flags=re.S)
        # pieces: text, kind, commands, text, kind, commands, ..., text
        for n in range(0, len(pieces) - 1, 3):
            kind, body = pieces[n + 1].strip(), pieces[n + 2]
            commands = [l.strip() for l in body.splitlines() if l.strip()]
            if kind not in ("sh", "sh linux") or not commands:
                continue
            sentence = first_sentence(pieces[n])
            if len(sentence.split()) < 4:  # "On Linux:": the step says what it does
                sentence = first_sentence(pieces[0])
            for command in commands:
                out += [".TP", "\\fB" + escape(command).replace("-", "\\-") + "\\fR"]
            out.append(inline(sentence))
    if not out:
        sys.exit("man_pages.py: no walk-through in the README")
    return out


def readme_opening(readme):
    """The README's first two paragraphs, which say what the tool does."""
    text = readme.split("<!-- player text: start -->")[1].split("\n## ")[0]
    return [b for b in parse(text.splitlines()) if b.kind == "para"][:2]


def page(name, version, date, purpose, reference, program, exit_title, files, readme, other, lead=()):
    own = section(reference, program, 2)
    lead = list(lead)
    synopsis = next(b for b in own if b.kind == "code")
    described = [b for b in own if b.kind in ("para", "code") and b is not synopsis]
    options = [b for b in own if b.kind == "list"]
    out = [
        '.\\" Made by tools/man/man_pages.py from docs/reference.md and README.md: edit those.',
        '.TH %s 1 %s "Dunmarsh %s" "User Commands"' % (name.upper(), date, version),
        # Left-aligned: long code spans (CSV headings) leave too few spaces
        # to stretch on a narrow terminal.
        ".ad l",
        ".SH NAME", "%s \\- %s" % (name, purpose),
        ".SH SYNOPSIS", ".nf",
    ]
    out += [escape(l).rstrip().replace("-", "\\-") for l in synopsis.lines]
    out += [".fi", ".SH DESCRIPTION"] + render(lead + described)[1:]
    out += [".SH OPTIONS"] + render(options)
    out += [".SH ENVIRONMENT"] + render(section(reference, "Environment", 2))
    out += [".SH EXIT STATUS"] + render(section(reference, exit_title, 3))
    out += [".SH FILES"] + render(files)[1:]
    out += [".SH EXAMPLES"] + examples(readme)
    out += [".SH SEE ALSO", "\\fB%s\\fR(1)" % other]
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 6:
        sys.exit("usage: man_pages.py VERSION DATE REFERENCE.md README.md OUT-DIR")
    version, date, reference_path, readme_path, out = sys.argv[1:]
    reference = parse(open(reference_path, encoding="utf-8").read().splitlines())
    readme = open(readme_path, encoding="utf-8").read()
    left = section(reference, "What is left on disk", 2)
    pages = {
        "dunmarsh": page("dunmarsh", version, date, "rebuild a game's pack archive with changed files",
                         reference, "dunmarsh", "dunmarsh's exit statuses", until_subsection(left),
                         readme, "dunpak", readme_opening(readme)),
        "dunpak": page("dunpak", version, date, "list, extract and test pack archives, plan a rebuild",
                       reference, "dunpak", "dunpak's exit statuses",
                       section(left, "What dunpak leaves", 3), readme, "dunmarsh"),
    }
    for name, text in pages.items():
        with open("%s/%s.1" % (out, name), "w", encoding="ascii", newline="\n") as f:
            f.write(text)


main()
