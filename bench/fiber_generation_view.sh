#!/usr/bin/env bash
# Fiber generator view benchmark (by hand): builds the view offscreen with 3
# bundles of 6 fiducials along 100 mm and times "Generate Fibers" at 1000,
# 10000 and 100000 fibers per bundle (sampling 1 mm). Prints milliseconds per
# 1000 fibers and the growth of that figure per tenfold density (near 1:
# linear), then the time of one real-time step of the fiber count box, which
# blocks the GUI thread. No peer tool has such a view.
#
#   bench/fiber_generation_view.sh [--no-build]
#
# DENSITIES overrides the densities (fibers per bundle, ascending).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

source "$root/bench/bench_options.sh"
bench_options "$@"
bench_build
bin="${VORN_BIN:-$root/build/bin}"

# The filter logs one record per fiber; the log is not part of the result.
out=$(QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bin/VornFiberGenerationBench" ${DENSITIES:-1000 10000 100000} |
  grep -E '^(generate|realtime-step|VornFiberGenerationBench:) ')
if grep -q '^VornFiberGenerationBench:' <<<"$out"; then
  echo "$out" >&2
  exit 1
fi
printf '%10s %12s %16s %10s\n' "fibers" "ms" "ms/1000 fibers" "growth"
awk '$1 == "generate" {
       growth = previous > 0 ? sprintf("%.2f", $4 / previous) : "-"
       printf "%10d %12.1f %16.3f %10s\n", 3 * $2, $3, $4, growth
       previous = $4
     }
     $1 == "realtime-step" { printf "one real-time step of the fiber count box (%d per bundle): %.1f ms\n", $2, $3 }' <<<"$out"
