#!/usr/bin/env bash
# Installs the build into a fresh prefix, starts the installed stand-in data server on the programs'
# default address, then the installed launcher the way the desktop entry does: the launcher must find
# nothing to update on the server and start the viewer from the installed program folder, which keeps
# running.
#   install_run_check.sh BUILD_DIR PREFIX
set -euo pipefail
build="$1"
prefix="$2"

# In a network of its own where the system allows one, so a server the user runs on the default
# address neither disturbs the check nor is disturbed by it.
if [[ -z "${TDW_CHECK_NETNS:-}" ]] && command -v unshare >/dev/null && command -v ip >/dev/null; then
  for flags in -n -rn; do
    if unshare $flags true 2>/dev/null; then
      exec env TDW_CHECK_NETNS=1 unshare $flags bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
    fi
  done
fi
work="$(mktemp -d)"
server_pid=""
viewer_pid=""
cleanup() {
  [[ -n "$viewer_pid" ]] && kill -9 "$viewer_pid" 2>/dev/null || true
  [[ -n "$server_pid" ]] && kill -9 "$server_pid" 2>/dev/null || true
  rm -rf "$work" "$prefix"
}
trap cleanup EXIT

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
folder="$prefix/share/tidewise"

# The programs keep their own state (the proxy key, the single-instance lock) apart from the user's.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen

# The programs' default address must be free: a demo server already running there is not ours to test.
if (exec 3<>/dev/tcp/127.0.0.1/8617) 2>/dev/null; then
  echo "something already listens on 127.0.0.1:8617; skipped" >&2
  exit 77
fi

# Nothing to update: an update folder with an empty file list.
mkdir -p "$work/updates/updates/files"
"$prefix/bin/tdw-dataserver" --count 200 --udp-port 0 --update-folder "$work/updates" \
  >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 150); do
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
for _ in $(seq 1 300); do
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
  cat "$work/launcher.log" >&2
  exit 1
fi
cwd="$(readlink "/proc/$viewer_pid/cwd")"
if [[ "$cwd" != "$folder" ]]; then
  echo "the viewer runs in $cwd, not in its program folder $folder" >&2
  exit 1
fi
wait "$launcher_pid" || { echo "the launcher failed" >&2; cat "$work/launcher.log" >&2; exit 1; }

# The viewer came up: it is still running a few seconds on.
sleep 3
if ! kill -0 "$viewer_pid" 2>/dev/null; then
  echo "the installed viewer ended at once" >&2
  exit 1
fi
echo "the installed launcher started the installed viewer in its program folder"
