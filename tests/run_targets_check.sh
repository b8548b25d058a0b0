#!/usr/bin/env bash
# The run command builds what runs and nothing else: the target scripts/run.sh builds (tdw_run) has inputs
# that build the three programs and every data file the programs read at run time, and no source of the
# test suites or the benchmarks (those are the test command's to build). Needs the Ninja generator (else 77).
#   run_targets_check.sh BUILD_DIR SOURCE_DIR PROGRAM_DIR DATA_FILE...
set -euo pipefail
build="$1" source="$2" program="$3"
shift 3
if [[ ! -f "$build/build.ninja" ]]; then
  echo "not a Ninja build; skipped" >&2
  exit 77
fi
# The target the run command builds: what it hands scripts/setup.sh as TDW_BUILD_TARGET, or all of them
# (setup.sh's default) when it hands none.
setup_line="$(grep -m1 'scripts/setup.sh' "$source/scripts/run.sh" || true)"
if [[ -z "$setup_line" ]]; then
  echo "scripts/run.sh does not build through scripts/setup.sh" >&2
  exit 1
fi
target=all
if [[ "$setup_line" =~ TDW_BUILD_TARGET=([A-Za-z0-9_.-]+) ]]; then target="${BASH_REMATCH[1]}"; fi
build="$(cd "$build" && pwd)"
# Every command that building the target runs, whatever is built already.
if ! inputs="$(cd "$build" && ninja -t commands "$target")"; then
  echo "the build has no target $target, which scripts/run.sh builds" >&2
  exit 1
fi
status=0
for f in "$program/tdw" "$program/tidewise" "$program/tdw-dataserver" "${@/#/$program/}"; do
  # The commands name a file of the build folder relative to it, others by their whole path.
  rel="${f#"$build"/}"
  if ! grep -qF -e "$f" -e "$rel" <<<"$inputs"; then
    echo "$target does not build $f" >&2
    status=1
  fi
done
offending="$(grep -E "$source/(tests|bench|fuzz)/|[ /](tests|bench|fuzz)/CMakeFiles/|libgtest|libbenchmark" <<<"$inputs" |
  grep -oE '[^ ]*((tests|bench|fuzz)/|libgtest|libbenchmark)[^ ]*' | sort -u | head -n 5 || true)"
if [[ -n "$offending" ]]; then
  echo "$offending"
  echo "$target, which scripts/run.sh builds, builds test suites or benchmarks (above)" >&2
  status=1
fi
exit "$status"
