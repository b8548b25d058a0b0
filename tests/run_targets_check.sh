#!/usr/bin/env bash
# The run command builds what runs and nothing else: scripts/run.sh builds the target tdw_run, whose inputs
# build the three programs and every data file the programs read at run time, and no source of the test
# suites or the benchmarks (those are the test command's to build). Needs the Ninja generator (else 77).
#   run_targets_check.sh BUILD_DIR SOURCE_DIR PROGRAM_DIR DATA_FILE...
set -euo pipefail
build="$1" source="$2" program="$3"
shift 3
if [[ ! -f "$build/build.ninja" ]]; then
  echo "not a Ninja build; skipped" >&2
  exit 77
fi
if ! grep -q '^TDW_BUILD_TARGET=tdw_run ' "$source/scripts/run.sh"; then
  echo "scripts/run.sh does not build the target tdw_run" >&2
  exit 1
fi
build="$(cd "$build" && pwd)"
# Every command that building tdw_run runs, whatever is built already.
inputs="$(cd "$build" && ninja -t commands tdw_run)"
status=0
for f in "$program/tdw" "$program/tidewise" "$program/tdw-dataserver" "${@/#/$program/}"; do
  # The commands name a file of the build folder relative to it, others by their whole path.
  rel="${f#"$build"/}"
  if ! grep -qF -e "$f" -e "$rel" <<<"$inputs"; then
    echo "tdw_run does not build $f" >&2
    status=1
  fi
done
if grep -E "$source/(tests|bench|fuzz)/|[ /](tests|bench|fuzz)/CMakeFiles/|libgtest|libbenchmark" <<<"$inputs" | head -n 5 | grep .; then
  echo "tdw_run builds test suites or benchmarks (above)" >&2
  status=1
fi
exit "$status"
