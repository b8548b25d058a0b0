#!/usr/bin/env bash
# Installs the build into a fresh prefix outside the build and source trees, takes both trees away, then
# runs the installed programs: the installed stand-in data server on the programs' default address, with an
# update folder given by a relative path, and the installed launcher the way the desktop entry does. The
# launcher must take the signed update the server offers (an install carries no private key: the server is
# given the build's with --update-key) and start the viewer from the installed program folder, which keeps
# running.
#   install_run_check.sh BUILD_DIR SOURCE_DIR
#
# The trees are taken away in a mount namespace of the check's own, where an empty file system is mounted
# over each: the programs see them deleted, while the trees themselves stay untouched. Where the system
# allows no such namespace the check is skipped (77).
set -euo pipefail

if [[ -z "${TDW_CHECK_HIDDEN:-}" ]]; then
  build="$(cd "$1" && pwd)"
  source="$(cd "$2" && pwd)"
  if ! command -v unshare >/dev/null || ! command -v ip >/dev/null || ! unshare -rmn true 2>/dev/null; then
    echo "no mount and network namespace of our own (unshare -rmn, ip); skipped" >&2
    exit 77
  fi
  work="$(mktemp -d)"
  case "$work/" in
    "$build"/*|"$source"/*) echo "the temporary folder $work lies in a tree the check removes" >&2; exit 1 ;;
  esac
  trap 'rm -rf "$work"' EXIT
  prefix="$work/prefix"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  # The key the build made for itself signs the lists; a build given its public key has none to sign with.
  if [[ ! -f "$build/update-keys/update_signing.key" ]]; then
    echo "no private update key in the build (TDW_UPDATE_PUBKEY given); skipped" >&2
    exit 77
  fi
  install -m 600 "$build/update-keys/update_signing.key" "$work/update.key"
  # This script and the leak checker's suppressions live in the source tree: they are used from copies.
  cp "$0" "$work/check.sh"
  cp "$source/tests/lsan.supp" "$work/lsan.supp"
  if [[ -n "${LSAN_OPTIONS:-}" ]]; then export LSAN_OPTIONS="${LSAN_OPTIONS//$source\/tests\/lsan.supp/$work/lsan.supp}"; fi
  unset TDW_SOURCE_DIR TDW_PROGRAM_DIR TDW_BINARY_DIR
  cd "$work"
  status=0
  TDW_CHECK_HIDDEN=1 unshare -rmn bash -c '
    set -e
    mount -t tmpfs -o size=1m tidewise-removed "$1"
    mount -t tmpfs -o size=1m tidewise-removed "$2"
    ip link set lo up
    exec bash "$3/check.sh" "$3"' _ "$build" "$source" "$work" || status=$?
  exit "$status"
fi

# --- From here on the build and source trees are gone.
work="$1"
prefix="$work/prefix"
folder="$prefix/share/tidewise"
server_pid=""
viewer_pid=""
cleanup() {
  [[ -n "$viewer_pid" ]] && kill -9 "$viewer_pid" 2>/dev/null || true
  [[ -n "$server_pid" ]] && kill -9 "$server_pid" 2>/dev/null || true
}
trap cleanup EXIT

# The programs keep their own state (the proxy key, the single-instance lock) apart from the user's.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen

# The waits below grow with the tests' deadline scale (tests/support/eventwait.h), which this script reads too.
scaled() { awk -v n="$1" -v s="${TDW_TEST_TIMEOUT_SCALE:-1}" 'BEGIN { if (!(s + 0 > 1)) s = 1; printf "%d", n * s }'; }

# One new file for the viewer's folder, in an update folder named relative to the working folder.
cd "$work"
mkdir -p served/updates/files
echo "installed by the update" >served/updates/files/update-note.txt
"$prefix/bin/tdw-dataserver" --count 200 --udp-port 0 --update-folder served --update-key "$work/update.key" \
  >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 "$(scaled 150)"); do
  if (exec 3<>/dev/tcp/127.0.0.1/8617) 2>/dev/null; then break; fi
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "the installed stand-in server did not start" >&2
    cat "$work/server.log" >&2
    exit 1
  fi
  sleep 0.2
done

"$prefix/bin/tidewise" >"$work/launcher.log" 2>&1 &
launcher_pid=$!

# The viewer is started detached from the launcher: find it by its program file.
for _ in $(seq 1 "$(scaled 300)"); do
  exe="$(find /proc -maxdepth 2 -path '/proc/[0-9]*/exe' -lname "$folder/tdw" 2>/dev/null | head -n 1 || true)"
  if [[ -n "$exe" ]]; then
    viewer_pid="${exe#/proc/}"
    viewer_pid="${viewer_pid%/exe}"
    break
  fi
  sleep 0.2
done
if [[ -z "$viewer_pid" ]]; then
  echo "the installed launcher did not start the installed viewer" >&2
  cat "$work/launcher.log" "$work/server.log" >&2
  exit 1
fi
cwd="$(readlink "/proc/$viewer_pid/cwd")"
if [[ "$cwd" != "$folder" ]]; then
  echo "the viewer runs in $cwd, not in its program folder $folder" >&2
  exit 1
fi
wait "$launcher_pid" || { echo "the launcher failed" >&2; cat "$work/launcher.log" >&2; exit 1; }
if ! cmp -s served/updates/files/update-note.txt "$folder/update-note.txt"; then
  echo "the launcher did not install the update of the folder given as a relative path" >&2
  cat "$work/launcher.log" "$work/server.log" >&2
  exit 1
fi

# The viewer came up: it is still running a few seconds on.
sleep 3
if ! kill -0 "$viewer_pid" 2>/dev/null; then
  echo "the installed viewer ended at once" >&2
  exit 1
fi
echo "with the build and source trees gone, the installed launcher took the update and started the viewer"
