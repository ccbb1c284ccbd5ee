#!/bin/bash
# Times the k-space acquisition of the diffusion simulation (no peer tool
# simulates k-space, so the two paths of the simulation are set side by side):
#  1. VornNerosim on curved bundles through 64 x 64 x 40 voxels of 2 mm, stick +
#     ball, 6 b0 + 30 directions, EPI, relaxation, noise, k-space on, with 1 and
#     4 receive coils (median of RUNS runs, default 3);
#  2. single slice jobs (k-space filter + inverse DFT) at in-plane sizes 32, 48,
#     64, 96 and 128 by FFT and by direct sums: ms per slice per coil, the
#     log-log growth between sizes (direct about 4, FFT about 2) and the largest
#     path difference. Target: the FFT path at least 50 times faster at 64 x 64.
# Exits 1 when the paths disagree or the target is missed.
#   bench/nerosim_kspace.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=${VORN_BIN:-$here/../build/bin}
runs=${RUNS:-3}
for program in VornNerosim VornKspaceBench; do
  if [ ! -x "$bin/$program" ]; then
    echo "$bin/$program is missing: build the project first (scripts/build.sh)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds() { date +%s.%N; }

"$bin/VornKspaceBench" write "$work" > /dev/null 2>&1
echo "VornNerosim, 64 x 64 x 40 voxels, 36 volumes, k-space on:"
printf '%8s %10s\n' coils seconds
for coils in 1 4; do
  times=()
  for ((run = 0; run < runs; ++run)); do
    rm -rf "$work/out$coils" && mkdir -p "$work/out$coils"
    start=$(seconds)
    "$bin/VornNerosim" -i "$work/bundles.fib" -p "$work/coils$coils.nsx" -o "$work/out$coils" --fix_seed \
      > "$work/log$coils.txt" 2>&1 || { cat "$work/log$coils.txt" >&2; exit 1; }
    end=$(seconds)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
  printf '%8d %10.2f\n' "$coils" "$median"
done

echo
echo "One slice job (k-space filter + inverse DFT, 2 compartments, 1 work unit):"
"$bin/VornKspaceBench" slices 2> /dev/null | tee "$work/slices.txt"
speedup=$(awk '$1 == 64 {print $4}' "$work/slices.txt")
source "$(dirname "${BASH_SOURCE[0]}")/bench_checks.sh"
bench_check "FFT path speed-up at 64 x 64" "$speedup" '>=' 50
bench_finish nerosim_kspace
