#!/usr/bin/env bash
# VornShToOdfImage against MRtrix3's sh2amp on a real scan's shapes
# (bench/sh_bench_common.sh: DIPY's small_64D tiled to 100 x 100 x 60 voxels
# with noise, Q-ball order 8 as the SH image): every voxel sampled on 252
# directions, written compressed (ours: the ".odf" NRRD; sh2amp: ".nii.gz" on
# 252 directions spread over the sphere). Both run pinned to the same cores
# (CORES, default 0-7), in turn, after a warm-up, RUNS times (default 3); the
# medians of wall time and peak memory and their ratios are printed.
# Targets: peak memory <= 1.2 x sh2amp's, wall no more than sh2amp's.
#
# Run by hand after `bash scripts/build.sh`. Work files go to build/bench/sh_to_odf.
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$root/build/bin"
source "$root/bench/sh_bench_common.sh"
sh_bench_require VornShToOdfImage VornQballReconstruction
cores="${CORES:-0-7}"
runs="${RUNS:-3}"
threads="$(taskset -c "$cores" nproc)"

sh_bench_input
work="$root/build/bench/sh_to_odf"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
# 252 directions on a spiral, one "x y z" a line, as sh2amp reads them.
/usr/bin/python3 -c "
import numpy as np
k = np.arange(252) + 0.5
z = 1 - 2 * k / 252
r = np.sqrt(1 - z * z)
phi = np.pi * (3 - np.sqrt(5)) * k
np.savetxt('directions.txt', np.column_stack([r * np.cos(phi), r * np.sin(phi), z]), fmt='%.9f')
"

echo "== SH to 252 amplitudes: VornShToOdfImage vs sh2amp, real-shaped input =="
echo "cores $cores ($threads threads for both); sh2amp: $(sh2amp -version 2>&1 | head -n 1)"
echo "load average at start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
pair_timed "$runs" vorn sh2amp -- \
  taskset -c "$cores" env ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS="$threads" OMP_NUM_THREADS="$threads" \
  "$bin/VornShToOdfImage" -i "$real/sh.nii.gz" -o odfs.odf -- \
  taskset -c "$cores" sh2amp -quiet -force "$real/sh.nii.gz" directions.txt amplitudes.nii.gz -nthreads "$threads"
printf '  medians: VornShToOdfImage %s s, %.0f MB; sh2amp %s s, %.0f MB\n' "$a_wall" \
  "$(awk -v k="$a_rss" 'BEGIN { print k / 1024 }')" "$b_wall" "$(awk -v k="$b_rss" 'BEGIN { print k / 1024 }')"
echo
echo "summary (ours / sh2amp, medians of $runs; targets memory <= 1.2, wall <= 1.0; load average at end: $(cut -d ' ' -f 1-3 /proc/loadavg)):"
echo "  wall $(ratio "$a_wall" "$b_wall") (median of the pairs' ratios $pair_ratio), peak memory $(ratio "$a_rss" "$b_rss")"
