#!/usr/bin/env bash
# Set-up, then the whole test suite through CTest, built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-asan"
"$root/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DTDW_SANITIZE=ON -DTDW_BENCH=OFF
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
# The sanitizers make every program several times slower: the tests' deadlines (and CTest's time-outs) grow
# by this factor. The waits end on their events, so a larger factor only makes a failure take longer to show.
export TDW_TEST_TIMEOUT_SCALE="${TDW_TEST_TIMEOUT_SCALE:-3}"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
