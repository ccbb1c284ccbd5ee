#!/bin/bash
# Times VornRandomFiberPhantom alone (no peer tool builds such phantoms): its
# defaults (50 bundles in 250 mm cubed, compression 0.1 mm) and 200 bundles,
# both with --fix_seed 0. Prints bundles, fibers, points written, wall time
# and microseconds per written point, so that the growth with the phantom's
# size shows. The median of RUNS runs (default 3) per size.
#   bench/random_phantom.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_checks.sh"
bin=${VORN_BIN:-$here/../build/bin}
runs=${RUNS:-3}
if [ ! -x "$bin/VornRandomFiberPhantom" ]; then
  echo "$bin/VornRandomFiberPhantom is missing: build the project first (scripts/build.sh)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds() { date +%s.%N; }

printf '%8s %10s %12s %10s %14s\n' bundles fibers points seconds "us/point"
for bundles in 50 200; do
  times=()
  for ((run = 0; run < runs; ++run)); do
    rm -rf "$work/$bundles" && mkdir -p "$work/$bundles"
    start=$(seconds)
    "$bin/VornRandomFiberPhantom" --num_bundles "$bundles" --fix_seed 0 -o "$work/$bundles/" > "$work/log.txt"
    end=$(seconds)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  fibers=$(grep -o 'Num\. fibers: [0-9]*' "$work/log.txt" | awk '{s += $3} END {print s + 0}')
  # The legacy VTK header names the point count in plain text, also in binary files.
  points=$(for f in "$work/$bundles"/Bundle_*.fib; do grep -a -m1 '^POINTS' "$f"; done | awk '{s += $2} END {print s + 0}')
  written=$(ls "$work/$bundles" | wc -l)
  [ "$written" -eq "$bundles" ] || { echo "$written files written for $bundles bundles" >&2; exit 1; }
  bench_check "$bundles bundles: fibers written" "$fibers" '>' 0
  bench_check "$bundles bundles: points written" "$points" '>' 0
  median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
  printf '%8d %10d %12d %10.2f %14.2f\n' "$bundles" "$fibers" "$points" "$median" \
    "$(echo "1000000 * $median / $points" | bc -l)"
done
bench_finish random_phantom
