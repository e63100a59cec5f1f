#!/usr/bin/env bash
# Renders Larkwell's pictures from their SVG sources in scripts/art/ into resources/:
# the logo (1024 x 1024 PNG), the information mark (16 x 16 PNG) and the focus header's
# background (JPEG). Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert (imagemagick).
# The output is committed; the build never runs this.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
res="$here/../resources"
mkdir -p "$res/icons" "$res/img"
rsvg-convert -w 1024 -h 1024 -o "$res/larkwell.png" "$here/art/larkwell.svg"
rsvg-convert -w 16 -h 16 -o "$res/icons/info.png" "$here/art/info.svg"
tmp=$(mktemp --suffix=.png)
trap 'rm -f "$tmp"' EXIT
rsvg-convert -w 1600 -h 320 -o "$tmp" "$here/art/bg.svg"
/usr/bin/convert "$tmp" -strip -quality 82 -sampling-factor 4:2:0 -interlace JPEG "$res/img/bg.jpg"
