#!/usr/bin/env bash
# Builds tdw_bench in Release and runs it; arguments go to Google Benchmark (e.g. --benchmark_filter=Store).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-release"
"$root/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTDW_TESTS=OFF
"$build/bench/tdw_bench" "$@"
