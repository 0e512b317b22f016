#!/usr/bin/env bash
# Redraws the program's icons with alpha: a drop table with one line marked for removal and a teal "minus"
# badge. velmora.png (32 × 32) is the window's icon in the Qt resources, velmora.ico (16 to 256) the one
# velmora.exe and its Start-menu entry carry, hicolor/velmora-N.png the sizes of the Linux icon theme.
# Drawn at 128 × 128 (512 × 512 for 256) and scaled down for smooth edges. Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# draw SCALE OUT: the picture on a canvas of 128 × SCALE pixels. Stroke widths are scaled with the drawing.
draw() {
  local s=$1
  convert -size $((128 * s))x$((128 * s)) xc:none \
    -fill white -stroke '#4a5560' -strokewidth 6 -draw "scale $s,$s roundrectangle 16,6 92,122 10,10" \
    -stroke '#8a949e' -strokewidth 8 -draw "scale $s,$s line 32,30 76,30" -draw "scale $s,$s line 32,74 76,74" \
    -draw "scale $s,$s line 32,96 60,96" \
    -stroke '#d23c32' -strokewidth 10 -draw "scale $s,$s line 30,52 78,52" \
    -fill '#008080' -stroke white -strokewidth 6 -draw "scale $s,$s circle 96,96 96,66" \
    -stroke white -strokewidth 10 -draw "scale $s,$s line 82,96 110,96" \
    "$2"
}
draw 1 "$work/128.png"
draw 4 "$work/512.png"

mkdir -p hicolor
for size in 16 22 24 32 48 64 128 256; do
  source=$work/128.png
  [ "$size" -le 128 ] || source=$work/512.png
  convert "$source" -resize "${size}x${size}" -depth 8 -strip -define png:color-type=6 "hicolor/velmora-$size.png"
done
cp hicolor/velmora-32.png velmora.png
convert hicolor/velmora-{16,24,32,48,256}.png velmora.ico
