#!/usr/bin/env bash
# DWI read benchmark: how long VornTensorReconstruction takes to read a
# compressed NIfTI DWI of a real scan's shape, and its peak memory.
#
#   bench/dwi_read_bench.sh [<baseline bin folder>]
#
# The DWI is DIPY's small_64D (a real scan, 10x10x10, b = 1000, 64 directions)
# tiled to 100x100x60x65 with Gaussian noise (sigma 8, fixed seed), stored as
# int16 and as float32 .nii.gz with FSL .bval/.bvec. The read time is taken
# from the app's log: its start to the first gradient line after the read.
# Each DWI is read 5 times per build, pinned to CORES (default 8-11)
# with as many threads; with a baseline folder (say an older build's bin) the
# two builds run alternately and the median ratio is printed. VORN_BIN names
# the build to measure (default build/bin). Needs /usr/bin/python3 with
# python3-nibabel and python3-dipy, GNU time and taskset.
# Check, with a baseline: its tensors are the same bytes as ours for both files
# (a read that got faster must read the same voxels); targets: our read time
# and peak memory at most 1.1 times the baseline's (READ_TARGET). The script
# exits 1 when a check or target fails, when a read time is missing from the
# log, and without a baseline (nothing to compare: the figures are printed).
# (The float32 file holds the int16 values times 0.37, which the reader scales
# back to 16 bits, so its tensors differ from the int16 file's by rounding.)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="${VORN_BIN:-$root/build/bin}"
baseline="${1:-}"
source "$root/bench/bench_checks.sh"
bench_need taskset /usr/bin/time bc /usr/bin/python3 "$bin/VornTensorReconstruction"
bench_need_file /usr/lib/python3/dist-packages/dipy/data/files/small_64D.nii
[ -z "$baseline" ] || bench_need "$baseline/VornTensorReconstruction"
read_target="${READ_TARGET:-1.1}"
cpus="${CORES:-8-11}"
threads=$(taskset -c "$cpus" nproc)
work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-dwi-read-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

/usr/bin/python3 - <<'PY'
import shutil
import nibabel as nib
import numpy as np
source = "/usr/lib/python3/dist-packages/dipy/data/files/small_64D"
image = nib.load(source + ".nii")
data = np.tile(np.asarray(image.dataobj, np.float32), (10, 10, 6, 1))
data += np.random.default_rng(3).normal(0, 8, data.shape)
shorts = np.clip(np.round(data), 0, 32767).astype(np.int16)
nib.save(nib.Nifti1Image(shorts, image.affine), "int16.nii.gz")
nib.save(nib.Nifti1Image(shorts.astype(np.float32) * 0.37, image.affine), "float32.nii.gz")
for name in ("int16", "float32"):
    shutil.copy(source + ".bval", name + ".bval")
    shutil.copy(source + ".bvec", name + ".bvec")
print("DWI: 100 x 100 x 60 x 65 (small_64D tiled, with noise), int16 and float32 .nii.gz")
PY

export ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS="$threads" OMP_NUM_THREADS="$threads"
# One read: prints "<read seconds> <peak KB>".
# The tensors go to <3>.dti.
read_once() {
  /usr/bin/time -f "%M" -o time.txt taskset -c "$cpus" "$1/VornTensorReconstruction" -i "$2" -o "$3.dti" >log.txt 2>&1 ||
    { cat log.txt >&2; exit 1; }
  local read
  read=$(grep -m1 -o '^\[[0-9.]*\] Applying' log.txt | tr -d '[' | cut -d']' -f1)
  echo "$read $(tail -1 time.txt)"
}
median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

for dwi in int16.nii.gz float32.nii.gz; do
  : >ours.txt
  : >base.txt
  for run in 1 2 3 4 5; do
    read_once "$bin" "$dwi" "ours_${dwi%%.*}" >>ours.txt
    [ -z "$baseline" ] || read_once "$baseline" "$dwi" "base_${dwi%%.*}" >>base.txt
  done
  # A run whose log held no read time has one field only.
  awk 'NF != 2 { exit 1 }' ours.txt base.txt || bench_fail "$dwi: a run's read time is missing from its log"
  ours=$(cut -d' ' -f1 ours.txt | median)
  ours_kb=$(cut -d' ' -f2 ours.txt | median)
  bench_number "$dwi read time" "$ours"
  if [ -z "$baseline" ]; then
    printf '%s: read %.3f s, peak (whole app) %.0f MB\n' "$dwi" "$ours" "$(echo "$ours_kb / 1024" | bc -l)"
  else
    base=$(cut -d' ' -f1 base.txt | median)
    base_kb=$(cut -d' ' -f2 base.txt | median)
    printf '%s: read %.3f s against %.3f s (%.2f), peak (whole app) %.0f against %.0f MB\n' "$dwi" "$ours" "$base" \
      "$(echo "$ours / $base" | bc -l)" "$(echo "$ours_kb / 1024" | bc -l)" "$(echo "$base_kb / 1024" | bc -l)"
    bench_check "$dwi read time, ours/baseline" "$(awk -v a="$ours" -v b="$base" 'BEGIN { if (a != "" && b > 0) printf "%.3f", a / b }')" '<=' "$read_target"
    bench_check "$dwi peak memory, ours/baseline" "$(awk -v a="$ours_kb" -v b="$base_kb" 'BEGIN { if (a != "" && b > 0) printf "%.3f", a / b }')" '<=' "$read_target"
  fi
done

if [ -n "$baseline" ]; then
  same=yes
  for type in int16 float32; do
    if ! cmp -s "ours_$type.dti" "base_$type.dti"; then
      bench_fail "the $type tensors differ from the baseline's"
      same=no
    fi
  done
  [ "$same" = no ] || echo "check: the tensors are the baseline's bytes"
else
  bench_fail "no baseline build given: nothing was compared (usage: bench/dwi_read_bench.sh <baseline bin folder>)"
fi
bench_finish dwi_read_bench
