#!/usr/bin/env python3
"""Writes Larkwell's icon themes into resources/icons/.

Three themes, "dark", "light" and "mixed", each an index.theme and a folder 24x24 of SVG glyphs,
plus the two arrows of the overlay bubbles. The output is committed; the build never runs this.

    python3 scripts/make-icons.py

Line glyphs are drawn on a 24-unit grid with 2-unit round strokes in one colour. The pomodoro
symbols and the unplanned marker are filled shapes on the 960-unit grid that the work-item list's
delegates expect; the "dark" files carry fill="white" on the root element, the others the default
black fill.
"""

import math
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "resources", "icons")

WHITE = "#ffffff"
BLACK = "#1a1a1a"  # near-black: softer than pure black next to text
RED = "#e0301e"
GREEN_DARK_THEME = "#00e000"
GREEN_LIGHT_THEME = "#006400"

# In "mixed", the glyphs that sit on the dark focus pane, the dark tool bars and checked buttons
# are white; the rest sit on light lists and are black.
MIXED_WHITE = {
    "conn-online", "conn-unknown", "tool-filter-on", "tool-finish-tracking",
    "tool-focus-complete", "tool-focus-next", "tool-interruption", "tool-left-close",
    "tool-left-open", "tool-no-sound", "tool-pin", "tool-settings", "tool-show-all",
    "tool-show-timer-only", "tool-teams", "tool-void",
}


def gear_path(cx, cy, r_outer, r_inner, teeth):
    """A gear outline: `teeth` flat-topped teeth between two radii."""
    points = []
    step = 2 * math.pi / teeth
    for i in range(teeth):
        a = i * step - math.pi / 2
        for da, r in ((-0.30, r_inner), (-0.17, r_outer), (0.17, r_outer), (0.30, r_inner)):
            ang = a + da * step * 1.6
            points.append((cx + r * math.cos(ang), cy + r * math.sin(ang)))
    d = "M" + " L".join(f"{x:.2f} {y:.2f}" for x, y in points) + " Z"
    return d


CLOUD = "M7 19h10a4 4 0 0 0 .6-7.96A6 6 0 0 0 6.2 9.6 4.7 4.7 0 0 0 7 19z"

# Line glyphs: name -> SVG body. "currentColor" is replaced by the glyph's colour.
LINE_GLYPHS = {
    "conn-online": f'<path d="{CLOUD}"/><path d="M9.5 14l2 2 3.5-3.5"/>',
    "conn-offline": f'<path d="{CLOUD}"/><path d="M3 3l18 18"/>',
    "conn-unknown": f'<path d="{CLOUD}"/>'
                    '<g fill="currentColor" stroke="none"><circle cx="9" cy="14.5" r="1.1"/>'
                    '<circle cx="12" cy="14.5" r="1.1"/><circle cx="15" cy="14.5" r="1.1"/></g>',
    "tool-add": '<path d="M12 5v14M5 12h14"/>',
    "tool-add-prefilled": '<path d="M4 6h12M4 11h12M4 16h7M18 14v7M14.5 17.5h7"/>',
    "tool-rename": '<path d="M4 20h4L18.5 9.5a2.1 2.1 0 0 0-3-3L5 17v3z"/><path d="M13.5 8.5l2 2"/>',
    "tool-delete": '<path d="M4 7h16M9 7V4.5h6V7M6 7l1 12.5a1.6 1.6 0 0 0 1.6 1.5h6.8a1.6 1.6 0 0 0'
                   ' 1.6-1.5L18 7M10 11v6M14 11v6"/>',
    "tool-back": '<path d="M19 12H5M11 6l-6 6 6 6"/>',
    "tool-forward": '<path d="M5 12h14M13 6l6 6-6 6"/>',
    "tool-start-item": '<path d="M7.5 5v14l11-7z"/>',
    "tool-complete-item": '<path d="M5 12.5l4.5 4.5L19 7.5"/>',
    "tool-restore-item": '<path d="M9 14L4 9l5-5"/><path d="M4 9h10.5a5.5 5.5 0 0 1 0 11H10"/>',
    "tool-add-pomodoro": '<circle cx="12" cy="13.5" r="7.5"/><path d="M12 6l-2.5-3M12 6l2.5-3'
                         'M12 10.5v6M9 13.5h6"/>',
    "tool-remove-pomodoro": '<circle cx="12" cy="13.5" r="7.5"/><path d="M12 6l-2.5-3M12 6l2.5-3'
                            'M9 13.5h6"/>',
    "tool-filter-on": '<path d="M4 5h16l-6 7.5V19l-4 2v-8.5z" fill="currentColor"/>',
    "tool-filter-off": '<path d="M4 5h16l-6 7.5V19l-4 2v-8.5z"/>',
    "tool-void": '<circle cx="12" cy="12" r="8.5"/><path d="M6 6l12 12"/>',
    "tool-interruption": '<path d="M13.5 3L5.5 13.5h6L10.5 21l8-10.5h-6z"/>',
    "tool-finish-tracking": '<rect x="6" y="6" width="12" height="12" rx="2"/>',
    "tool-focus-next": '<path d="M6 6l9 6-9 6zM18 6v12"/>',
    "tool-focus-complete": '<circle cx="12" cy="12" r="8.5"/><path d="M8 12.5l3 3 5-6"/>',
    "tool-no-sound": '<path d="M4 9h3.5L12 5v14l-4.5-4H4z"/><path d="M16 9.5l5 5M21 9.5l-5 5"/>',
    "tool-show-timer-only": '<rect x="3" y="8.5" width="18" height="7" rx="1.5"/>'
                            '<path d="M7 12h5"/>',
    "tool-show-all": '<rect x="3" y="4" width="18" height="16" rx="1.5"/><path d="M3 9h18M9 9v11"/>',
    "tool-left-close": '<rect x="3" y="4" width="18" height="16" rx="1.5"/>'
                       '<path d="M9 4v16M16 9l-3 3 3 3"/>',
    "tool-left-open": '<rect x="3" y="4" width="18" height="16" rx="1.5"/>'
                      '<path d="M9 4v16M13 9l3 3-3 3"/>',
    "tool-pin": '<path d="M9 3.5h6M10 3.5v6l-3.5 4.5h11L14 9.5v-6M12 14v7"/>',
    "tool-settings": f'<path d="{gear_path(12, 12, 9.5, 7, 8)}"/><circle cx="12" cy="12" r="3"/>',
    "tool-teams": '<circle cx="9" cy="8" r="3.5"/><path d="M2.5 20v-.5A5.5 5.5 0 0 1 8 14h2'
                  'a5.5 5.5 0 0 1 5.5 5.5v.5"/><path d="M16 4.8a3.2 3.2 0 0 1 0 6.4M18 14.2a4.8 4.8'
                  ' 0 0 1 3.5 4.8v1"/>',
    "tool-search": '<circle cx="10.5" cy="10.5" r="6"/><path d="M15 15l5 5"/>',
    "tool-next": '<path d="M6 4l14 8-14 8z" fill="currentColor"/>',
}


def line_glyph(name, colour):
    body = LINE_GLYPHS[name].replace("currentColor", colour)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" '
            f'fill="none" stroke="{colour}" stroke-width="2" stroke-linecap="round" '
            f'stroke-linejoin="round">{body}</svg>\n')


# Filled symbols on the 960-unit grid (y runs from -960 to 0): outlines are made with even-odd
# rings, so one fill colour draws them.
def rounded_rect(x0, y0, x1, y1, r):
    return (f"M{x0 + r} {y0}H{x1 - r}A{r} {r} 0 0 1 {x1} {y0 + r}V{y1 - r}"
            f"A{r} {r} 0 0 1 {x1 - r} {y1}H{x0 + r}A{r} {r} 0 0 1 {x0} {y1 - r}"
            f"V{y0 + r}A{r} {r} 0 0 1 {x0 + r} {y0}Z")


def circle(cx, cy, r):
    return f"M{cx - r} {cy}A{r} {r} 0 1 0 {cx + r} {cy}A{r} {r} 0 1 0 {cx - r} {cy}Z"


def bar(cx, cy, length, width, angle):
    """A round-ended bar centred on (cx, cy), turned by `angle` degrees from vertical."""
    return (f'<rect x="{cx - width / 2:g}" y="{cy - length / 2:g}" width="{width:g}" '
            f'height="{length:g}" rx="{width / 2:g}" transform="rotate({angle} {cx} {cy})"/>')


C = (480, -480)
SQUARE_RING = rounded_rect(160, -800, 800, -160, 90) + rounded_rect(220, -740, 740, -220, 40)
CIRCLE_RING = circle(*C, 330) + circle(*C, 270)
RING = 'fill-rule="evenodd"'

POMODORO = {
    "new-planned": f'<path {RING} d="{SQUARE_RING}"/>',
    "finished-planned": f'<path {RING} d="{SQUARE_RING}"/>'
                        + bar(*C, 560, 60, 45) + bar(*C, 560, 60, -45),
    "running-planned": f'<path {RING} d="{SQUARE_RING}"/>'
                       + f'<path d="{rounded_rect(320, -640, 640, -320, 24)}"/>',
    "new-unplanned": f'<path {RING} d="{CIRCLE_RING}"/>',
    "finished-unplanned": f'<path {RING} d="{CIRCLE_RING}"/>'
                          + bar(*C, 420, 60, 45) + bar(*C, 420, 60, -45),
    "running-unplanned": f'<path {RING} d="{CIRCLE_RING}"/>' + f'<path d="{circle(*C, 170)}"/>',
}

# The interruption tick: a short slanted wedge in the upper part of a box four times as tall as
# it is wide.
VOIDED = '<path d="m 100,-600 h 10 l 40,-200 H 90 Z"/>'

UNPLANNED = "".join(bar(*C, 640, 44, a) for a in (0, 45, 90, 135))


def filled_symbol(body, fill, width, height, view_box):
    fill_attr = ' fill="white"' if fill == "white" else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="{view_box}"{fill_attr}>{body}</svg>\n')


def theme_colour(theme, name):
    if name == "conn-offline":
        return RED
    if name == "tool-next":
        return GREEN_DARK_THEME if theme == "dark" else GREEN_LIGHT_THEME
    if theme == "dark" or (theme == "mixed" and name in MIXED_WHITE):
        return WHITE
    return BLACK


def index_theme(theme):
    return f"[Icon Theme]\nName={theme}\nInherits=hicolor\nDirectories=24x24\n\n[24x24]\nSize=24\n"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    for theme in ("dark", "light", "mixed"):
        folder = os.path.join(ROOT, theme)
        write(os.path.join(folder, "index.theme"), index_theme(theme))
        glyphs = os.path.join(folder, "24x24")
        for name in LINE_GLYPHS:
            if name == "tool-next" and theme == "mixed":
                continue  # the tray reads the dark or light file directly
            write(os.path.join(glyphs, name + ".svg"), line_glyph(name, theme_colour(theme, name)))
        fill = "white" if theme == "dark" else "black"
        for key, body in POMODORO.items():
            write(os.path.join(glyphs, f"pomodoro-{key}.svg"),
                  filled_symbol(body, fill, 48, 48, "0 -960 960 960"))
        write(os.path.join(glyphs, "pomodoro-voided.svg"),
              filled_symbol(VOIDED, fill, 12, 48, "0 -960 240 960"))
        write(os.path.join(glyphs, "workitem-unplanned.svg"),
              filled_symbol(UNPLANNED, fill, 24, 24, "0 -960 960 960"))

    arrow = ('<svg xmlns="http://www.w3.org/2000/svg" width="5.291667mm" height="3.96875mm" '
             'viewBox="0 0 5.291667 3.96875"><path d="M {} Z" fill="#3366cc" stroke="none"/>'
             '</svg>\n')
    write(os.path.join(ROOT, "triangle-up.svg"),
          arrow.format("0,3.96875 2.529921,0 5.291667,3.96875"))
    write(os.path.join(ROOT, "triangle-down.svg"),
          arrow.format("0,0 2.529921,3.96875 5.291667,0"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
