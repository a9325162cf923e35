#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, every test again
# under AddressSanitizer and UndefinedBehaviorSanitizer (the panels' thread
# and destruction tests among them), every test a third time under
# ThreadSanitizer (a report fails the test; see tests/CMakeLists.txt and
# tests/tsan.supp), and a short fuzzing run of the library's reply handling.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAVIX_BUILD_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAVIX_SANITIZE=ON -DZAVIX_BUILD_TESTS=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 600

# A build directory of its own: ThreadSanitizer cannot share one with
# AddressSanitizer. The tests set their own TSAN_OPTIONS (halt on the first
# report, the Qt binaries' suppressions), after any given here.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAVIX_TSAN=ON -DZAVIX_BUILD_TESTS=ON >/dev/null
cmake --build build-tsan -j "$jobs"
ctest --test-dir build-tsan -j "$jobs" --output-on-failure --timeout 600

if [[ -x scripts/fuzz.sh ]]; then
  scripts/fuzz.sh
fi
