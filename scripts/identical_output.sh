#!/usr/bin/env bash
# Runs the Linux velmora-clean and the Windows velmora-clean.exe (under Wine) on copies of the same generated
# trees and fails unless every file comes out byte for byte the same, with the same exit status and summary.
# identical_output.sh LINUX_BINARY WINDOWS_EXE   (Wine's WINEPREFIX and locale set by the caller)
set -euo pipefail
linux_bin=$(realpath "$1")
windows_exe=$(realpath "$2")
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT

items=$(python3 "$(dirname "$0")/make_drop_trees.py" "$work/original" --trees 4 --seed 7)
cp -a "$work/original" "$work/linux"
cp -a "$work/original" "$work/windows"

# The "!" lines of an output (every file left as it was, with its reason) without the tree's root, with "/"
# between names, sorted: each platform walks a folder in its own order.
left_alone() { # OUTPUT ROOT SEPARATOR
  local line rest
  { tr -d '\r' <"$1" | grep '^! ' || true; } | while IFS= read -r line; do
    rest=${line#"! $2$3"}
    [ "$3" = / ] || rest=${rest//"$3"/\/}
    printf '%s\n' "$rest"
  done | LC_ALL=C sort
}

failed=0
for tree in "$work/original"/tree*; do
  name=$(basename "$tree")
  linux_status=0
  "$linux_bin" --no-backup "$work/linux/$name" "$items" >"$work/$name.linux.out" 2>/dev/null || linux_status=$?
  windows_status=0
  windows_root=$(winepath -w "$work/windows/$name")
  wine "$windows_exe" --no-backup "$windows_root" "$items" >"$work/$name.windows.out" 2>/dev/null || windows_status=$?
  # The summary lines must agree; the listed paths differ only in their separator and drive.
  linux_summary=$(grep -v '^!\|^/' "$work/$name.linux.out" | tr -d '\r')
  windows_summary=$(grep -v '^!\|^[A-Z]:' "$work/$name.windows.out" | tr -d '\r')
  if [ "$linux_status" != "$windows_status" ] || [ "$linux_summary" != "$windows_summary" ]; then
    echo "$name: Linux gave $linux_status «$linux_summary», Windows $windows_status «$windows_summary»"
    failed=1
  fi
  # The same files left alone. The reason may differ where each system's own statistical Unicode test judges a
  # file that no encoding reads whole (GBK with a 00 byte, say): that is shown, not failed.
  linux_left=$(left_alone "$work/$name.linux.out" "$work/linux/$name" /)
  windows_left=$(left_alone "$work/$name.windows.out" "$windows_root" '\')
  if [ "$(sed 's/ ([^(]*)$//' <<<"$linux_left")" != "$(sed 's/ ([^(]*)$//' <<<"$windows_left")" ]; then
    echo "$name: files left alone on Linux «$linux_left», on Windows «$windows_left»"
    failed=1
  elif [ "$linux_left" != "$windows_left" ]; then
    echo "$name: the same files left alone, for other reasons:"
    diff <(echo "$linux_left") <(echo "$windows_left") | grep '^[<>]' | sed 's/^</  Linux:  /; s/^>/  Windows:/' || true
  fi
  echo "$name: $(echo "$linux_summary" | head -1), $(echo "$linux_left" | grep -c . || true) left alone"
done
if ! diff -r "$work/linux" "$work/windows"; then
  echo "output trees differ"
  failed=1
fi
changed=$(diff -rq "$work/original" "$work/linux" | wc -l || true)
echo "identical output: $(find "$work/original" -type f | wc -l) files, $changed changed by both builds alike"
exit $failed
