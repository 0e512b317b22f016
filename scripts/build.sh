#!/usr/bin/env bash
# Configures and builds one build directory: build.sh DIR [--target T... --] [extra cmake options...]
# With --target only those targets (and what they need) are built. The tests are built unless an option says
# -DBUILD_TESTING=OFF: a directory that scripts/run.sh configured without them gets them back here.
# When ccache is installed every compile goes through it, its cache outside the clone (ccache's own folder, or
# CCACHE_DIR): a second clone or a rebuild compiles only what changed. VELMORA_CCACHE=0 turns it off.
set -euo pipefail
dir=$1
shift
targets=()
if [ "${1:-}" = --target ]; then
  shift
  while (($#)) && [ "$1" != -- ]; do
    targets+=("$1")
    shift
  done
  (($# == 0)) || shift
fi
launcher=()
if [ "${VELMORA_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null; then
  # Paths relative to the source root and no build folder in the hash: clones in other folders share the cache.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd "$(dirname "$0")/.." && pwd)} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
else
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER=)
fi
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  "${launcher[@]}" "$@"
if ((${#targets[@]})); then
  cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"
else
  cmake --build "$dir" -j "$(nproc)"
fi
