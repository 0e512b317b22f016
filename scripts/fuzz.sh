#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time, as many at once as there are cores;
# fails when one finds a crash or a broken property. Usage: fuzz.sh [SECONDS_EACH] [BUILD_DIR]
# (default 60 s, build-fuzz). A BUILD_DIR already configured with -DVELMORA_FUZZ=ON (scripts/test.sh's clang
# tree, which also holds the sanitizers' tests) is used as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build-fuzz}
targets=(fuzz_trim_spaces fuzz_split_at fuzz_utf8_to_units fuzz_looks_like_utf8 fuzz_clean_drop_text fuzz_read_item_table
  fuzz_edit_drop_text fuzz_read_workbook)

if ! grep -q '^VELMORA_FUZZ:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMORA_FUZZ=ON -DVELMORA_BUILD_APP=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# One target's run: its whole time on top of its seeds, new inputs in a scratch folder (the seeds in the
# repository stay as they are), its summary lines in a log of its own. A crash leaves crash-*/leak-*/timeout-*/
# oom-* in the target's own artefact folder.
fuzz_one() {
  local target=$1 work="$build/fuzz/corpus-$1" found="$build/fuzz/found-$1/" max_len=4096
  mkdir -p "$work" "$found"
  # A workbook's compound file takes three 512-byte sectors before its stream.
  [ "$target" != fuzz_read_workbook ] || max_len=16384
  (cd "$build/fuzz" && ./"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="found-$target/" "corpus-$target" "$OLDPWD/fuzz/corpus/$target" 2>&1) |
    tail -n 25 >"$build/fuzz/$target.log" || true
}

at_once=$(nproc)
running=0
for target in "${targets[@]}"; do
  rm -rf "$build/fuzz/found-$target"
  fuzz_one "$target" &
  running=$((running + 1))
  if ((running >= at_once)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=0
for target in "${targets[@]}"; do
  echo "== $target: ${seconds} s"
  grep -E "^(stat::number_of_executed_units|Done|==[0-9]+==|SUMMARY|.*property broken|artifact_prefix|Test unit written)" \
    "$build/fuzz/$target.log" || true
  if compgen -G "$build/fuzz/found-$target/*" >/dev/null; then
    echo "$target failed: see $build/fuzz/found-$target/" >&2
    failed=1
  fi
done
exit "$failed"
