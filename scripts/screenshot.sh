#!/usr/bin/env bash
# Starts the window on a virtual X screen (800 × 600) and saves a picture of it as docs/screenshot.png.
# Usage: screenshot.sh [BUILD_DIR]   (default build; built first when the program is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

bash scripts/setup.sh xvfb xauth imagemagick x11-utils
[ -x "$build/app/velmora" ] || bash scripts/build.sh "$build"

mkdir -p docs
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 800x600x24" bash -c '
  set -euo pipefail
  "$1/app/velmora" &
  program=$!
  window=""
  for _ in $(seq 50); do
    window=$(xwininfo -name Velmora 2>/dev/null | awk "/Window id:/ { print \$4 }") && [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || { echo "the window did not appear" >&2; kill "$program"; exit 1; }
  sleep 1  # let it paint
  import -window "$window" docs/screenshot.png
  kill "$program"
' screenshot "$build"
echo "saved docs/screenshot.png"
