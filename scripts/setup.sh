#!/usr/bin/env bash
# Installs what building, testing and running Velmora need on a Debian machine, and any further Debian
# packages named as arguments (the screenshot and Windows scripts name theirs): those after
# --no-install-recommends come without the packages they only recommend. One `apt-get update` at most.
set -euo pipefail
# The libraries: Qt 6 (the window), GoogleTest, nlohmann/json and CLI11 (header-only, for the Windows build too),
# and OpenSSL's libcrypto (SHA-256); clang for the sanitizers and fuzzers; ccache, which scripts/build.sh uses
# when it is there, so that a rebuild compiles only what changed.
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev qt6-base-dev qt6-translations-l10n
  nlohmann-json3-dev libcli11-dev libssl-dev fonts-wqy-microhei clang libclang-rt-14-dev ccache)
plain=()
lean=()
recommends=yes
for p in "${packages[@]}" "$@"; do
  if [ "$p" = --no-install-recommends ]; then
    recommends=no
    continue
  fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" && continue
  if [ $recommends = yes ]; then plain+=("$p"); else lean+=("$p"); fi
done
if ((${#plain[@]} + ${#lean[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  ((${#plain[@]} == 0)) || DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${plain[@]}"
  ((${#lean[@]} == 0)) || DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${lean[@]}"
fi
