#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks, on a virtual X server, that the windows of the
# installed launcher and viewer carry the window class that the installed desktop entry's StartupWMClass
# names, so the desktop ties both windows to the entry. Only a real X server sets WM_CLASS, so this is a
# developer check beside check-click.sh (needs xvfb, xauth and x11-utils), not part of the test suite.
#   scripts/check-wm-class.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
for tool in xvfb-run xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "check-wm-class: needs $tool (xvfb, x11-utils)" >&2; exit 2; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
wanted="$(sed -n 's/^StartupWMClass=//p' "$work/prefix/share/applications/tidewise.desktop")"
[[ -n "$wanted" ]] || { echo "check-wm-class: the desktop entry names no StartupWMClass" >&2; exit 1; }

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The class of the first top-level window whose WM_CLASS instance is $2, after the program $1 had time to
# show it.
probe='
  program=$1 instance=$2
  QT_QPA_PLATFORM=xcb "$program" >/dev/null 2>&1 & pid=$!
  for _ in $(seq 1 40); do
    sleep 0.5
    for id in $(xwininfo -root -children | sed -n "s/^ *\(0x[0-9a-f]*\) .*/\1/p"); do
      line=$(xprop -id "$id" WM_CLASS 2>/dev/null || true)
      if [[ "$line" == *"= \"$instance\", "* ]]; then
        kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
        echo "$line" | sed "s/.*, \"\(.*\)\"$/\1/"
        exit 0
      fi
    done
  done
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  exit 1'
status=0
for program in tidewise tdw; do
  class="$(xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "$probe" _ "$work/prefix/share/tidewise/$program" "$program")" || {
    echo "check-wm-class: no window of the installed $program appeared" >&2
    status=1
    continue
  }
  if [[ "$class" == "$wanted" ]]; then
    echo "check-wm-class: $program's window class $class matches StartupWMClass"
  else
    echo "check-wm-class: $program's window class is \"$class\", the desktop entry names \"$wanted\"" >&2
    status=1
  fi
done
exit "$status"
