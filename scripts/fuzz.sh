#!/usr/bin/env bash
# Builds the libFuzzer targets under fuzz/ with clang into build-fuzz/ and, when a target is named, runs it.
#   scripts/fuzz.sh                      build every target
#   scripts/fuzz.sh TARGET [SECONDS]     build, then fuzz TARGET for SECONDS (default 120) with the
#                                        corpus in build-fuzz/corpus/TARGET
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
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

if [[ -n "$target" ]]; then
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  if [[ -d "$root/fuzz/seeds/$target" ]]; then cp -n "$root/fuzz/seeds/$target"/* "$corpus"/ 2>/dev/null || true; fi
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  cd "$build"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 "$corpus"
fi
