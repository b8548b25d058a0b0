#!/usr/bin/env bash
# Builds the libFuzzer targets under fuzz/ with clang into build-fuzz/ and, when a target is named, runs it.
#   scripts/fuzz.sh                      build every target
#   scripts/fuzz.sh TARGET [SECONDS]     build, then fuzz TARGET for SECONDS (default 120) with the
#                                        corpus in build-fuzz/corpus/TARGET
#   scripts/fuzz.sh all [SECONDS]        build, then fuzz every target in turn, SECONDS each; the exit status
#                                        is that of the first target that failed
# TDW_FUZZ_JOBS sets the build's parallel jobs (default 3).
# The whole tree is compiled with -fsanitize=fuzzer-no-link plus AddressSanitizer and UndefinedBehavior-
# Sanitizer, so the libraries under test report coverage; only the targets link libFuzzer's main.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
target="${1:-}"
seconds="${2:-120}"

if ! command -v clang++ >/dev/null; then
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq clang
fi

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
gen=()
if command -v ninja >/dev/null; then gen=(-G Ninja); fi
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" "${gen[@]}" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DTDW_FUZZ=ON -DTDW_TESTS=OFF -DTDW_BENCH=OFF
fi
targets=()
for src in "$root"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
cmake --build "$build" -j"${TDW_FUZZ_JOBS:-3}" --target "${targets[@]}"

run_one() {
  local name="$1"
  local corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  if [[ -d "$root/fuzz/seeds/$name" ]]; then cp -n "$root/fuzz/seeds/$name"/* "$corpus"/ 2>/dev/null || true; fi
  # Leaks are checked after every input that allocated more than it freed; the suppressions are the test
  # suite's (libraries that keep caches for the life of the process).
  (cd "$build" && ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
     LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
     UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
     "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 "$corpus")
}

if [[ "$target" == "all" ]]; then
  status=0
  for name in "${targets[@]}"; do
    echo "== $name: $seconds s"
    if ! run_one "$name"; then
      echo "== $name failed" >&2
      [[ $status -ne 0 ]] || status=1
    fi
  done
  exit "$status"
elif [[ -n "$target" ]]; then
  run_one "$target"
fi
