#!/usr/bin/env bash
# Developer check on a real X server (Xvfb): a left click on a vessel of the chart fills the details
# panel. Starts the stand-in data server (small fleet, fixed seed) and the viewer on the vector world
# chart, finds a vessel symbol in a screenshot, clicks it with xdotool and compares the side panel of
# the screenshots before and after the click.
#
#   scripts/check-click.sh OUTDIR [BUILD_DIR]
#
# Writes OUTDIR/before.png, OUTDIR/after.png, OUTDIR/panel-before.png, OUTDIR/panel-after.png and the
# programs' logs. Exit status: 0 the panel changed, 1 it did not, 2 the check could not run.
# Needs xvfb, xauth, xdotool, imagemagick and python3; the build must be done (scripts/setup.sh).
# Environment: CHECK_CLICK_COUNT (vessels, default 300), CHECK_CLICK_SEED (default 7).
set -uo pipefail

if [[ "${1:-}" == "--inside-x" ]]; then
  inside=1
  shift
else
  inside=0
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

# The centre of one vessel symbol far from others, inside the chart rectangle: "x y", or nothing.
find_vessel() {
  local png=$1 left=$2 top=$3 right=$4 bottom=$5
  convert "$png" ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
fields, i = [], 0
while len(fields) < 4:
    while data[i:i + 1].isspace(): i += 1
    j = i
    while not data[j:j + 1].isspace(): j += 1
    fields.append(data[i:j]); i = j
i += 1
w = int(fields[1]); px = data[i:]
x0, y0, x1, y1 = map(int, sys.argv[1:5])
# Vessel symbols are filled with vivid colours; sea, land, coast and captions are not.
def vivid(x, y):
    o = (y * w + x) * 3
    c = px[o:o + 3]
    return max(c) - min(c) > 150
points = {(x, y) for y in range(y0, y1) for x in range(x0, x1) if vivid(x, y)}
seen, blobs = set(), []
for p in points:
    if p in seen: continue
    seen.add(p); stack, blob = [p], []
    while stack:
        q = stack.pop(); blob.append(q)
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                n = (q[0] + dx, q[1] + dy)
                if n in points and n not in seen: seen.add(n); stack.append(n)
    if 4 <= len(blob) <= 60:
        blobs.append((sum(b[0] for b in blob) / len(blob), sum(b[1] for b in blob) / len(blob)))
best = None
for cx, cy in blobs:
    if not (x0 + 40 < cx < x1 - 40 and y0 + 40 < cy < y1 - 40): continue
    gap = min([max(abs(cx - ox), abs(cy - oy)) for ox, oy in blobs if (ox, oy) != (cx, cy)] or [999])
    if gap >= 30 and (best is None or gap > best[2]): best = (cx, cy, gap)
if best: print(round(best[0]), round(best[1]))
' "$left" "$top" "$right" "$bottom"
}

# Pixels that differ between two images of the same size.
differing_pixels() {
  compare -metric AE "$1" "$2" null: 2>&1 | awk '{ printf "%d\n", $1 }'
}

if [[ $inside == 1 ]]; then
  export QT_QPA_PLATFORM=xcb
  "$CHECK_PROG/tdw" >"$out/tdw.log" 2>&1 &
  viewer=$!
  trap 'kill "$viewer" 2>/dev/null; wait "$viewer" 2>/dev/null' EXIT

  win=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tidewise' 2>/dev/null | head -n 1)
  if [[ -z "$win" ]]; then
    echo "check-click: the viewer's main window did not appear (see $out/tdw.log)" >&2
    exit 2
  fi
  eval "$(xdotool getwindowgeometry --shell "$win")"  # X, Y, WIDTH, HEIGHT
  # Without a window manager the window keeps its own size: take the chart and the side panel from
  # its geometry. The side panel is the right-hand 220 pixels; the menu bar is above the chart and
  # the status bar below both.
  chart=("$X" "$((Y + 40))" "$((X + WIDTH - 240))" "$((Y + HEIGHT - 30))")
  panel="216x$((HEIGHT - 70))+$((X + WIDTH - 216))+$((Y + 40))"

  # Wait for the first snapshot's vessels on the chart.
  target=""
  for _ in $(seq 1 60); do
    sleep 1
    shot "$out/before.png"
    target=$(find_vessel "$out/before.png" "${chart[@]}")
    [[ -n "$target" ]] && break
  done
  if [[ -z "$target" ]]; then
    echo "check-click: no vessel found on the chart (see $out/before.png)" >&2
    exit 2
  fi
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
"$progdir/tdw-dataserver" --http-port 0 --udp-port 0 --count "${CHECK_CLICK_COUNT:-300}" \
  --seed "${CHECK_CLICK_SEED:-7}" >"$out/dataserver.log" 2>&1 &
server=$!
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/.*HTTP on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out/dataserver.log" | head -n 1)
  [[ -n "$port" ]] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [[ -z "$port" ]]; then
  echo "check-click: the data server did not start (see $out/dataserver.log)" >&2
  exit 2
fi

# The vector world chart (no tile server needed), and the change log marked as read so that its
# window does not cover the chart.
changelog=""
[[ -f "$prog/changelog.rtf" ]] && changelog=$(md5sum "$prog/changelog.rtf" | awk '{ print toupper($1) }')
cat >"$prog/tdw.ini" <<EOF
[Main]
AISServer1=127.0.0.1:$port
AISServer2=127.0.0.1:$port
ChangeLog=$changelog
[LastChartPosition]
LastChart=map
EOF

# A runtime folder of its own: a viewer already running for this user does not take over.
CHECK_PROG="$prog" XDG_RUNTIME_DIR="$work/runtime" \
  xvfb-run -a -s "-screen 0 1600x1000x24" "$0" --inside-x "$out" "$build"
status=$?
case $status in
  0) echo "check-click: the details panel shows the clicked vessel ($out/after.png)" ;;
  1) echo "check-click: FAILED, the details panel did not change ($out/panel-before.png, $out/panel-after.png)" >&2 ;;
esac
exit $status
