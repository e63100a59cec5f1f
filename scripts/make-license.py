#!/usr/bin/env python3
"""Writes resources/LICENSE.txt: the GNU General Public License, version 3, as Markdown.

    python3 scripts/make-license.py [/usr/share/common-licenses/GPL-3]

The text is Debian's plain copy of the licence (package base-files); only its layout changes,
so that the about window, which renders the file as Markdown, shows headings and flowing
paragraphs instead of code blocks: centred titles become headings, numbered section titles
become sub-headings, paragraphs lose their indentation, and the notice templates at the end
stay verbatim in code blocks. Not a word of the licence is changed.
"""

import os
import re
import sys

SOURCE = "/usr/share/common-licenses/GPL-3"
TARGET = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "resources",
                      "LICENSE.txt")


def paragraphs(lines):
    block = []
    for line in lines:
        if line.strip():
            block.append(line.rstrip())
        elif block:
            yield block
            block = []
    if block:
        yield block


def escape(text):
    return text.replace("\\", "\\\\").replace("`", "\\`").replace("*", "\\*").replace("_", "\\_")


def convert(text):
    out = []
    blocks = list(paragraphs(text.splitlines()))
    title, version = (line.strip() for line in blocks[0])
    out.append(f"# {title}\n\n{version}")
    templates = False
    for block in blocks[1:]:
        first = block[0]
        if len(block) == 1 and re.match(r"^ {8,}\S", first):
            heading = first.strip()
            templates = heading.startswith("How to Apply")
            out.append(f"## {heading}")
        elif len(block) == 1 and re.match(r"^ {1,3}\d+\. [^.]+\.$", first):
            out.append(f"### {first.strip()}")
        elif templates and all(line.startswith("    ") for line in block):
            out.append("\n".join(block))
        else:
            out.append(escape(" ".join(re.sub(r"\s+", " ", line.strip()) for line in block)))
    return "\n\n".join(out) + "\n"


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else SOURCE
    with open(source, encoding="utf-8") as f:
        markdown = convert(f.read())
    with open(TARGET, "w", encoding="utf-8", newline="\n") as f:
        f.write(markdown)
    return 0


if __name__ == "__main__":
    sys.exit(main())
