#!/usr/bin/env bash
# Configures and builds one build directory: build.sh DIR [extra cmake options...]
# The tests are built unless an option says -DBUILD_TESTING=OFF: a directory that scripts/run.sh configured
# without them gets them back here.
set -euo pipefail
dir=$1
shift
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON "$@"
cmake --build "$dir" -j "$(nproc)"
