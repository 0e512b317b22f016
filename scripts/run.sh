#!/usr/bin/env bash
# Sets up, builds the two programs alone (no tests, benchmark or fuzzers) and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DBUILD_TESTING=OFF
exec build/app/velmora "$@"
