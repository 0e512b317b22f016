#!/usr/bin/env bash
# The Windows window under Wine on a virtual 800 × 600 screen, checked from outside as a user sees it: the
# frame's size and centred place, the controls by their colours, a job typed and clicked through with its
# message box, Enter doing nothing, Escape closing with status 0. Saves docs/screenshot-windows.png.
# window_test_windows.sh VELMORA_EXE   (WINEPREFIX and the locale set by the caller)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$(realpath "$1")
work=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "window test: $*"
  import -window root "$work/failure.png" 2>/dev/null && cp "$work/failure.png" "$root/window-test-failure.png" || true
  exit 1
}

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$work/display")
# A Wine server left from earlier runs in this prefix has no display: start afresh with this one.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

# Wine draws the frame itself (there is no window manager) with a 22-pixel caption, so the frame around the
# 462 × 227 client area is 468 × 256 as on Windows with its default metrics. Set in this prefix only.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Control Panel\Desktop\WindowMetrics' /v CaptionHeight /d -330 /f >/dev/null 2>&1

# The program in a folder of its own, a drop tree beside it, started from elsewhere: "drops" typed into
# 编辑框1 must be found beside the program.
mkdir -p "$work/program/drops/sub" "$work/elsewhere"
cp "$exe" "$work/program/velmora.exe"
printf '1/100 \xd7\xa3\xb8\xa3\xd3\xcd\r\n1/50 \xc6\xbb\xb9\xfb\r\n' >"$work/program/drops/a.txt"  # 祝福油, 苹果
printf '1/10\t\xb3\xac\xbc\xb6\xd7\xa3\xb8\xa3\xd3\xcd\n' >"$work/program/drops/sub/b.txt"            # 超级祝福油
(cd "$work/elsewhere" && wine "$work/program/velmora.exe" >/dev/null 2>&1; echo $? >"$work/status") &
program_pid=$!

window=$(timeout 60 xdotool search --sync --name '^Velmora$' | head -1) || fail "no window"
sleep 1
geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
  /Width:/{w=$2} /Height:/{h=$2} END{print x","y" "w"x"h}')
[ "$geometry" = "166,172 468x256" ] || fail "frame at $geometry, want 166,172 468x256"
import -window root -crop 468x256+166+172 +repage "$work/idle.png"
cp "$work/idle.png" "$root/docs/screenshot-windows.png"

# Client coordinates → screen: the client starts inside a 3-pixel border below the 23-pixel caption.
cx=$((166 + 3))
cy=$((172 + 3 + 23))
# A click as a hand makes it: Wine misses a press and release that come in the same instant.
click() { # x y (screen)
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.2
  xdotool mouseup 1
}
colours() { # x y width height (client): the colours found there
  convert "$work/idle.png" -crop "$3x$4+$(($1 + 3))+$(($2 + 26))" +repage -format %c histogram:info:- | tr 'A-F' 'a-f'
}
colours 70 12 370 16 | grep -q '#ffffff' || fail "编辑框1 is not white inside"
colours 70 52 370 16 | grep -q '#ffffff' || fail "编辑框2 is not white inside"
colours 68 72 372 48 | grep -q '#008080' || fail "the hint lines are not teal"
colours 8 8 56 24 | grep -q '#008080' && fail "爆率目录 is teal"
colours 264 148 112 24 | grep -q '#000000' || fail "标签_提示2 is not black"

# Closes the message box with its OK button, clicked: without a window manager the box does not reliably get
# the X keyboard focus. Under Wine a click on a box that has just come up is sometimes taken only to bring it
# to the front: click OK until the box goes (a later click then lands on a label beneath, which takes no input).
close_box() { # window id
  local bx by bw bh
  read -r bx by bw bh < <(xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')
  for _ in 1 2 3 4 5; do
    xdotool search --onlyvisible --name '^信息：$' >/dev/null || break
    click $((bx + bw / 2)) $((by + bh - 24))
    sleep 1
  done
  xdotool search --onlyvisible --name '^信息：$' >/dev/null && fail "the box did not close"
  return 0
}

click $((cx + 200)) $((cy + 20))
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 30 'drops'
xdotool key Tab  # to 编辑框2
# An item GBK cannot hold (한, Korean) refuses the job with a box: it is never taken for "?".
xdotool type --delay 60 '祝福油|한'
click $((cx + 216)) $((cy + 160))
box=$(timeout 30 xdotool search --sync --name '^信息：$' | head -1) || fail "no message box for an item GBK lacks"
sleep 1
close_box "$box"
[ "$(od -An -tx1 "$work/program/drops/a.txt" | tr -d ' \n')" = "312f31303020d7a3b8a3d3cd0d0a312f353020c6bbb9fb0d0a" ] ||
  fail "an item GBK cannot hold ran the job"
# Without a window manager Wine gives the focus back to no window when the box goes: a click does it.
click $((cx + 200)) $((cy + 60))
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 60 '祝福油|超级祝福油'
xdotool key Return  # Enter does nothing: no job, no box
sleep 1
xdotool search --onlyvisible --name '^信息：$' >/dev/null && fail "Enter started something"
click $((cx + 216)) $((cy + 160))
box=$(timeout 30 xdotool search --sync --name '^信息：$' | head -1) || fail "no message box after the job"
sleep 1
import -window root "$work/done.png"
close_box "$box"
[ "$(od -An -tx1 "$work/program/drops/a.txt" | tr -d ' \n')" = "312f353020c6bbb9fb0d0a" ] || fail "a.txt not cleaned"
[ ! -s "$work/program/drops/sub/b.txt" ] || fail "sub/b.txt not cleaned"

# Without a window manager Wine gives the focus back to no window when the box goes: a click does it.
click $((cx + 20)) $((cy + 120))
sleep 0.3
xdotool key Escape
for _ in $(seq 100); do [ -s "$work/status" ] && break; sleep 0.1; done
[ "$(cat "$work/status" 2>/dev/null)" = 0 ] || fail "exit status $(cat "$work/status" 2>/dev/null), want 0"
program_pid=
echo "window test: passed (docs/screenshot-windows.png)"
