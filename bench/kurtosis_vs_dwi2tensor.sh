#!/usr/bin/env bash
# Kurtosis fitting benchmark: VornDiffusionKurtosisFit against the peer's
# dwi2tensor -dkt on one synthetic DWI, side by side with the same threads.
#
#   bench/kurtosis_vs_dwi2tensor.sh [--no-build]
#
# VornFitBenchPhantom writes a 96x96x48 block phantom (2 mm voxels; 6 b = 0,
# 30 directions at b 1000 and at b 2000), isotropic in every block of 8 voxels
# a side, D 0.0006-0.0015 and K 0.3-1.2, noise-free, as NRRD for us and as
# NIfTI with .bvals/.bvecs for the peer. Timed (wall and CPU), pinned to CORES
# (default 0-3) with as many threads, in turn after one warm-up each, RUNS
# pairs (default 3): our app and dwi2tensor with the kurtosis tensor; then
# (untimed) tensor2metric gives the peer's MD.
# Debian's MRtrix3 3.0.3 has no kurtosis metrics in tensor2metric, so mean
# kurtosis comes from the 15-element kurtosis tensor itself: in an isotropic
# medium its first three (diagonal) elements equal K and the mixed ones K/3.
# The peer's help (printed below) gives the element order but no scaling; the
# comparison tells from the data whether the elements carry MD^2 (with
# Debian's 3.0.3 they do not: they are W itself). Compared in block interiors (at least 2 voxels, 4 mm, from a block
# face: our app smooths every volume first, which leaves constant signal
# alone): ADC vs MD within 2 %, AKC vs MK within 5 %. Target: the median of
# the pairs' wall ratios ours/dwi2tensor <= 0.6 (measured 0.4 to 0.5 on four
# cores: a slowdown of our fit by 1.5 times or more misses it). A failed
# check, a missed target, a missing peer or a figure that is no number exits 1.
# MRtrix3 is installed here when missing (it is no dependency of the project).
# BENCH_DIR sets the working folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

source "$root/bench/fit_bench_common.sh"
source "$root/bench/bench_timed.sh"
source "$root/bench/bench_checks.sh"
fit_bench_setup kurtosis_vs_dwi2tensor 26 "$@"

python=/usr/bin/python3
if ! command -v dwi2tensor >/dev/null; then
  echo "== installing mrtrix3"
  install_packages mrtrix3
fi
if ! "$python" -c 'import nibabel, numpy' 2>/dev/null; then
  install_packages python3-nibabel python3-numpy
fi
bench_need dwi2tensor tensor2metric mrconvert taskset
"$python" -c 'import nibabel, numpy' 2>/dev/null || bench_need python3-nibabel
fit_bench_enter vorn-dki-bench
cores="${CORES:-0-3}"
threads="$(taskset -c "$cores" nproc)"
runs="${RUNS:-3}"
export ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS="$threads" OMP_NUM_THREADS="$threads" MRTRIX_NOSIGINT=1

echo "== phantom (96x96x48, 6 b0, 30 directions at b 1000 and 2000)"
"$bin/VornFitBenchPhantom" dki . >phantom.log 2>&1 || { cat phantom.log >&2; exit 1; }

echo "== timing, cores $cores ($threads threads), $runs pairs in turn after one warm-up each"
ours_cmd=(taskset -c "$cores" "$bin/VornDiffusionKurtosisFit" -i dki.nrrd -o out/ours --output_type nii.gz)
peer_cmd=(taskset -c "$cores" dwi2tensor dki.nii.gz out/dt.mif -dkt out/dkt.mif -fslgrad dki.bvecs dki.bvals
  -nthreads "$threads" -force)
timed ours "${ours_cmd[@]}" >/dev/null
timed dwi2tensor "${peer_cmd[@]}" >/dev/null
: >pairs.txt
for _ in $(seq "$runs"); do
  echo "$(timed ours "${ours_cmd[@]}") $(timed dwi2tensor "${peer_cmd[@]}")" >>pairs.txt
done
# Medians of our and the peer's wall and CPU times, and of the pairs' wall ratios.
read -r ours ours_cpu peer peer_cpu ratio < <(awk '
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  NF == 4 && $3 > 0 { n++; ow[n] = $1; oc[n] = $2; pw[n] = $3; pc[n] = $4; r[n] = $1 / $3 }
  END { if (n) printf "%.3f %.3f %.3f %.3f %.3f\n", median(ow, n), median(oc, n), median(pw, n), median(pc, n), median(r, n) }' pairs.txt) || true
[ -n "${ratio:-}" ] || bench_fail "no pair of runs was timed (see the logs above)"
tensor2metric out/dt.mif -adc out/md.mif -force -quiet
mrconvert out/md.mif out/md.nii.gz -force -quiet
mrconvert out/dkt.mif out/dkt.nii.gz -force -quiet

# What the peer's help says of its kurtosis tensor (its bold print struck out).
echo "== the peer's help on the kurtosis tensor:"
dwi2tensor -help 2>&1 | sed 's/.\x08//g' | grep -i -A5 'diffusion kurtosis is estimated' || true
echo "   (it names the element order only; compare.py tells from the data whether the elements carry MD^2)"

cat >compare.py <<'PY'
import sys
import nibabel as nib
import numpy as np

def load(path):
    return np.asarray(nib.load(path).dataobj, dtype=np.float64)

interior = load("interior.nii.gz") > 0
adc, akc = load("out/ours_ADC_map.nii.gz"), load("out/ours_AKC_map.nii.gz")
md, dkt = load("out/md.nii.gz"), load("out/dkt.nii.gz")
# Diagonal elements W1111, W2222, W3333 come first; scaled by MD^2 when stored so.
diagonal = dkt[..., :3].mean(axis=-1)
scaled = abs(np.median(diagonal[interior] / load("truth_K.nii.gz")[interior]) - 1) > 0.5
mk = diagonal / md**2 if scaled else diagonal
mixed = dkt[..., 9:12].mean(axis=-1) / (md**2 if scaled else 1)
print("kurtosis tensor %s by MD^2; mixed/diagonal ratio (1/3 in isotropic media): %.3f"
      % ("scaled" if scaled else "not scaled", np.median(mixed[interior] / mk[interior])))
adc_err = np.abs(adc - md)[interior] / md[interior]
akc_err = np.abs(akc - mk)[interior] / np.abs(mk[interior])
status = 0
for what, err, limit in (("ADC vs MD", adc_err, 0.02), ("AKC vs MK", akc_err, 0.05)):
    share = (err <= limit).mean()
    verdict = "ok" if share >= 0.95 else "MISMATCH"
    status |= share < 0.95
    print("%-10s within %2.0f %% in %5.1f %% of %d interior voxels (median error %.2f %%)  %s"
          % (what, 100 * limit, 100 * share, interior.sum(), 100 * np.median(err), verdict))
sys.exit(1 if status else 0)
PY

echo "== checks"
"$python" compare.py || bench_fail "the maps differ from dwi2tensor's (see above)"
echo "== medians: wall ours ${ours:-?} s, dwi2tensor ${peer:-?} s; CPU (user + system): ours ${ours_cpu:-?} s, dwi2tensor ${peer_cpu:-?} s"
bench_check "ours/dwi2tensor wall (median of pairs)" "${ratio:-}" '<=' 0.6
bench_finish kurtosis_vs_dwi2tensor
