#!/usr/bin/env bash
# VornOdfPeakExtraction against MRtrix3's sh2peaks (3 peaks, order 8) on a real
# scan's shapes (bench/sh_bench_common.sh: DIPY's small_64D tiled to 100 x 100
# x 60 voxels with noise, mask FA > 0.2, Q-ball order 8 as the SH image), over
# the whole mask and over the slab of slices 25 to 35 of it. Both programs run
# pinned to the same cores (CORES, default 0-7; the thread count of both is the
# number of those cores), in turn, after a warm-up, RUNS times (default 3);
# the medians of wall time and peak memory and their ratios are printed.
# Targets: wall (the median of the pairs' ratios) <= 0.5 x sh2peaks' for both
# masks; a missed target or a figure that is no number exits 1.
#
# Checks beside the timing, each of which makes the script exit 1:
# - our peaks against sh2peaks' for both masks (bench/tools/compare_peaks.py
#   --peer): in the voxels where both found a peak, the strongest peak of each
#   lies on a peak axis of the other, median within PEER_MEDIAN degrees
#   (default 0.05) and 95th percentile within PEER_P95 (default 0.5), and at
#   most PEER_SHARE % (default 1) of the voxels with peaks have peaks of one
#   tool only (the two search different spheres with other thresholds, so weak
#   second and third peaks are not compared; measured: median 0.001, 95th
#   percentile 0.008 degrees, no voxel with peaks of one tool only);
# - the slab's outputs are byte-identical at 1, 3 and 8 threads;
# - with REFERENCE=<folder holding an earlier build's VornOdfPeakExtraction>:
#   the peaks are those of that build (equal counts, every peak within 0.1
#   degree) and the files byte for byte.
#
# Run by hand after `bash scripts/build.sh`. Work files go to build/bench/peaks.
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$root/build/bin"
source "$root/bench/sh_bench_common.sh"
source "$root/bench/bench_checks.sh"
sh_bench_require VornOdfPeakExtraction VornQballReconstruction
cores="${CORES:-0-7}"
runs="${RUNS:-3}"
threads="$(taskset -c "$cores" nproc)"
peer_median="${PEER_MEDIAN:-0.05}"
peer_p95="${PEER_P95:-0.5}"
peer_share="${PEER_SHARE:-1}"
failed=()

sh_bench_input
work="$root/build/bench/peaks"
rm -rf "$work"
mkdir -p "$work/out"
cd "$work"
/usr/bin/python3 - "$real/mask.nii.gz" slab_mask.nii.gz <<'PY'
import sys
import nibabel as nib
import numpy as np
mask = nib.load(sys.argv[1])
data = np.asarray(mask.dataobj).copy()
data[:, :, :25] = 0
data[:, :, 36:] = 0
nib.save(nib.Nifti1Image(data.astype(np.uint8), mask.affine, mask.header), sys.argv[2])
PY

echo "== ODF peak extraction: VornOdfPeakExtraction vs sh2peaks, real-shaped input =="
echo "cores $cores ($threads threads for both); sh2peaks: $(sh2peaks -version 2>&1 | head -n 1)"
echo "load average at start: $(cut -d ' ' -f 1-3 /proc/loadavg)"

summary=()
walls=()
for case in whole slab; do
  mask="$real/mask.nii.gz"
  [[ "$case" == slab ]] && mask="$work/slab_mask.nii.gz"
  voxels="$(/usr/bin/python3 -c "import nibabel as n, numpy as np, sys; print(np.count_nonzero(np.asarray(n.load(sys.argv[1]).dataobj)))" "$mask")"
  echo
  echo "-- $case mask ($voxels voxels) --"
  pair_timed "$runs" vorn sh2peaks -- \
    taskset -c "$cores" env ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS="$threads" OMP_NUM_THREADS="$threads" \
    "$bin/VornOdfPeakExtraction" -i "$real/sh.nii.gz" -o "out/$case" --shOrder 8 --numpeaks 3 --mask "$mask" -- \
    taskset -c "$cores" sh2peaks -quiet -force "$real/sh.nii.gz" "out/${case}_mrtrix.nii.gz" -num 3 -mask "$mask" \
    -nthreads "$threads"
  wall="$(ratio "$a_wall" "$b_wall")"
  memory="$(ratio "$a_rss" "$b_rss")"
  printf '  medians: VornOdfPeakExtraction %s s, %.0f MB; sh2peaks %s s, %.0f MB\n' "$a_wall" \
    "$(awk -v k="$a_rss" 'BEGIN { print k / 1024 }')" "$b_wall" "$(awk -v k="$b_rss" 'BEGIN { print k / 1024 }')"
  echo "  ratio ours / sh2peaks: wall $wall (median of the pairs' ratios $pair_ratio), peak memory $memory"
  summary+=("$case mask: wall $wall (pairs $pair_ratio), memory $memory")
  walls+=("$case|$pair_ratio")
  echo -n "  against sh2peaks: "
  /usr/bin/python3 "$root/bench/tools/compare_peaks.py" --peer "out/$case" "out/${case}_mrtrix.nii.gz" \
    "$peer_median" "$peer_p95" "$peer_share" || failed+=("$case mask: the peaks differ from sh2peaks'")
  if [[ -n "${REFERENCE:-}" ]]; then
    taskset -c "$cores" env ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS="$threads" "$REFERENCE/VornOdfPeakExtraction" \
      -i "$real/sh.nii.gz" -o "out/${case}_reference" --shOrder 8 --numpeaks 3 --mask "$mask" > reference.log 2>&1
    echo -n "  against $REFERENCE: "
    /usr/bin/python3 "$root/bench/tools/compare_peaks.py" "out/${case}_reference" "out/$case" 0.1 ||
      failed+=("$case mask: the peaks differ from $REFERENCE's")
    for suffix in _PEAKS.nrrd _NUM_PEAKS.nrrd; do
      cmp -s "out/${case}_reference$suffix" "out/$case$suffix" ||
        failed+=("$case mask: $suffix is not byte-identical to $REFERENCE's")
    done
  fi
done

echo
echo "slab mask, outputs at 1, 3 and 8 threads:"
same=yes
for n in 1 3 8; do
  env ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS=$n OMP_NUM_THREADS=$n "$bin/VornOdfPeakExtraction" -i "$real/sh.nii.gz" \
    -o "out/t$n" --shOrder 8 --numpeaks 3 --mask slab_mask.nii.gz > "threads$n.log" 2>&1
done
for n in 3 8; do
  for suffix in _PEAKS.nrrd _NUM_PEAKS.nrrd; do
    if ! cmp -s "out/t1$suffix" "out/t$n$suffix"; then
      echo "  $n threads: $suffix differs from the 1-thread output"
      same=no
      failed+=("slab mask: $suffix at $n threads differs from 1 thread")
    fi
  done
done
echo "  byte-identical: $same"

echo
echo "summary (ours / sh2peaks, medians of $runs; target wall <= 0.5; load average at end: $(cut -d ' ' -f 1-3 /proc/loadavg)):"
for line in "${summary[@]}"; do
  echo "  $line"
done
echo
for entry in "${walls[@]}"; do
  bench_check "${entry%%|*} mask wall ratio (pairs)" "${entry#*|}" '<=' 0.5
done
for reason in "${failed[@]}"; do
  bench_fail "$reason"
done
bench_finish peaks_bench
