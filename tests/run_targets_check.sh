#!/usr/bin/env bash
# The run command builds what runs and nothing else: scripts/run.sh builds the target tdw_run, whose inputs
# hold the three programs and every data file the programs read at run time, and no source of the test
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
inputs="$(ninja -C "$build" -t inputs tdw_run)"
status=0
for f in "$program/tdw" "$program/tidewise" "$program/tdw-dataserver" "${@/#/$program/}"; do
  if ! grep -qxF -- "$f" <<<"$inputs" && ! grep -qxF -- "'$f'" <<<"$inputs"; then
    echo "tdw_run does not build $f" >&2
    status=1
  fi
done
if grep -E "^'?($source/(tests|bench|fuzz)/|.*libgtest|.*libbenchmark)" <<<"$inputs" | head -n 5 | grep .; then
  echo "tdw_run builds test suites or benchmarks (above)" >&2
  status=1
fi
exit "$status"
