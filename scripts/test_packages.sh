#!/usr/bin/env bash
# Tests the packages in dist/ (made by scripts/package.sh) as a user gets them:
# - the Debian package: lintian finds no error, its dependencies resolve (apt-get, simulated), and unpacked
#   into a scratch root (dpkg -x) it holds what it should, velmora-clean tells its version and cleans a small
#   GBK tree to the expected bytes, and the window starts offscreen and keeps running;
# - the Windows installer, under Wine in a throwaway prefix with code page 936: it installs silently (/S)
#   into Program Files with a Start-menu entry and an uninstaller, installs again over itself, its
#   velmora-clean.exe writes the same bytes as the packaged Linux one on generated trees, and the uninstaller
#   (/S) removes the programs, the entries and the registry key;
# - the portable .zip: the two programs, the licence and the read-me (UTF-8 with a BOM, CR LF), and its
#   velmora-clean.exe tells its version.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh lintian dpkg-dev unzip python3 wine wine64 fonts-wine locales
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
if ! locale -a | grep -qi '^zh_CN\.utf-\?8$'; then
  echo 'zh_CN.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen zh_CN.UTF-8
fi

work=$(mktemp -d)
window_pid=
cleanup() {
  [ -z "$window_pid" ] || kill "$window_pid" 2>/dev/null || true
  [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "package test: $*" >&2
  exit 1
}
hex() { od -An -tx1 "$1" | tr -d ' \n'; }
# the one file in dist/ matching a pattern
one() {
  local found=(dist/$1)
  [ ${#found[@]} = 1 ] && [ -f "${found[0]}" ] || fail "want one dist/$1, found: ${found[*]}"
  echo "${found[0]}"
}

deb=$(one 'velmora_*_amd64.deb')
version=$(dpkg-deb -f "$deb" Version)
setup=$(one "Velmora-$version-win64-setup.exe")
zip=$(one "Velmora-$version-win64.zip")
echo "== packages of version $version"
ls -l "$deb" "$setup" "$zip"

echo "== $deb"
lintian_status=0
lintian --fail-on error --display-info "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$lintian_status" = 0 ] || fail "lintian found an error"
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *libqt6widgets6* && "$depends" == *libc6* ]] || fail "dependencies not computed: $depends"
apt-get install -s "$root/$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "dependencies do not resolve"; }

deb_root=$work/deb-root
dpkg -x "$deb" "$deb_root"
for path in usr/bin/velmora usr/bin/velmora-clean usr/share/applications/velmora.desktop \
  usr/share/icons/hicolor/{16x16,32x32,48x48,256x256}/apps/velmora.png usr/share/man/man1/velmora{,-clean}.1.gz \
  usr/share/man/zh_CN/man1/velmora-clean.1.gz \
  usr/share/doc/velmora/copyright usr/share/doc/velmora/changelog.gz; do
  [ -s "$deb_root/$path" ] || fail "the package lacks /$path"
done
# `man -L zh_CN velmora-clean` finds the Chinese page, and the English one stays the default.
man_title() { MANPATH=$deb_root/usr/share/man man "$@" velmora-clean 2>/dev/null | sed -n 3p; }
if command -v man >/dev/null; then
  [ "$(man_title -L zh_CN)" = 名称 ] || fail "man -L zh_CN velmora-clean shows: $(man_title -L zh_CN)"
  [ "$(LC_ALL=C man_title)" = NAME ] || fail "man velmora-clean shows: $(LC_ALL=C man_title)"
fi
clean=$deb_root/usr/bin/velmora-clean
[ "$("$clean" --version)" = "velmora-clean $version" ] || fail "velmora-clean --version: $("$clean" --version)"

# A small tree: GBK with CR LF, UTF-8 with a tab and doubled blanks, a file that empties, one named in upper
# case. 祝福油 D7A3 B8A3 D3CD, 苹果 C6BB B9FB, 超级祝福油 B3AC BCB6 D7A3 B8A3 D3CD. Its run record goes to the
# scratch folder, not to this account's state directory.
tree=$work/tree
mkdir -p "$tree/sub"
printf '1/100 \xd7\xa3\xb8\xa3\xd3\xcd\r\n1/50 \xc6\xbb\xb9\xfb\r\n' >"$tree/a.txt"
printf '1/50  \xe8\x8b\xb9\xe6\x9e\x9c\n1/9\t\xe7\xa5\x9d\xe7\xa6\x8f\xe6\xb2\xb9\n' >"$tree/sub/utf8.txt"
printf '1/10\t\xb3\xac\xbc\xb6\xd7\xa3\xb8\xa3\xd3\xcd\n' >"$tree/sub/c.txt"
printf '1/100 \xd7\xa3\xb8\xa3\xd3\xcd\r\n' >"$tree/b.TXT"
# In Chinese, as the line looked for below is; the language itself is the CLI tests' business.
LC_ALL=zh_CN.UTF-8 XDG_STATE_HOME=$work/state "$clean" "$tree" '祝福油|超级祝福油' >"$work/clean.out" ||
  fail "velmora-clean ended with $?: $(cat "$work/clean.out")"
[ "$(hex "$tree/a.txt")" = 312f353020c6bbb9fb0d0a ] || fail "a.txt: $(hex "$tree/a.txt")"
[ "$(hex "$tree/sub/utf8.txt")" = 312f353020c6bbb9fb0a ] || fail "sub/utf8.txt: $(hex "$tree/sub/utf8.txt")"
[ ! -s "$tree/sub/c.txt" ] || fail "sub/c.txt: $(hex "$tree/sub/c.txt")"
[ ! -s "$tree/b.TXT" ] || fail "b.TXT: $(hex "$tree/b.TXT")"
grep -q '^撤销本次清理：velmora-clean --undo ' "$work/clean.out" || fail "no run record: $(cat "$work/clean.out")"
XDG_STATE_HOME=$work/state "$clean" --undo "$tree" >"$work/undo.out" || fail "--undo ended with $?: $(cat "$work/undo.out")"
[ "$(hex "$tree/b.TXT")" = 312f31303020d7a3b8a3d3cd0d0a ] || fail "b.TXT was not put back: $(hex "$tree/b.TXT")"

QT_QPA_PLATFORM=offscreen "$deb_root/usr/bin/velmora" >"$work/window.log" 2>&1 &
window_pid=$!
sleep 2
kill -0 "$window_pid" 2>/dev/null || fail "the window ended at once: $(cat "$work/window.log")"
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
window_pid=
echo "Debian package: passed"

echo "== $setup"
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8
# No Mono or Gecko prompts, and no menu entries written into this account's desktop menu.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine cmd /c exit >/dev/null 2>&1 || true
wineserver -w
program_files="$WINEPREFIX/drive_c/Program Files/Velmora"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora'
start_menu() { find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/Velmora/*.lnk' -printf '%f\n' | sort | tr '\n' ' '; }

# Twice: the second run finds the first installation and removes it before installing, asking nothing.
for run in first second; do
  wine "$root/$setup" /S >/dev/null 2>&1 || fail "the $run silent install ended with $?"
  wineserver -w
done
for name in velmora.exe velmora-clean.exe Uninstall.exe LICENSE.txt README.zh-CN.txt; do
  [ -s "$program_files/$name" ] || fail "Program Files\\Velmora lacks $name"
done
[ "$(start_menu)" = "Uninstall.lnk Velmora 爆率清理.lnk " ] || fail "Start menu holds: $(start_menu)"
wine reg query "$uninstall_key" /v DisplayVersion 2>/dev/null | grep -q "$version" ||
  fail "no uninstall entry of version $version"
bash scripts/identical_output.sh "$clean" "$program_files/velmora-clean.exe"

wine "$program_files/Uninstall.exe" /S >/dev/null 2>&1 || fail "the silent uninstall ended with $?"
wineserver -w  # the uninstaller runs on from a copy of itself
[ ! -e "$program_files" ] || fail "left behind: $(find "$program_files")"
[ -z "$(start_menu)" ] || fail "Start menu still holds: $(start_menu)"
! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstall entry is still there"
echo "Windows installer: passed"

echo "== $zip"
unzip -q "$zip" -d "$work/zip"
top="Velmora-$version-win64"
listing=$(cd "$work/zip" && find . -type f | sort | tr '\n' ' ')
want="./$top/LICENSE.txt ./$top/README.zh-CN.txt ./$top/velmora-clean.exe ./$top/velmora.exe "
[ "$listing" = "$want" ] || fail "the .zip holds $listing"
readme=$work/zip/$top/README.zh-CN.txt
[ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "the read-me has no UTF-8 BOM"
grep -q $'\r$' "$readme" && ! grep -q $'[^\r]$' "$readme" || fail "the read-me's lines do not all end in CR LF"
zip_version=$(wine "$work/zip/$top/velmora-clean.exe" --version 2>/dev/null | tr -d '\r')
[ "$zip_version" = "velmora-clean $version" ] || fail "velmora-clean.exe --version: $zip_version"
echo "portable .zip: passed"
