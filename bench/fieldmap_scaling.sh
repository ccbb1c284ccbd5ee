#!/usr/bin/env bash
# Field-map generator benchmark: the filter on 256 x 256 x 128 voxels with 0,
# 1, 10 and 100 Gaussian sources, on one thread and on all cores (median of
# three runs each). Prints seconds, nanoseconds per voxel and per
# voxel-source; the cost should grow linearly with the sources. No peer tool
# makes these maps.
#
#   bench/fieldmap_scaling.sh [--no-build]
#
# SIZE overrides the grid (default "256 256 128"), SOURCES the source counts.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

source "$root/bench/bench_options.sh"
bench_options "$@"
bench_build
bin="${VORN_BIN:-$root/build/bin}"

for threads in 1 "$(nproc)"; do
  echo "== ${SIZE:-256 256 128} voxels, $threads thread(s)"
  printf '%8s %10s %10s %16s\n' "sources" "seconds" "ns/voxel" "ns/voxel-source"
  "$bin/VornFieldmapBench" ${SIZE:-256 256 128} "$threads" ${SOURCES:-0 1 10 100} |
    awk '$1 == "fieldmap" { printf "%8d %10.3f %10.2f %16.3f\n", $2, $3, $4, $5 }'
done
