#!/usr/bin/env bash
# Starts the window on a virtual X screen (800 × 600) and saves pictures of it: docs/screenshot.png (the window
# as it first opens) and docs/screenshot-result.png (the result dialog of a run on a small sample tree).
# Settings and run records go to a temporary folder, never the user's.
# Usage: screenshot.sh [BUILD_DIR]   (default build; built first when the program is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

bash scripts/setup.sh xvfb xauth imagemagick x11-utils xdotool
[ -x "$build/app/velmora" ] || bash scripts/build.sh "$build"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME=$scratch/config XDG_STATE_HOME=$scratch/state

# The sample tree: GBK drop tables, one of them read-only, and items of which one matches nothing.
tree=$scratch/MirServer/Mir200/Envir/MonItems
mkdir -p "$tree"
table() { printf "$2" | iconv -f UTF-8 -t GBK > "$tree/$1"; }
table 鸡.txt '1/10 金币\r\n1/100 祝福油\r\n1/50 金条\r\n'
table 鹿.txt '1/80 超级祝福油\r\n1/20 鹿肉\r\n1/200 祝福油\r\n'
table 半兽人.txt '1/30 金条\r\n1/40 布衣(男)\r\n'
table 骷髅.txt '1/150 祝福油\r\n'
chmod 0444 "$tree/骷髅.txt"

mkdir -p docs
# A display number of its own, away from :99, where other scripts on the machine start theirs at the same time.
QT_QPA_PLATFORM=xcb xvfb-run -a -n $((100 + RANDOM % 400)) -s "-screen 0 800x600x24" bash -c '
  set -euo pipefail
  build=$1 tree=$2
  # Waits for the window titled $1 and prints its id.
  window_named() {
    local id=""
    for _ in $(seq 50); do
      id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) && [ -n "$id" ] && break
      sleep 0.2
    done
    [ -n "$id" ] || { echo "no window titled $1 appeared" >&2; return 1; }
    echo "$id"
  }

  # The virtual screen may take a moment to accept clients.
  for _ in $(seq 50); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done

  # As it first opens: nothing remembered yet.
  "$build/app/velmora" &
  program=$!
  window=$(window_named Velmora) || { kill "$program"; exit 1; }
  sleep 1  # let it paint
  import -window "$window" docs/screenshot.png
  kill "$program"
  wait "$program" || true

  # The same window started with the inputs of a last run, then 开始清理 clicked.
  mkdir -p "$XDG_CONFIG_HOME/Velmora"
  printf "[General]\ndirectory=%s\nitems=祝福油|超级祝福油|金刚石\n" "$tree" > "$XDG_CONFIG_HOME/Velmora/Velmora.conf"
  "$build/app/velmora" &
  program=$!
  window=$(window_named Velmora) || { kill "$program"; exit 1; }
  sleep 1
  xdotool mousemove --window "$window" 216 160 click 1
  dialog=$(window_named 清理结果) || { kill "$program"; exit 1; }
  sleep 1
  import -window "$dialog" docs/screenshot-result.png
  kill "$program"
' screenshot "$build" "$tree"
echo "saved docs/screenshot.png and docs/screenshot-result.png"
