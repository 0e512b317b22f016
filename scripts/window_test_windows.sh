#!/usr/bin/env bash
# The Windows window under Wine on a virtual 800 × 600 screen, checked from outside as a user sees it: the
# frame's size and centred place, the controls by their colours, an item GBK lacks refused with a box, Enter
# doing nothing; 预览 writing nothing and opening the 预览 dialog, 开始清理 there running the real job into the
# 清理结果 dialog (the unmatched item in red), its record folder opened, 撤销本次清理 giving the tree back byte
# for byte; Escape closing with status 0; at the next start the last inputs filled in, and the folder picker
# filling 编辑框1. Saves docs/screenshot-windows.png and docs/screenshot-windows-result.png.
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
# 462 × 259 client area is 468 × 288 as on Windows with its default metrics. Set in this prefix only.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Control Panel\Desktop\WindowMetrics' /v CaptionHeight /d -330 /f >/dev/null 2>&1
# The first start shows the design's texts: no inputs kept from an earlier test in this prefix.
wine reg delete 'HKCU\Software\Velmora' /f >/dev/null 2>&1 || true
# The run records of this prefix's user (%LOCALAPPDATA%\Velmora\runs).
runs=$(winepath -u "$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")/Velmora/runs
records() { ls "$runs" 2>/dev/null || true; }
# Nor a run that an earlier script of this prefix interrupted (the Ctrl+C test), which the window would name
# at its start instead of 准备就绪…
rm -rf "$runs"

# The program in a folder of its own, a drop tree beside it, started from elsewhere: "drops" typed into
# 编辑框1 must be found beside the program.
mkdir -p "$work/program/drops/sub" "$work/elsewhere"
cp "$exe" "$work/program/velmora.exe"
printf '1/100 \xd7\xa3\xb8\xa3\xd3\xcd\r\n1/50 \xc6\xbb\xb9\xfb\r\n' >"$work/program/drops/a.txt"  # 祝福油, 苹果
printf '1/10\t\xb3\xac\xbc\xb6\xd7\xa3\xb8\xa3\xd3\xcd\n' >"$work/program/drops/sub/b.txt"            # 超级祝福油
cp -a "$work/program/drops" "$work/drops.before"
unchanged() { diff -r "$work/drops.before" "$work/program/drops" >/dev/null; }
start_program() {
  rm -f "$work/status"
  (cd "$work/elsewhere" && wine "$work/program/velmora.exe" >/dev/null 2>&1; echo $? >"$work/status") &
  program_pid=$!
  window=$(timeout 60 xdotool search --sync --name '^Velmora$' | head -1) || fail "no window"
  sleep 1
}
wait_exit() {
  for _ in $(seq 100); do [ -s "$work/status" ] && break; sleep 0.1; done
  [ "$(cat "$work/status" 2>/dev/null)" = 0 ] || fail "exit status $(cat "$work/status" 2>/dev/null), want 0"
  program_pid=
}
start_program

geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
  /Width:/{w=$2} /Height:/{h=$2} END{print x","y" "w"x"h}')
[ "$geometry" = "166,156 468x288" ] || fail "frame at $geometry, want 166,156 468x288"
import -window root -crop 468x288+166+156 +repage "$work/idle.png"
cp "$work/idle.png" "$root/docs/screenshot-windows.png"

# Client coordinates → screen: the client starts inside a 3-pixel border below the 23-pixel caption.
cx=$((166 + 3))
cy=$((156 + 3 + 23))
# A click as a hand makes it: Wine misses a press and release that come in the same instant.
click() { # x y (screen)
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.2
  xdotool mouseup 1
}
# (grep reads them all: grep -q would leave the pipe early, which pipefail takes for a failure)
colours() { # image x y width height: the colours found there
  convert "$1" -crop "$4x$5+$2+$3" +repage -format %c histogram:info:- | tr 'A-F' 'a-f'
}
window_colours() { # x y width height (client)
  colours "$work/idle.png" $(($1 + 3)) $(($2 + 26)) "$3" "$4"
}
window_colours 70 12 370 16 | grep '#ffffff' >/dev/null || fail "编辑框1 is not white inside"
window_colours 70 52 370 16 | grep '#ffffff' >/dev/null || fail "编辑框2 is not white inside"
window_colours 68 72 372 48 | grep '#008080' >/dev/null || fail "the hint lines are not teal"
window_colours 8 8 56 24 | grep '#008080' >/dev/null && fail "爆率目录 is teal"
window_colours 264 148 112 24 | grep '#000000' >/dev/null || fail "标签_提示2 is not black"

geometry_of() { # window id: x y width height
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
shown() { xdotool search --onlyvisible --name "$1" >/dev/null; }
# Under Wine a click on a window that has just come up, or has just got the mouse back from another, is
# sometimes taken only to bring it to the front: click until the window named goes (a later click then lands
# on what lies beneath, where it must do nothing).
click_until_gone() { # name x y
  for _ in 1 2 3 4 5; do
    shown "$1" || return 0
    click "$2" "$3"
    sleep 1
  done
  shown "$1" && fail "$1 did not close"
  return 0
}
# The same for a click that opens a window: until the window named is there.
click_until_shown() { # name x y
  for _ in 1 2 3 4 5; do
    click "$2" "$3"
    for _ in $(seq 30); do shown "$1" && return 0; sleep 0.2; done
  done
  fail "$1 did not open"
}
# Closes the message box with its OK button, clicked: without a window manager the box does not reliably get
# the X keyboard focus.
close_box() { # window id
  local bx by bw bh
  read -r bx by bw bh < <(geometry_of "$1")
  click_until_gone '^信息：$' $((bx + bw / 2)) $((by + bh - 24))
}

# The result dialog opens at a client area of 600 × 440; its buttons sit on its bottom edge, 8 pixels in, 26
# high and as wide as their texts (at least 80): 打开记录文件夹 108 and 撤销本次清理 96 in this prefix's font.
dialog_client() { # window id: sets dx dy (client's bottom-left) and dr (client's right)
  local x y w h border
  read -r x y w h < <(geometry_of "$1")
  border=$(((w - 600) / 2))
  dx=$((x + border))
  dr=$((x + w - border))
  dy=$((y + h - border))
}
button_y() { echo $((dy - 8 - 13)); }
ok_x() { echo $((dr - 8 - 40)); }
start_cleaning_x() { echo $((dr - 8 - 80 - 6 - 40)); }
open_record_x() { echo $((dx + 8 + 54)); }
undo_x() { echo $((dx + 8 + 108 + 6 + 48)); }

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
unchanged || fail "an item GBK cannot hold ran the job"
# Without a window manager Wine gives the focus back to no window when the box goes: a click does it.
click $((cx + 200)) $((cy + 60))
sleep 0.3
xdotool key ctrl+a
# 银条 matches nothing: it shows in red.
xdotool type --delay 120 '祝福油|超级祝福油|银条'
xdotool key Return  # Enter does nothing: no job, no box, no dialog
sleep 1
shown '^信息：$' && fail "Enter started something"
shown '^预览$|^清理结果$' && fail "Enter started something"

# 预览: the job judged and nothing written, no record kept, the dialog in its preview form.
records_before=$(records)
click_until_shown '^预览$' $((cx + 128)) $((cy + 160))
shown '^信息：$' && fail "a preview showed a message box"
unchanged || fail "a preview wrote to the tree"
[ "$(records)" = "$records_before" ] || fail "a preview kept a run record"
dialog=$(xdotool search --onlyvisible --name '^预览$' | head -1)
sleep 1
dialog_client "$dialog"

# 开始清理 there: the real job, then the dialog of the real run.
click_until_shown '^清理结果$' "$(start_cleaning_x)" "$(button_y)"
shown '^预览$' && fail "the preview stayed open"
[ "$(od -An -tx1 "$work/program/drops/a.txt" | tr -d ' \n')" = "312f353020c6bbb9fb0d0a" ] || fail "a.txt not cleaned"
[ ! -s "$work/program/drops/sub/b.txt" ] || fail "sub/b.txt not cleaned"
record=$(comm -13 <(echo "$records_before") <(records))
[ "$(echo "$record" | wc -w)" = 1 ] || fail "the run kept ${record:-no} record"
dialog=$(xdotool search --onlyvisible --name '^清理结果$' | head -1)
sleep 1
dialog_client "$dialog"
read -r x y w h < <(geometry_of "$dialog")
import -window root -crop "${w}x${h}+$x+$y" +repage "$work/result.png"
cp "$work/result.png" "$root/docs/screenshot-windows-result.png"
colours "$work/result.png" 0 0 "$w" "$h" | grep '#ff0000' >/dev/null || fail "no item in red"

# 打开记录文件夹: the run's folder in the file manager (Wine's explorer, titled by the folder's name), closed
# again with its close box.
click_until_shown "^$record\$" "$(open_record_x)" "$(button_y)"
explorer=$(xdotool search --onlyvisible --name "^$record\$" | head -1)
sleep 1
read -r x y w h < <(geometry_of "$explorer")
click_until_gone "^$record\$" $((x + w - 14)) $((y + 13))

# 撤销本次清理, confirmed with 是, the left of the question's two buttons: the tree as it was.
click_until_shown '^撤销本次清理$' "$(undo_x)" "$(button_y)"
question=$(xdotool search --onlyvisible --name '^撤销本次清理$' | head -1)
sleep 1
read -r x y w h < <(geometry_of "$question")
click_until_gone '^撤销本次清理$' $((x + w / 2 - 38)) $((y + h - 26))
sleep 1
unchanged || fail "the undo did not give the tree back"
click_until_gone '^清理结果$' "$(ok_x)" "$(button_y)"

# Without a window manager Wine gives the focus back to no window when the dialog goes: a click does it.
click $((cx + 20)) $((cy + 120))
sleep 0.3
xdotool key Escape
wait_exit

# The next start: the last run's inputs are kept for this user and filled in, so 预览 alone runs.
wine reg query 'HKCU\Software\Velmora' /v directory 2>/dev/null | grep -q 'REG_SZ *drops' ||
  fail "the directory was not kept"
start_program
click_until_shown '^预览$' $((cx + 128)) $((cy + 160))
shown '^信息：$' && fail "the kept inputs did not run"
dialog=$(xdotool search --onlyvisible --name '^预览$' | head -1)
sleep 1
dialog_client "$dialog"
click_until_gone '^预览$' "$(ok_x)" "$(button_y)"
unchanged || fail "a preview wrote to the tree"

# "…": the folder picker opens in the folder 编辑框1 names; sub, chosen there, fills the box, which the next
# preview keeps.
click_until_shown '^选择爆率目录$' $((cx + 432)) $((cy + 20))
picker=$(xdotool search --onlyvisible --name '^选择爆率目录$' | head -1)
sleep 1
read -r x y w h < <(geometry_of "$picker")
# sub, the only entry, heads the list right of the folder tree; 打开 is the left of the two buttons below.
click $((x + 185)) $((y + 76))
sleep 0.5
click_until_gone '^选择爆率目录$' $((x + w - 120)) $((y + h - 24))
click $((cx + 20)) $((cy + 120))
click_until_shown '^预览$' $((cx + 128)) $((cy + 160))
dialog=$(xdotool search --onlyvisible --name '^预览$' | head -1)
sleep 1
dialog_client "$dialog"
click_until_gone '^预览$' "$(ok_x)" "$(button_y)"
wine reg query 'HKCU\Software\Velmora' /v directory 2>/dev/null | grep -q 'REG_SZ .*\\drops\\sub' ||
  fail "the folder picked did not fill 编辑框1"

click $((cx + 20)) $((cy + 120))
sleep 0.3
xdotool key Escape
wait_exit
echo "window test: passed (docs/screenshot-windows.png, docs/screenshot-windows-result.png)"
