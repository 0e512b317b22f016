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

failed=0
for tree in "$work/original"/tree*; do
  name=$(basename "$tree")
  linux_status=0
  "$linux_bin" --no-backup "$work/linux/$name" "$items" >"$work/$name.linux.out" 2>/dev/null || linux_status=$?
  windows_status=0
  wine "$windows_exe" --no-backup "$(winepath -w "$work/windows/$name")" "$items" >"$work/$name.windows.out" 2>/dev/null ||
    windows_status=$?
  # The summary lines must agree; the listed paths differ only in their separator and drive.
  linux_summary=$(grep -v '^!\|^/' "$work/$name.linux.out" | tr -d '\r')
  windows_summary=$(grep -v '^!\|^[A-Z]:' "$work/$name.windows.out" | tr -d '\r')
  if [ "$linux_status" != "$windows_status" ] || [ "$linux_summary" != "$windows_summary" ]; then
    echo "$name: Linux gave $linux_status «$linux_summary», Windows $windows_status «$windows_summary»"
    failed=1
  fi
  echo "$name: $(echo "$linux_summary" | head -1)"
done
if ! diff -r "$work/linux" "$work/windows"; then
  echo "output trees differ"
  failed=1
fi
changed=$(diff -rq "$work/original" "$work/linux" | wc -l || true)
echo "identical output: $(find "$work/original" -type f | wc -l) files, $changed changed by both builds alike"
exit $failed
