#!/usr/bin/env python3
"""Writes the release's CHANGELOG.md from the repository's.

usage: changelog_text.py VERSION CHANGELOG.md > CHANGELOG.md

The repository gathers what changes under "## Unreleased" until a version
takes it. In a release that heading would read as if the player's version
were still to come, so it is given the version being released; where that
version already has its section (the version in CMakeLists.txt was not
raised since), it says that these changes came after it.
"""
import re
import sys


def main():
    version, path = sys.argv[1], sys.argv[2]
    text = open(path, encoding="utf-8").read()
    released = re.search(rf"^## {re.escape(version)}$", text, re.MULTILINE) is not None
    title = f"## Changes after {version}, in this build" if released else f"## {version}"
    sys.stdout.write(re.sub(r"^## Unreleased$", title, text, count=1, flags=re.MULTILINE))


if __name__ == "__main__":
    main()
