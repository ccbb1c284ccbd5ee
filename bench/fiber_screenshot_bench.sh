#!/bin/bash
# Times VornFiberScreenshot on synthetic tractograms of 5 000, 20 000 and
# 80 000 streamlines (VornBenchTractogram), each drawn as tubes at
# 1280 x 960: the median of RUNS runs (default 3) per size, in seconds and in
# milliseconds per 1 000 fibers, and how the time grows per 4 times the
# fibers. No peer tool draws these tubes, so nothing is compared side by side.
# Without a display it runs on a private Xvfb.
#   bench/fiber_screenshot_bench.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=${VORN_BIN:-$here/../build/bin}
runs=${RUNS:-3}
for program in VornFiberScreenshot VornBenchTractogram VornPngSummary; do
  if [ ! -x "$bin/$program" ]; then
    echo "$bin/$program is missing: build the project first (scripts/build.sh)" >&2
    exit 1
  fi
done
display=()
if [ -z "${DISPLAY:-}" ]; then
  display=(xvfb-run -a -s "-screen 0 1920x1080x24")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds() { date +%s.%N; }

previous=""
printf '%8s %10s %16s %12s\n' fibers seconds "ms/1000 fibers" "x per 4x"
for fibers in 5000 20000 80000; do
  mkdir -p "$work/$fibers"
  "$bin/VornBenchTractogram" write "$work/$fibers" "$fibers" > /dev/null
  times=()
  for ((run = 0; run < runs; ++run)); do
    start=$(seconds)
    "${display[@]}" "$bin/VornFiberScreenshot" -i "$work/$fibers/tracks.tck" -o "$work/$fibers/shot.png" > /dev/null
    end=$(seconds)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  # The picture must show the fibers, else the time says nothing.
  "$bin/VornPngSummary" "$work/$fibers/shot.png" | awk '{exit !($6 > 1)}' ||
    { echo "the screenshot of $fibers fibers shows nothing" >&2; exit 1; }
  median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
  perThousand=$(echo "1000 * $median / ($fibers / 1000)" | bc -l)
  growth="-"
  if [ -n "$previous" ]; then
    growth=$(printf '%.2f' "$(echo "$median / $previous" | bc -l)")
  fi
  printf '%8d %10.2f %16.1f %12s\n' "$fibers" "$median" "$perThousand" "$growth"
  previous=$median
done
