#!/usr/bin/env bash
# Builds the release packages into dist/, the two programs alone (no tests), each platform in its own build
# directory under build-package/:
#   velmora_<version>_amd64.deb             Debian package (CPack DEB, dependencies by dpkg-shlibdeps)
#   Velmora-<version>-win64-setup.exe       Windows installer (CPack NSIS, cross-built with mingw-w64)
#   Velmora-<version>-win64.zip             the same programs without installing (CPack ZIP)
# scripts/test_packages.sh then tests them as a user gets them.
# package.sh --from LINUX_DIR WINDOWS_DIR packs the programs of two build directories already built instead (the
# tests' trees, as scripts/test.sh does): CPack installs only the programs and their notes, never a test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --no-install-recommends dpkg-dev file nsis g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64

# The same sources give the same packages: file times and the changelog's date are the last commit's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH

# Debian's own compiler and linker flags for packages, hardening included. Warnings do not stop a package
# (scripts/test.sh builds with -Werror): _FORTIFY_SOURCE adds warnings of its own.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
if [ "${1:-}" = --from ]; then
  linux=$2
  windows=$3
else
  linux=build-package/linux
  cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVELMORA_WERROR=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
  windows=build-package/windows
  cmake -S . -B "$windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DVELMORA_WERROR=OFF
fi
cmake --build "$linux" -j "$(nproc)"
cmake --build "$windows" -j "$(nproc)"

rm -f "$linux"/*.deb "$windows"/*.exe "$windows"/*.zip
(cd "$linux" && cpack)
(cd "$windows" && cpack)

rm -rf dist
mkdir dist
cp "$linux"/*.deb "$windows"/*.exe "$windows"/*.zip dist/
ls -l dist
