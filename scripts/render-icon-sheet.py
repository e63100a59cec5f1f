#!/usr/bin/env python3
"""Renders every glyph of the three icon themes side by side into docs/icons.png.

    python3 scripts/render-icon-sheet.py

Each tile shows one glyph name in "dark" (on a dark surface), "light" (on white) and "mixed"
(on the surface it is drawn for: white glyphs on the dark tool-bar colour, black ones on white).
Needs rsvg-convert (Debian package librsvg2-bin) and the Noto Sans font for the labels.
"""

import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ICONS = os.path.join(HERE, os.pardir, "resources", "icons")
OUT = os.path.join(HERE, os.pardir, "docs", "icons.png")

THEMES = ("dark", "light", "mixed")
DARK_SURFACE = "#27282e"
TOOLBAR_SURFACE = "#44484c"
LIGHT_SURFACE = "#ffffff"

ICON = 40  # drawn size of a glyph
PAD = 6
COLUMNS = 6
TILE_W = 3 * (ICON + 2 * PAD) + 12
TILE_H = ICON + 2 * PAD + 26


def glyph_names():
    names = set()
    for theme in THEMES:
        names.update(f[:-4] for f in os.listdir(os.path.join(ICONS, theme, "24x24"))
                     if f.endswith(".svg"))
    return sorted(names)


def inner_svg(path, x, y, size):
    """The glyph's SVG element, placed at (x, y) and scaled to fit a size x size box."""
    with open(path, encoding="utf-8") as f:
        text = f.read().strip()
    text = re.sub(r'\swidth="[^"]*"', "", text, count=1)
    text = re.sub(r'\sheight="[^"]*"', "", text, count=1)
    return text.replace("<svg ", f'<svg x="{x}" y="{y}" width="{size}" height="{size}" ', 1)


def is_white(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return 'stroke="#ffffff"' in text or 'fill="white"' in text


def main():
    names = glyph_names()
    rows = (len(names) + COLUMNS - 1) // COLUMNS
    width = COLUMNS * TILE_W + 20
    height = rows * TILE_H + 50
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}">',
             f'<rect width="{width}" height="{height}" fill="#f0f0f0"/>',
             '<text x="10" y="26" font-family="Noto Sans" font-size="15" fill="#333">'
             'Larkwell icon themes: each tile shows dark, light and mixed</text>']
    for i, name in enumerate(names):
        tx = 10 + (i % COLUMNS) * TILE_W
        ty = 40 + (i // COLUMNS) * TILE_H
        for j, theme in enumerate(THEMES):
            cx = tx + j * (ICON + 2 * PAD)
            path = os.path.join(ICONS, theme, "24x24", name + ".svg")
            if theme == "dark":
                surface = DARK_SURFACE
            elif theme == "mixed" and os.path.exists(path) and is_white(path):
                surface = TOOLBAR_SURFACE
            else:
                surface = LIGHT_SURFACE
            parts.append(f'<rect x="{cx}" y="{ty}" width="{ICON + 2 * PAD}" '
                         f'height="{ICON + 2 * PAD}" fill="{surface}" stroke="#cccccc"/>')
            if os.path.exists(path):
                parts.append(inner_svg(path, cx + PAD, ty + PAD, ICON))
            else:
                parts.append(f'<text x="{cx + PAD + ICON / 2}" y="{ty + PAD + ICON / 2 + 5}" '
                             'text-anchor="middle" font-family="Noto Sans" font-size="12" '
                             'fill="#999">none</text>')
        parts.append(f'<text x="{tx}" y="{ty + ICON + 2 * PAD + 16}" font-family="Noto Sans" '
                     f'font-size="11" fill="#222">{name}</text>')
    parts.append("</svg>")

    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False, encoding="utf-8") as f:
        f.write("\n".join(parts))
        sheet = f.name
    try:
        subprocess.run(["rsvg-convert", "-o", OUT, sheet], check=True)
    finally:
        os.unlink(sheet)
    return 0


if __name__ == "__main__":
    sys.exit(main())
