#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build, the sanitizer build, the fuzzers, the Windows build
# under Wine, and the packages.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
bash scripts/build.sh build -DVELMORA_WERROR=ON
ctest --test-dir build --output-on-failure -j "$(nproc)"
# Whatever the number of workers, a run gives the same bytes and the same lines: again with one, and with eight.
VELMORA_JOBS=1 ctest --test-dir build --output-on-failure -j "$(nproc)"
# With eight, each layer's tests in one process in a shuffled order: no test may lean on another's leftovers.
for test in build/text/text_test build/sys/sys_test build/droptext/droptext_test build/itemdb/itemdb_test build/clean/clean_test \
  build/clean/fault_test build/cli/cli_test build/app/core/window_core_test build/app/app_test; do
  (cd "$(dirname "$test")" && VELMORA_JOBS=8 "./$(basename "$test")" --gtest_shuffle --gtest_brief=1)
done
bash scripts/build.sh build-asan -DVELMORA_WERROR=ON -DVELMORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
# The workers under ThreadSanitizer: the job's, the edits', the check's and the command's tests with eight of
# them, the operations window's runs, and the gathering of a tree's items for the item box.
bash scripts/build.sh build-tsan -DVELMORA_WERROR=ON -DVELMORA_BUILD_APP=OFF -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
VELMORA_JOBS=8 TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" \
  -R '^(RunCleanTest|RunRecordTest|CleanCommand|RewriteDropFile|WindowRun|ItemCompletion|EditRunTest|EditCommand|RunCheck|OperationsView)'
# Each fuzz target for 45 s on top of its seeds: a crash or a broken property fails the run.
bash scripts/fuzz.sh 45
# The Windows build of the same sources, tested under Wine.
bash scripts/test_windows.sh
# The release packages, built as a release is, then installed and run as a user would.
bash scripts/package.sh
bash scripts/test_packages.sh
