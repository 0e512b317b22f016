#!/usr/bin/env bash
# Builds Velmora for Windows on this Debian machine and tests it under Wine: every portable test of text/,
# sys/, clean/ and the CLI, and the window's own, by CTest on a virtual screen, the identical-output test of the
# Linux and Windows velmora-clean, Ctrl+C to velmora-clean.exe, and the window driven from outside on another.
# Wine runs in a throwaway prefix under the build directory, with code page 936 (zh_CN.UTF-8).
# test_windows.sh [DIR] (default build-windows); VELMORA_LINUX_CLEAN names a Linux velmora-clean already built
# for the comparison (scripts/test.sh gives its plain tree's), else one is built here.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-${VELMORA_WINDOWS_BUILD:-build-windows}}

# nlohmann/json and CLI11 are header-only: the Windows build takes Debian's headers; libssl-dev is for the Linux
# velmora-clean built for the comparison.
packages=(cmake ninja-build g++ libgtest-dev g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest
  nlohmann-json3-dev libcli11-dev libssl-dev wine wine64 fonts-wine fonts-wqy-microhei locales xvfb xdotool x11-utils
  imagemagick)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
if ((${#missing[@]})); then
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
if ! locale -a | grep -qi '^zh_CN\.utf-\?8$'; then
  echo 'zh_CN.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen zh_CN.UTF-8
fi

start=$(date +%s)
bash scripts/build_windows.sh "$build"
linux_clean=${VELMORA_LINUX_CLEAN:-}
if [ -z "$linux_clean" ]; then
  # The Linux velmora-clean for the comparison, built alone.
  bash scripts/build.sh "$build/linux" --target velmora-clean -- -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_APP=OFF \
    -DBUILD_TESTING=OFF >/dev/null
  linux_clean=$build/linux/cli/velmora-clean
fi

export WINEPREFIX=$root/$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=zh_CN.UTF-8 \
  LANG=zh_CN.UTF-8
# The window's tests in CTest make windows: a virtual screen for them, which the Wine server started here keeps.
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
exec 3>&-
export DISPLAY=:$(head -1 "$work/display")
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
# The first start builds the prefix (it may report the missing 32-bit half of Wine); every test after it
# starts in a moment.
wine cmd /c exit >/dev/null 2>&1 || true
wineserver -w
# One Wine server and its system processes (services, explorer) for the whole CTest run, started here with
# their output elsewhere. Left to the tests, the test whose wine happens to start them hands them its own output
# pipe, which they hold until the server quits: that test seems to take as long as the run (or times out), and a
# test starting while the server quits fails.
wineserver -p >/dev/null 2>&1
wine cmd /c exit >/dev/null 2>&1 || true
# Each test program is one Wine process that runs all its tests (a Wine start per test cost minutes).
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 1200
# The window test brings its own screen and Wine server.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
kill "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
unset DISPLAY
bash scripts/identical_output.sh "$linux_clean" "$build/cli/velmora-clean.exe"
bash scripts/ctrl_c_windows.sh "$build/cli/velmora-clean.exe"
bash scripts/window_test_windows.sh "$build/app/velmora.exe"
wineserver -k || true
echo "Windows tests: $(($(date +%s) - start)) s"
