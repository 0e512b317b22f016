#!/usr/bin/env bash
# Redraws velmora.png, the program's 32 × 32 icon with alpha: a drop table with one line marked for removal
# and a teal "minus" badge. Drawn at 128 × 128 and scaled down for smooth edges. Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 128x128 xc:none \
  -fill white -stroke '#4a5560' -strokewidth 6 -draw 'roundrectangle 16,6 92,122 10,10' \
  -stroke '#8a949e' -strokewidth 8 -draw 'line 32,30 76,30' -draw 'line 32,74 76,74' -draw 'line 32,96 60,96' \
  -stroke '#d23c32' -strokewidth 10 -draw 'line 30,52 78,52' \
  -fill '#008080' -stroke white -strokewidth 6 -draw 'circle 96,96 96,66' \
  -stroke white -strokewidth 10 -draw 'line 82,96 110,96' \
  -resize 32x32 -depth 8 -strip -define png:color-type=6 velmora.png
