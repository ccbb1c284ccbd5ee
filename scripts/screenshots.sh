#!/usr/bin/env bash
# Takes the user guide's pictures of the workbench from the demonstration's
# outputs, on a private Xvfb display driven with xdotool:
#
#   docs/workbench-tensors.png          the phantom DWI with its tensor glyphs
#   docs/workbench-tractogram.png       the tracts over FA, the 3-D window turned
#   docs/workbench-streamline-view.png  the Streamline Tractography view
#   docs/workbench-streamline-dwi.png   the same view with a DWI selected: Start off, and why
#   docs/workbench-own-input.png        the inputs views took themselves, marked apart
#
#   scripts/screenshots.sh
#
# The demonstration's files come from DEMO_OUT when it holds them (default
# demo-output/ in the checkout), else scripts/demo.sh --no-build writes them
# into a temporary folder. VORN_BIN names the folder of the programs (default
# build/bin, built by scripts/build.sh); SHOTS_OUT the folder of the pictures
# (default docs/). Needs Xvfb, xdotool, ImageMagick and pngquant:
#   apt-get install xvfb xdotool imagemagick pngquant
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

case "${1:-}" in
  "") ;;
  -h | --help)
    sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  *)
    echo "screenshots: unknown option $1" >&2
    exit 2
    ;;
esac

fail() {
  echo "screenshots: $*" >&2
  exit 1
}

for tool in Xvfb xdotool import convert pngquant python3; do
  command -v "$tool" >/dev/null ||
    fail "$tool is missing (apt-get install xvfb xdotool imagemagick pngquant)"
done
bin="${VORN_BIN:-$root/build/bin}"
bin="$(cd "$bin" 2>/dev/null && pwd)" || fail "no program folder ${VORN_BIN:-build/bin}: run scripts/build.sh"
[ -x "$bin/VornWorkbench" ] || fail "$bin/VornWorkbench is missing: run scripts/build.sh"
shots="${SHOTS_OUT:-$root/docs}"
mkdir -p "$shots"
shots="$(cd "$shots" && pwd)"

tmp="$(mktemp -d)"
xvfb=""
workbench=""
cleanup() {
  [ -z "$workbench" ] || kill "$workbench" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# The demonstration's files.
needed=(phantom.dwi phantom.dti phantom_mask.nrrd fa.nii.gz tracts.fib sampled.odf)
demo="${DEMO_OUT:-$root/demo-output}"
for file in "${needed[@]}"; do
  if [ ! -s "$demo/$file" ]; then
    demo="$tmp/demo"
    echo "screenshots: running the demonstration into $demo"
    DEMO_OUT="$demo" VORN_BIN="$bin" bash "$root/scripts/demo.sh" --no-build >"$tmp/demo.log" 2>&1 ||
      { cat "$tmp/demo.log" >&2; fail "the demonstration failed"; }
    break
  fi
done
demo="$(cd "$demo" && pwd)"

# A private X server on the first free display number.
number=90
while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do
  number=$((number + 1))
done
Xvfb ":$number" -screen 0 1600x1000x24 -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY=":$number"
for _ in $(seq 50); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.2
done
xdotool getdisplaygeometry >/dev/null 2>&1 || { cat "$tmp/xvfb.log" >&2; fail "Xvfb did not start on $DISPLAY"; }
width=1440
height=900

# Starts the workbench on the given files and waits for its window.
window=""
start() {
  "$bin/VornWorkbench" "$@" >>"$tmp/workbench.log" 2>&1 &
  workbench=$!
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Vorn Workbench$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$workbench" 2>/dev/null || { cat "$tmp/workbench.log" >&2; fail "the workbench ended at start"; }
    sleep 0.2
  done
  [ -n "$window" ] || fail "no workbench window within 20 s"
  xdotool windowmove "$window" 0 0 windowsize "$window" "$width" "$height"
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  settle
}

# Waits until two pictures of the window a second apart are the same.
settle() {
  local last="" now
  sleep 1
  for _ in $(seq 30); do
    now=$(import -window "$window" rgb:- 2>/dev/null | md5sum)
    [ "$now" = "$last" ] && return 0
    last="$now"
    sleep 1
  done
  echo "screenshots: the window still changes after 30 s; taking it as it is" >&2
}

stop() {
  kill "$workbench" 2>/dev/null || true
  wait "$workbench" 2>/dev/null || true
  workbench=""
}

# Saves the window as a small PNG: scaled to 1152 pixels wide, 256 colours.
shoot() {
  local name="$1"
  settle
  import -window "$window" "png:$tmp/raw.png"
  convert "$tmp/raw.png" -resize 1152x "png:$tmp/scaled.png"
  pngquant --force --strip --speed 1 --quality 70-95 --output "$shots/$name" 256 "$tmp/scaled.png" ||
    cp "$tmp/scaled.png" "$shots/$name"
  echo "screenshots: $shots/$name ($(stat -c %s "$shots/$name") bytes)"
}

# Drags with the left button by (dx, dy) from the point at the given fractions
# of the window's width and height.
drag() {
  local x=$((width * $1 / 100)) y=$((height * $2 / 100))
  xdotool mousemove --window "$window" "$x" "$y" mousedown 1
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove --window "$window" $((x + $3 * step / 10)) $((y + $4 * step / 10))
    sleep 0.05
  done
  xdotool mouseup 1
  xdotool mousemove --window "$window" 5 $((height - 5))
}

# The keys that open a view from Window > Show View: the menu holds the views
# without a category, then one submenu per category, in the order the
# plug-ins start (which the smoke test prints) and their manifests declare.
view_keys() {
  QT_QPA_PLATFORM=offscreen "$bin/VornWorkbench" --smoke-test >"$tmp/smoke.txt" 2>&1 || true
  python3 - "$1" "$tmp/smoke.txt" "$root"/Plugins/*/plugin.xml <<'PY'
import sys
import xml.etree.ElementTree as ET

target, smoke, manifests = sys.argv[1], sys.argv[2], sys.argv[3:]
category = {}
for manifest in manifests:
    for view in ET.parse(manifest).iter("view"):
        category[view.get("id")] = view.get("category") or ""
order = [line.split()[1].rstrip(":") for line in open(smoke) if line.startswith("view ")]
if target not in order:
    sys.exit("screenshots: the workbench declares no view " + target)
entries, members = [], {}
for view in order:
    name = category.get(view, "")
    if not name:
        entries.append(("view", view))
        continue
    if name not in members:
        members[name] = []
        entries.append(("menu", name))
    members[name].append(view)
name = category.get(target, "")
keys = ["alt+w", "Right"]
if name:
    keys += ["Down"] * entries.index(("menu", name)) + ["Right"] + ["Down"] * members[name].index(target)
else:
    keys += ["Down"] * entries.index(("view", target))
print(" ".join(keys + ["Return"]))
PY
}

# Opens a view through the Window menu with the keys view_keys gave.
open_view() {
  for key in $1; do
    xdotool key --delay 150 "$key"
    sleep 0.3
  done
  settle
}

# Selects the data manager's row (1 = first) with a click on its name.
select_row() {
  xdotool mousemove --window "$window" 150 $((56 + 18 * $1)) click 1
  settle
}

# The last column of the render windows: the rightmost dark pixel of a few
# rows from a third of the height down (the docks beside them are light
# there; several rows, so that a crosshair line on one does not hide the edge).
render_right() {
  import -window "$window" "png:$tmp/probe.png"
  convert "$tmp/probe.png" -crop "${width}x40+0+$((height / 3))" +repage -depth 8 txt:- | python3 -c '
import re
import sys
dark = [int(m[1]) for m in (re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line) for line in sys.stdin)
        if m and int(m[2]) % 10 == 0 and int(m[3]) + int(m[4]) + int(m[5]) < 60]
print(max(dark) if dark else 0)'
}

visualization_keys=$(view_keys org.vorn.views.controlvisualizationpropertiesview)
streamline_keys=$(view_keys org.vorn.views.streamlinetracking)
fiber_keys=$(view_keys org.vorn.views.ridedovazurazor)
gibbs_keys=$(view_keys org.vorn.views.gibbstracking)

echo "screenshots: the DWI with its tensor glyphs"
start "$demo/phantom.dwi" "$demo/phantom.dti"
open_view "$visualization_keys"
select_row 2
# The Visualization view beside the render windows starts with the glyph
# buttons of the axial, sagittal and coronal windows: the axial one on.
right=$(render_right)
[ "$right" -gt 0 ] || fail "no render windows found in the picture"
xdotool mousemove --window "$window" $((right + 17)) 49 click 1
xdotool mousemove --window "$window" 5 $((height - 5))
shoot workbench-tensors.png
stop

echo "screenshots: the tractogram in the 3-D window"
start "$demo/fa.nii.gz" "$demo/tracts.fib"
drag 80 75 140 -60
shoot workbench-tractogram.png
stop

echo "screenshots: the Streamline Tractography view"
start "$demo/phantom.dti" "$demo/phantom_mask.nrrd" "$demo/tracts.fib"
select_row 1
open_view "$streamline_keys"
shoot workbench-streamline-view.png
stop

echo "screenshots: the Streamline Tractography view with the DWI selected"
start "$demo/phantom.dwi" "$demo/phantom.dti"
select_row 1
open_view "$streamline_keys"
xdotool mousemove --window "$window" 5 $((height - 5))
shoot workbench-streamline-dwi.png
stop

echo "screenshots: the views' own inputs, nothing selected, from the first show"
start "$demo/phantom.dwi" "$demo/phantom.dti" "$demo/sampled.odf" "$demo/tracts.fib"
open_view "$fiber_keys"
open_view "$gibbs_keys"
xdotool mousemove --window "$window" 5 $((height - 5))
shoot workbench-own-input.png
stop

for name in workbench-tensors.png workbench-tractogram.png workbench-streamline-view.png workbench-streamline-dwi.png \
  workbench-own-input.png; do
  [ "$(stat -c %s "$shots/$name")" -lt 204800 ] || fail "$name is over 200 KB"
done
echo "screenshots: done"
