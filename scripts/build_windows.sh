#!/usr/bin/env bash
# Cross-builds Velmora for 64-bit Windows: build_windows.sh [DIR] (default build-windows) gives DIR/app/velmora.exe
# (the window) and DIR/cli/velmora-clean.exe (the command), both linked statically, with the tests beside them.
# The header-only libraries (nlohmann/json, CLI11) are Debian's, from scripts/setup.sh; SHA-256 is Windows' own
# (CNG, bcrypt.dll).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}
bash scripts/build.sh "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_WERROR=ON
