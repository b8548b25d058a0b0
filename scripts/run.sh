#!/usr/bin/env bash
# Installs what is missing, builds, starts the stand-in data server on loopback and the viewer on it.
# The server stops when the viewer ends. Extra arguments go to tdw-dataserver (e.g. --count 50000).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
# Only the three programs and the data they read (tdw_run): the test suites and benchmarks are the test
# command's to build.
TDW_BUILD_TARGET=tdw_run "$root/scripts/setup.sh" "$build"
prog="$build/progdir"
"$prog/tdw-dataserver" "$@" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
cd "$prog"
"$prog/tdw"
