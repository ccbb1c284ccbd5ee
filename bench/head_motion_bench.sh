#!/usr/bin/env bash
# Head-motion correction benchmark: DWIHeadMotionCorrectionFilter on analytic
# DWIs with known motion. No peer: no peer tool does this work here (the
# peer's linear registration assumes one contrast in both images).
#
#   bench/head_motion_bench.sh [--no-build]
#
# VornHeadMotionBench builds a 96x96x60, 2 mm DWI of b0 + 10 and of b0 + 30
# directions at b = 1000 (scalp, brain, CSF and a tract with their own
# signals), each volume but the b0 under its own rigid motion (up to 3 degrees
# and 2 mm, fixed seed), corrects it and prints the residual against the
# motion-free volumes before and after, the gradient angle error against
# R_k g_k (target: max <= 1 degree; the script exits 1 when it is missed) and
# the seconds per volume. It exits 1 as well when the bench program fails or
# prints a figure that is empty or no number (awk would read it as 0, which
# passes). BENCH_THREADS sets the threads (default: all cores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

source "$root/bench/bench_options.sh"
bench_options "$@"
bench_build
bin="${VORN_BIN:-$root/build/bin}"
threads="${BENCH_THREADS:-$(nproc)}"
export ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS="$threads"

status=0
printf '%-8s %16s %16s %12s %12s %14s\n' volumes "residual before" "residual after" "angle mean" "angle max" "s per volume"
for n in 11 31; do
  if ! out=$("$bin/VornHeadMotionBench" "$n" 2>/dev/null); then
    echo "VornHeadMotionBench $n failed: nothing to compare" >&2
    exit 1
  fi
  out=$(grep -E '^[a-z_]+ ' <<<"$out" || true)
  value() { awk -v k="$1" '$1 == k { print $2 }' <<<"$out"; }
  for key in residual_before residual_after angle_mean angle_max seconds_per_volume; do
    if ! [[ "$(value "$key")" =~ ^-?[0-9]+([.][0-9]*)?([eE][-+]?[0-9]+)?$ ]]; then
      echo "VornHeadMotionBench $n: $key is '$(value "$key")', no number" >&2
      exit 1
    fi
  done
  printf '%-8s %16.4f %16.4f %12.3f %12.3f %14.2f\n' "$n" "$(value residual_before)" "$(value residual_after)" \
    "$(value angle_mean)" "$(value angle_max)" "$(value seconds_per_volume)"
  awk -v a="$(value angle_max)" 'BEGIN { exit !(a <= 1.0) }' || { echo "gradient angle target (<= 1 deg) missed at $n volumes"; status=1; }
done
exit "$status"
