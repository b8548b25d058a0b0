#!/usr/bin/env bash
# Installs the Debian packages the project needs (only what is missing), then configures and builds.
#   scripts/setup.sh [BUILD_DIR] [extra cmake arguments...]
# TDW_BUILD_TARGET names the one target to build (default: all of them, the test suites included).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true

mapfile -t pkgs < <(grep -v '^\s*#' "$root/scripts/packages.txt" | sed '/^\s*$/d')
missing=()
for p in "${pkgs[@]}"; do
  # Node.js and npm read the chart sources: a machine that ships its own (not from Debian) keeps them.
  if [[ "$p" == nodejs ]] && command -v node >/dev/null; then continue; fi
  if [[ "$p" == npm ]] && command -v npm >/dev/null; then continue; fi
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

gen=()
if command -v ninja >/dev/null; then gen=(-G Ninja); fi
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" "${gen[@]}" "$@"
else
  cmake -S "$root" -B "$build" "$@"
fi
target=()
if [[ -n "${TDW_BUILD_TARGET:-}" ]]; then target=(--target "$TDW_BUILD_TARGET"); fi
cmake --build "$build" -j"$(nproc)" "${target[@]}"
