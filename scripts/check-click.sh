#!/usr/bin/env bash
# Developer check on a real X server (Xvfb), in two steps.
#  1. A left click on a vessel of the chart fills the details panel: the stand-in data server (small
#     fleet, fixed seed) and the viewer on the vector world chart; a vessel symbol is found in a
#     screenshot, clicked with xdotool, and the side panel of the screenshots before and after the
#     click is compared.
#  2. Live positions arrive: a second run (the full fleet, polls five minutes apart) opens over the
#     Strait of Dover, zooms in with the wheel over its busiest part until the live-position light
#     turns green, and finds a vessel symbol that moved between two screenshots taken a few seconds
#     apart with no poll between.
#     The viewer's live socket uses the fixed UDP port of the build, so the whole check runs in a
#     network namespace of its own when `unshare -rn` is allowed (else on this machine's loopback).
#
#   scripts/check-click.sh OUTDIR [BUILD_DIR]
#
# Writes OUTDIR/before.png, OUTDIR/after.png, OUTDIR/panel-before.png, OUTDIR/panel-after.png,
# OUTDIR/live-1.png, OUTDIR/live-2.png and the programs' logs. Exit status: 0 both checks passed, 1 one
# failed, 2 a check could not run. Needs xvfb, xauth, xdotool, imagemagick and python3; the build must be
# done (scripts/setup.sh). Environment: CHECK_CLICK_COUNT (vessels, default 300), CHECK_CLICK_SEED
# (default 7).
set -uo pipefail

inside=0
case "${1:-}" in
  --inside-x) inside=1; shift ;;
  --inside-x-live) inside=2; shift ;;
esac

# A network of its own (only loopback), so that the fixed live-position port is free and nothing of
# this machine's servers is touched.
if [[ $inside == 0 && -z "${CHECK_CLICK_NETNS:-}" ]] && unshare -rn true 2>/dev/null; then
  CHECK_CLICK_NETNS=1 exec unshare -rn "$0" "$@"
fi
if [[ -n "${CHECK_CLICK_NETNS:-}" && $inside == 0 ]]; then
  ip link set lo up 2>/dev/null || python3 -c 'import socket, fcntl, struct
s = socket.socket(); SIOCGIFFLAGS, SIOCSIFFLAGS = 0x8913, 0x8914
r = fcntl.ioctl(s, SIOCGIFFLAGS, struct.pack("16sH", b"lo", 0))
fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sH", b"lo", struct.unpack("16sH", r)[1] | 1))'
fi

out="${1:-}"
if [[ -z "$out" ]]; then
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${2:-$root/build}"

# ---- inside the X server ------------------------------------------------------------------------

# Saves the whole screen.
shot() { import -window root "$1"; }

# Python that reads a binary PPM picture from the standard input into its width w and its RGB bytes px.
read_ppm='
import sys
data = sys.stdin.buffer.read()
fields, i = [], 0
while len(fields) < 4:
    while data[i:i + 1].isspace(): i += 1
    j = i
    while not data[j:j + 1].isspace(): j += 1
    fields.append(data[i:j]); i = j
w = int(fields[1]); px = data[i + 1:]
'

# The vessel symbols inside a rectangle of a screenshot: one "x y pixels" line each (the centre and
# the size of a blob of vivid pixels of at most maxPixels).
vessel_blobs() {
  local png=$1 left=$2 top=$3 right=$4 bottom=$5 maxPixels=$6
  convert "$png" ppm:- | python3 -c "$read_ppm"'
x0, y0, x1, y1, most = map(int, sys.argv[1:6])
# Vessel symbols are filled with vivid colours; sea, land, coast and captions are not.
def vivid(x, y):
    o = (y * w + x) * 3
    c = px[o:o + 3]
    return max(c) - min(c) > 150
points = {(x, y) for y in range(y0, y1) for x in range(x0, x1) if vivid(x, y)}
seen = set()
for p in points:
    if p in seen: continue
    seen.add(p); stack, blob = [p], []
    while stack:
        q = stack.pop(); blob.append(q)
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                n = (q[0] + dx, q[1] + dy)
                if n in points and n not in seen: seen.add(n); stack.append(n)
    if 4 <= len(blob) <= most:
        print("%.1f %.1f %d" % (sum(b[0] for b in blob) / len(blob), sum(b[1] for b in blob) / len(blob), len(blob)))
' "$left" "$top" "$right" "$bottom" "$maxPixels"
}

# The centre of one vessel symbol far from others, inside the chart rectangle: "x y", or nothing.
find_vessel() {
  local left=$2 top=$3 right=$4 bottom=$5
  vessel_blobs "$1" "$left" "$top" "$right" "$bottom" 60 | python3 -c '
import sys
x0, y0, x1, y1 = map(int, sys.argv[1:5])
blobs = [tuple(map(float, l.split()[:2])) for l in sys.stdin if l.strip()]
best = None
for cx, cy in blobs:
    if not (x0 + 40 < cx < x1 - 40 and y0 + 40 < cy < y1 - 40): continue
    gap = min([max(abs(cx - ox), abs(cy - oy)) for ox, oy in blobs if (ox, oy) != (cx, cy)] or [999])
    if gap >= 30 and (best is None or gap > best[2]): best = (cx, cy, gap)
if best: print(round(best[0]), round(best[1]))
' "$left" "$top" "$right" "$bottom"
}

# How many vessel symbols of the first screenshot stand elsewhere, near by, in the second (and none of
# the second where they stood): vessels that moved between the two.
moved_vessels() {
  local a=$1 b=$2
  shift 2
  python3 - "$(vessel_blobs "$a" "$@" 400)" "$(vessel_blobs "$b" "$@" 400)" <<'PY'
import sys
def parse(text): return [tuple(map(float, l.split())) for l in text.splitlines() if l.strip()]
before, after = parse(sys.argv[1]), parse(sys.argv[2])
def near(p, q, d): return abs(p[0] - q[0]) <= d and abs(p[1] - q[1]) <= d
moved = 0
for p in before:
    if any(near(p, q, 1.5) for q in after): continue          # still there
    if any(near(p, q, 80) and abs(p[2] - q[2]) <= max(8, p[2] // 3) for q in after): moved += 1
print(moved)
PY
}

# The vessel symbol with the most others near it, inside the chart rectangle: "x y", or nothing.
busiest_vessel() {
  vessel_blobs "$@" 60 | python3 -c '
import sys
blobs = [tuple(map(float, l.split()[:2])) for l in sys.stdin if l.strip()]
def crowd(p): return sum(1 for q in blobs if abs(p[0] - q[0]) < 250 and abs(p[1] - q[1]) < 250)
if blobs:
    best = max(blobs, key=crowd)
    print(round(best[0]), round(best[1]))
'
}

# Whether the live-position light of the status bar (the left one of the two at its right end) is lit.
live_light_on() {
  local png=$1 x=$2 y=$3 width=$4 height=$5
  convert "$png" -crop "60x16+$((x + width - 60))+$((y + height - 18))" +repage ppm:- | python3 -c "$read_ppm"'
def like(o, rgb): return all(abs(px[o + k] - rgb[k]) < 24 for k in range(3))
# Lit is #22c232, dimmed #3c5a40; the live-position light is the left one of the two.
lights = [((o // 3) % w, like(o, (0x22, 0xc2, 0x32))) for o in range(0, len(px) - 2, 3)
          if like(o, (0x22, 0xc2, 0x32)) or like(o, (0x3c, 0x5a, 0x40))]
if not lights: sys.exit(1)
mid = (min(x for x, _ in lights) + max(x for x, _ in lights)) / 2
sys.exit(0 if sum(1 for x, lit in lights if x < mid and lit) >= 6 else 1)
'
}

# Pixels that differ between two images of the same size.
differing_pixels() {
  compare -metric AE "$1" "$2" null: 2>&1 | awk '{ printf "%d\n", $1 }'
}

# Starts the viewer (its output into the log file $1) and waits for its main window: sets win, X, Y,
# WIDTH, HEIGHT and the chart rectangle, or ends the check.
start_viewer() {
  export QT_QPA_PLATFORM=xcb
  "$CHECK_PROG/tdw" >"$1" 2>&1 &
  viewer=$!
  trap 'kill "$viewer" 2>/dev/null; wait "$viewer" 2>/dev/null' EXIT
  win=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tidewise' 2>/dev/null | head -n 1)
  if [[ -z "$win" ]]; then
    echo "check-click: the viewer's main window did not appear (see $1)" >&2
    exit 2
  fi
  eval "$(xdotool getwindowgeometry --shell "$win")"  # X, Y, WIDTH, HEIGHT
  # Without a window manager the window keeps its own size: take the chart and the side panel from
  # its geometry. The side panel is the right-hand 220 pixels; the menu bar is above the chart and
  # the status bar below both.
  chart=("$X" "$((Y + 40))" "$((X + WIDTH - 240))" "$((Y + HEIGHT - 30))")
}

# Waits for the first snapshot's vessels on the chart, saving screenshots as $1: sets target to one of
# them ("x y"), or ends the check.
wait_for_vessels() {
  target=""
  for _ in $(seq 1 60); do
    sleep 1
    shot "$1"
    target=$(find_vessel "$1" "${chart[@]}")
    [[ -n "$target" ]] && return
  done
  echo "check-click: no vessel found on the chart (see $1)" >&2
  exit 2
}

if [[ $inside == 2 ]]; then
  start_viewer "$out/tdw-live.log"
  # The view opens over the lane, not yet close enough for live positions; the next poll is five
  # minutes away.
  wait_for_vessels "$out/live-start.png"
  # Zoom in with the wheel over the busiest part of the lane until the live-position light turns green
  # (the other wheel direction when one does not get there).
  read -r vx vy <<<"$(busiest_vessel "$out/live-start.png" "${chart[@]}")"
  xdotool mousemove "$vx" "$vy"
  lit=0
  for button in 4 5; do
    for _ in $(seq 1 $((button == 4 ? 6 : 12))); do
      xdotool click "$button"
      sleep 1.5
      shot "$out/live-zoom.png"
      if live_light_on "$out/live-zoom.png" "$X" "$Y" "$WIDTH" "$HEIGHT"; then lit=1; break 2; fi
    done
  done
  if [[ $lit == 0 ]]; then
    echo "check-click: the live-position light stayed dark (see $out/live-zoom.png)" >&2
    exit 1
  fi
  # The first datagrams bring every vessel of the view where it is; after that only reports move them,
  # each vessel at its own moment. Screenshots a few seconds apart, for up to a minute.
  sleep 3
  shot "$out/live-1.png"
  for _ in $(seq 1 20); do
    sleep "${CHECK_LIVE_GAP:-3}"
    shot "$out/live-2.png"
    moved=$(moved_vessels "$out/live-1.png" "$out/live-2.png" "${chart[@]}")
    if [[ "$moved" -ge 1 ]]; then
      echo "check-click: $moved vessel symbols moved between two screenshots ${CHECK_LIVE_GAP:-3} s apart"
      exit 0
    fi
    mv "$out/live-2.png" "$out/live-1.png"
  done
  exit 1
fi

if [[ $inside == 1 ]]; then
  start_viewer "$out/tdw.log"
  panel="216x$((HEIGHT - 70))+$((X + WIDTH - 216))+$((Y + 40))"
  wait_for_vessels "$out/before.png"
  read -r vx vy <<<"$target"
  # Let the panel settle (the first frames after the snapshot), then take the reference picture.
  sleep 2
  shot "$out/before.png"
  convert "$out/before.png" -crop "$panel" +repage "$out/panel-before.png"

  echo "check-click: clicking the vessel at $vx,$vy"
  xdotool mousemove "$vx" "$vy"
  sleep 0.3
  xdotool click 1
  # The panel's labels filled in draw several hundred pixels; poll until they show.
  changed=0
  for _ in $(seq 1 20); do
    sleep 0.5
    shot "$out/after.png"
    convert "$out/after.png" -crop "$panel" +repage "$out/panel-after.png"
    changed=$(differing_pixels "$out/panel-before.png" "$out/panel-after.png")
    [[ "$changed" -ge 400 ]] && break
  done
  echo "check-click: $changed pixels of the side panel changed"
  [[ "$changed" -ge 400 ]] || exit 1
  exit 0
fi

# ---- outside: program folder, server, X server ----------------------------------------------------

for tool in xvfb-run xauth xdotool import convert compare python3 md5sum; do
  if ! command -v "$tool" >/dev/null; then
    echo "check-click: $tool is missing (apt-get install xvfb xauth xdotool imagemagick python3)" >&2
    exit 2
  fi
done
progdir="$build/progdir"
for f in tdw tdw-dataserver json.dat world.dat; do
  if [[ ! -f "$progdir/$f" ]]; then
    echo "check-click: $progdir/$f is missing; build first (scripts/setup.sh)" >&2
    exit 2
  fi
done
mkdir -p "$out" || exit 2
out="$(cd "$out" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/check-click.XXXXXX")" || exit 2
server=""
cleanup() {
  if [[ -n "$server" ]]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A program folder of its own: the viewer writes its ini and cache there, and the developer's
# settings in build/progdir stay as they are.
prog="$work/prog"
mkdir -p "$prog" "$work/runtime"
chmod 700 "$work/runtime"
for f in "$progdir"/*; do
  [[ -f "$f" && "$(basename "$f")" != tdw.ini ]] && cp "$f" "$prog/"
done

# Any free HTTP port; live positions are not needed for a click.
# Starts the data server with the arguments after the log file $1 and waits until it listens: sets
# server and its HTTP port, or ends the check.
start_server() {
  local log=$1
  shift
  "$progdir/tdw-dataserver" "$@" >"$log" 2>&1 &
  server=$!
  port=""
  for _ in $(seq 1 300); do
    port=$(sed -n 's/.*HTTP on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -n 1)
    [[ -n "$port" ]] && return
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  echo "check-click: the data server did not start (see $log)" >&2
  exit 2
}
start_server "$out/dataserver.log" --http-port 0 --udp-port 0 --count "${CHECK_CLICK_COUNT:-300}" \
  --seed "${CHECK_CLICK_SEED:-7}"

# tdw.ini: the server started last, the vector world chart (no tile server needed), the change log marked
# as read so that its window does not cover the chart, and the further keys of the last view given.
changelog=""
[[ -f "$prog/changelog.rtf" ]] && changelog=$(md5sum "$prog/changelog.rtf" | awk '{ print toupper($1) }')
write_ini() {
  {
    printf '[Main]\nAISServer1=127.0.0.1:%s\nAISServer2=127.0.0.1:%s\nChangeLog=%s\n' "$port" "$port" "$changelog"
    printf '[LastChartPosition]\nLastChart=map\n'
    [[ $# -gt 0 ]] && printf '%s\n' "$@"
  } >"$prog/tdw.ini"
}
write_ini

# A runtime folder of its own: a viewer already running for this user does not take over.
CHECK_PROG="$prog" XDG_RUNTIME_DIR="$work/runtime" \
  xvfb-run -a -s "-screen 0 1600x1000x24" "$0" --inside-x "$out" "$build"
status=$?
case $status in
  0) echo "check-click: the details panel shows the clicked vessel ($out/after.png)" ;;
  1) echo "check-click: FAILED, the details panel did not change ($out/panel-before.png, $out/panel-after.png)" >&2 ;;
esac
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
server=""

# ---- step 2: live positions over a busy lane ------------------------------------------------------

# The whole fleet; live datagrams go out from the fixed port the viewer's live socket is connected to.
# Polls five minutes apart: between the two screenshots only live positions can move a vessel.
# (Without a network of its own the live-position port may be taken: the server then does not start.)
start_server "$out/dataserver-live.log" --http-port 0 --count 20000 --seed "${CHECK_CLICK_SEED:-7}" --rate 300
# The view opens over the Strait of Dover at about 25 metres a pixel (chart units are metres), three
# zoom steps short of live positions.
read -r left right top bottom < <(python3 -c '
import math
r = 6378137.0
x, y = 1.45 * r * math.pi / 180, r * math.log(math.tan(math.pi / 4 + 51.0 * math.pi / 360))
print(x - 13000, x + 13000, y + 8000, y - 8000)')
write_ini "LastChartLeft=$left" "LastChartRight=$right" "LastChartTop=$top" "LastChartBottom=$bottom" "LastZoom=-1"
CHECK_PROG="$prog" XDG_RUNTIME_DIR="$work/runtime" \
  xvfb-run -a -s "-screen 0 1600x1000x24" "$0" --inside-x-live "$out" "$build"
live=$?
case $live in
  0) echo "check-click: live positions move vessels between polls ($out/live-1.png, $out/live-2.png)" ;;
  1) echo "check-click: FAILED, no vessel moved by a live position ($out/live-1.png, $out/live-2.png)" >&2 ;;
esac
if [[ $status == 0 ]]; then status=$live; elif [[ $live == 1 ]]; then status=1; fi
exit $status
