#!/usr/bin/env bash
# Installs what building, testing and running Velmora need on a Debian machine, and any further Debian
# packages named as arguments (the screenshot and Windows scripts name theirs).
set -euo pipefail
# The libraries: Qt 6 (the window), GoogleTest, nlohmann/json and CLI11 (header-only, for the Windows build too),
# and OpenSSL's libcrypto (SHA-256).
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev qt6-base-dev qt6-translations-l10n
  nlohmann-json3-dev libcli11-dev libssl-dev fonts-wqy-microhei clang libclang-rt-14-dev "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${missing[@]}"
fi
