#!/usr/bin/env bash
# Q-ball benchmark: VornQballReconstruction (order 8) against the peer's
# amp2sh -lmax 8 (a plain least-squares SH fit, comparable work per voxel) on
# the synthetic DWI the tensor benchmark makes, side by side.
#
#   bench/qball_vs_amp2sh.sh [--no-build]
#
# The DWI: 100x100x60 voxels, one b0 and 64 directions at b = 1000 (65
# volumes), int16 NIfTI (.nii.gz) with FSL .bval/.bvec, made here by
# VornPhantomDwi with a fixed seed. After one warm-up each, both programs run
# 3 times in turn with the same thread count; GNU time measures wall and CPU
# (user + sys) time and peak memory. Target: median wall-time ratio <= 1.0
# (vorn / peer). Cross-check, since the two fit different functions (the ODF
# against the signal): the GFA of our SH image as the toolkit computes it
# against a reference computed from the same coefficients by the peer's own
# tools (sh2amp on 252 directions, then std / rms); their median |difference|
# over the bundle mask stays below 0.01. Exits 1 when the target or the check
# fails, a peer or tool is missing, or a compared figure is empty or no number. CORES pins the run (default 0-7), BENCH_THREADS sets the thread count (default: those cores),
# BENCH_DIR the working folder (default: a new temporary one, removed after).
set -euo pipefail
# Pinned as the other benchmarks are: the whole run, both tools, on the
# processors of CORES (a taskset list, default 0-7); the thread count follows.
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/bench_checks.sh"
bench_pin 0-7 "$@"
export LC_ALL=C
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# shellcheck source=fit_bench_common.sh
source "$root/bench/fit_bench_common.sh"
fit_bench_setup qball_vs_amp2sh 21 "$@"

# apt-get install mrtrix3 time
bench_need amp2sh sh2amp dirgen mrmath mrcalc /usr/bin/time

fit_bench_enter vorn-qball-bench
threads="${BENCH_THREADS:-$(nproc)}"
runs=3

export ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS="$threads" OMP_NUM_THREADS="$threads"
export MRTRIX_NOSIGINT=1

echo "== phantom (100x100x60, 1 b0 + 64 directions at b = 1000)"
"$bin/VornPhantomDwi" -o dwi.nii.gz --mask mask.nii.gz --size 100 100 60 --directions 64 --bvalue 1000 \
  --noise 0.02 --seed 7 > phantom.log 2>&1 || { cat phantom.log >&2; exit 1; }
cp dwi.bvals dwi.bval
cp dwi.bvecs dwi.bvec

vorn_cmd=("$bin/VornQballReconstruction" -i dwi.nii.gz -o out/vorn.nii.gz --sh_order 8)
peer_cmd=(amp2sh -fslgrad dwi.bvec dwi.bval dwi.nii.gz out/peer.nii.gz -lmax 8 -force -quiet -nthreads "$threads")

# One run under GNU time: wall, CPU (user + sys) and peak RSS (KB) on one line.
timed() {
  /usr/bin/time -f "%e %U %S %M" -o time.txt "$@" > /dev/null 2>&1 || { echo "qball_vs_amp2sh: failed: $*" >&2; exit 1; }
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' time.txt
}
median() { sort -g | sed -n "$(((runs + 1) / 2))p"; }

echo "== timing: one warm-up each, then $runs runs in turn, $threads threads"
echo "vorn: ${vorn_cmd[*]}"
echo "peer: ${peer_cmd[*]}"
timed "${vorn_cmd[@]}" > /dev/null
timed "${peer_cmd[@]}" > /dev/null
: > vorn.txt
: > peer.txt
for _ in $(seq "$runs"); do
  timed "${vorn_cmd[@]}" >> vorn.txt
  timed "${peer_cmd[@]}" >> peer.txt
done
read -r vorn_wall vorn_cpu vorn_rss < <(paste <(cut -d ' ' -f 1 vorn.txt | median) <(cut -d ' ' -f 2 vorn.txt | median) \
  <(cut -d ' ' -f 3 vorn.txt | median) | tr '\t' ' ')
read -r peer_wall peer_cpu peer_rss < <(paste <(cut -d ' ' -f 1 peer.txt | median) <(cut -d ' ' -f 2 peer.txt | median) \
  <(cut -d ' ' -f 3 peer.txt | median) | tr '\t' ' ')

echo "== cross-check: GFA of our coefficients, ours against the peer's tools"
# Our SH NIfTI holds the peer's basis in world RAS: sh2amp reads it as it is.
"$bin/VornDiffusionIndices" -i out/vorn.nii.gz -o out/vorn_gfa.nii.gz --index gfa > gfa.log 2>&1 ||
  { cat gfa.log >&2; exit 1; }
dirgen 252 out/dirs.txt -force -quiet
sh2amp out/vorn.nii.gz out/dirs.txt out/amp.nii.gz -force -quiet -nthreads "$threads"
mrmath out/amp.nii.gz std -axis 3 out/std.nii.gz -force -quiet -nthreads "$threads"
mrmath out/amp.nii.gz rms -axis 3 out/rms.nii.gz -force -quiet -nthreads "$threads"
mrcalc out/std.nii.gz out/rms.nii.gz -div out/ref_gfa.nii.gz -force -quiet -nthreads "$threads"
"$bin/VornFaDifference" out/vorn_gfa.nii.gz out/ref_gfa.nii.gz mask.nii.gz > gfa.txt
read -r gfa_diff gfa_voxels < gfa.txt || true

echo "== results (medians of $runs; load average at end: $(cut -d ' ' -f 1-3 /proc/loadavg))"
printf '%-40s %8s s wall %8s s CPU %8s MB\n' "VornQballReconstruction --sh_order 8" "$vorn_wall" "$vorn_cpu" "$((vorn_rss / 1024))"
printf '%-40s %8s s wall %8s s CPU %8s MB\n' "amp2sh -lmax 8" "$peer_wall" "$peer_cpu" "$((peer_rss / 1024))"
printf '%-40s %10s   (no target)\n' "CPU-time ratio vorn/peer" "$(ratio "$vorn_cpu" "$peer_cpu")"
bench_check "wall-time ratio vorn/peer" "$(ratio "$vorn_wall" "$peer_wall")" '<=' 1.0
bench_check "median |GFA difference| (${gfa_voxels:-no} voxels)" "${gfa_diff:-}" '<=' 0.01
bench_finish qball_vs_amp2sh
