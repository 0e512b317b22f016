#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time; fails when one finds a crash or
# a broken property. Usage: fuzz.sh [SECONDS_EACH] [BUILD_DIR]   (default 60 s, build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build-fuzz}
targets=(fuzz_trim_spaces fuzz_split_at fuzz_utf8_to_units fuzz_looks_like_utf8 fuzz_clean_drop_text fuzz_read_item_table
  fuzz_edit_drop_text fuzz_read_workbook)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_FUZZ=ON -DVELMORA_BUILD_APP=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

for target in "${targets[@]}"; do
  # New inputs go to a scratch folder; the seeds in the repository stay as they are.
  work="$build/fuzz/corpus-$target"
  mkdir -p "$work"
  echo "== $target: ${seconds} s"
  # A workbook's compound file takes three 512-byte sectors before its stream.
  max_len=4096
  if [ "$target" = fuzz_read_workbook ]; then max_len=16384; fi
  (cd "$build/fuzz" && ./"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 "corpus-$target" "$OLDPWD/fuzz/corpus/$target" 2>&1) | tail -n 25 |
    grep -E "^(stat::number_of_executed_units|Done|==[0-9]+==|SUMMARY|.*property broken|artifact_prefix|Test unit written)" || true
  # A crash leaves crash-*/leak-*/timeout-* beside the target and makes the run fail.
  if compgen -G "$build/fuzz/crash-*" >/dev/null || compgen -G "$build/fuzz/leak-*" >/dev/null ||
    compgen -G "$build/fuzz/timeout-*" >/dev/null || compgen -G "$build/fuzz/oom-*" >/dev/null; then
    echo "$target failed: see $build/fuzz/" >&2
    exit 1
  fi
done
