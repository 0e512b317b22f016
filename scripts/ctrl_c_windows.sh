#!/usr/bin/env bash
# Ctrl+C to velmora-clean.exe as Wine delivers it (a SIGINT to the process becomes CTRL_C_EVENT): the file in
# progress is finished or its temporary file removed, the run stops, prints its summary and exits with 130.
# Under Wine no console control event can be sent from a test program, so this is the check of the handler.
# ctrl_c_windows.sh WINDOWS_EXE   (Wine's WINEPREFIX and locale set by the caller)
set -euo pipefail
exe=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import os
import sys

work = sys.argv[1]
os.makedirs(work + "/tree/d")
# About 24 MB, every other line listed: its save takes long enough to be interrupted.
lines = [("1/100 祝福油\r\n" if i % 2 == 0 else "1/50 苹果%d\r\n" % i).encode("gbk") for i in range(1600000)]
with open(work + "/tree/big.txt", "wb") as f:
    f.write(b"".join(lines))
with open(work + "/big.cleaned", "wb") as f:
    f.write(b"".join(lines[1::2]))
for i in range(20):
    with open("%s/tree/d/%d.txt" % (work, i), "wb") as f:
        f.write("1/100 祝福油\r\n1/50 苹果\r\n".encode("gbk"))
PY
cp "$work/tree/big.txt" "$work/big.old"

wine "$exe" "$(winepath -w "$work/tree")" 祝福油 >"$work/out" 2>/dev/null &
pid=$!
# Ctrl+C the moment the save of the big file has made its temporary file.
for _ in $(seq 3000); do
  compgen -G "$work/tree/.big.txt.velmora-*" >/dev/null && break
  sleep 0.01
done
kill -INT "$pid"
status=0
wait "$pid" || status=$?

fail() {
  echo "Ctrl+C: $*"
  exit 1
}
[ "$status" = 130 ] || fail "exit status $status, want 130"
[ -z "$(find "$work/tree" -name '*.velmora-*')" ] || fail "a temporary file was left: $(find "$work/tree" -name '*.velmora-*')"
cmp -s "$work/tree/big.txt" "$work/big.old" || cmp -s "$work/tree/big.txt" "$work/big.cleaned" ||
  fail "big.txt is neither the old file nor the cleaned one"
grep -q '^清理已中断。' "$work/out" || fail "no summary of an interrupted run: $(cat "$work/out")"
echo "Ctrl+C: passed ($(grep -c . "$work/out") lines printed, exit status 130)"
