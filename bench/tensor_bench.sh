#!/usr/bin/env bash
# Tensor fit and tensor indices against the peer, side by side on a real scan's
# shapes: VornTensorReconstruction against dwi2tensor, VornDiffusionIndices
# (fa, md, ad, rd) against tensor2metric.
#
#   bench/tensor_bench.sh [--no-build]
#
# The input is DIPY's small_64D scan (one b0 and 64 directions at b = 1000)
# tiled to 100 x 100 x 60 x 65 with Rician noise, int16 NIfTI with FSL
# .bval/.bvec, and its mask FA > 0.2 (bench/tools/vorn_tiled_dwi.py; the same
# files on every run). Each pair runs in turn, ours then the peer's, both
# pinned to the same cores (CORES, default 0-7) with as many threads;
# after one warm-up each, RUNS pairs (default 5). GNU time measures wall time
# and peak memory; the ratios are the medians of the pair-by-pair ratios.
# Targets: tensor fit wall <= 0.5; each index wall <= 1.0 and memory <= 1.5.
# Cross-check: our FA and the peer's agree over the mask (median |difference|
# below 1e-5: the same weighted fit, reweighted twice). Exits 1 when a target
# or the cross-check fails, a peer or tool is missing, or a figure is empty or
# no number. BENCH_DIR keeps the working folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

source "$root/bench/bench_options.sh"
source "$root/bench/bench_checks.sh"
bench_options "$@"

missing=()
command -v dwi2tensor >/dev/null || missing+=(dwi2tensor)
command -v tensor2metric >/dev/null || missing+=(tensor2metric)
command -v taskset >/dev/null || missing+=(taskset)
[ -x /usr/bin/time ] && /usr/bin/time -f "%e" true >/dev/null 2>&1 || missing+=("GNU time")
/usr/bin/python3 -c "import nibabel, dipy" 2>/dev/null || missing+=("python3-nibabel python3-dipy")
if [ "${#missing[@]}" -gt 0 ]; then
  echo "tensor_bench: missing ${missing[*]}; install with: apt-get install mrtrix3 time util-linux python3-nibabel python3-dipy" >&2
  exit 1
fi

bench_build
bin="${VORN_BIN:-$root/build/bin}"
cpus="${CORES:-0-7}"
threads="$(taskset -c "$cpus" nproc)"
runs="${RUNS:-5}"

if [ -n "${BENCH_DIR:-}" ]; then
  work="$BENCH_DIR"
  mkdir -p "$work"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-tensor-bench-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"
mkdir -p out
# Our apps size their pools by the processors they are pinned to; the peer is told.
unset OMP_NUM_THREADS ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS
export MRTRIX_NOSIGINT=1

if [ ! -f dwi.nii.gz ] || [ ! -f mask.nii.gz ]; then
  echo "== input: small_64D tiled to 100 x 100 x 60 x 65 with noise"
  echo "mask voxels (FA > 0.2): $(/usr/bin/python3 "$root/bench/tools/vorn_tiled_dwi.py" .)"
fi

# One timed run: "wall peakKB" on standard output; a failure ends the script.
timed_run() {
  if ! /usr/bin/time -f "%e %M" -o time.txt taskset -c "$cpus" "$@" >run.log 2>&1; then
    echo "tensor_bench: failed: $*" >&2
    cat run.log >&2
    exit 1
  fi
  cat time.txt
}

# pair <name> <our command> -- <peer command>: warm-up, then $runs pairs in
# turn; prints one line of medians and appends "name wallRatio memoryRatio" to ratios.txt.
pair() {
  local name="$1"
  shift
  local ours=() peer=()
  while [ "$1" != "--" ]; do
    ours+=("$1")
    shift
  done
  shift
  peer=("$@")
  timed_run "${ours[@]}" >/dev/null
  timed_run "${peer[@]}" >/dev/null
  : >pairs.txt
  for _ in $(seq "$runs"); do
    read -r ow om < <(timed_run "${ours[@]}")
    read -r pw pm < <(timed_run "${peer[@]}")
    echo "$ow $om $pw $pm" >>pairs.txt
  done
  awk -v name="$name" '
    function median(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { n++; ow[n] = $1; om[n] = $2; pw[n] = $3; pm[n] = $4; wr[n] = $1 / $3; mr[n] = $2 / $4 }
    END {
      printf "%-22s ours %6.3f s %6.1f MB   peer %6.3f s %6.1f MB   ratio wall %.3f  memory %.3f\n",
        name, median(ow, n), median(om, n) / 1024, median(pw, n), median(pm, n) / 1024, median(wr, n), median(mr, n)
      printf "%s %.3f %.3f\n", name, median(wr, n), median(mr, n) >> "ratios.txt"
    }' pairs.txt
}

: >ratios.txt
echo "== $runs pairs each after one warm-up, pinned to processors $cpus ($threads threads)"
pair "tensor fit" "$bin/VornTensorReconstruction" -i dwi.nii.gz -o out/vorn.dti -- \
  dwi2tensor -fslgrad dwi.bvec dwi.bval dwi.nii.gz out/peer.nii.gz -force -quiet -nthreads "$threads"
declare -A peer_option=([fa]=-fa [md]=-adc [ad]=-ad [rd]=-rd)
for index in fa md ad rd; do
  pair "index $index" "$bin/VornDiffusionIndices" -i out/vorn.dti -o "out/vorn_$index.nii.gz" --index "$index" -- \
    tensor2metric out/peer.nii.gz "${peer_option[$index]}" "out/peer_$index.nii.gz" -force -quiet -nthreads "$threads"
done

echo "== cross-check: FA over the mask"
fa_check="$(/usr/bin/python3 - <<'EOF'
import nibabel as nib
import numpy as np
ours = nib.load("out/vorn_fa.nii.gz").get_fdata()
peer = nib.load("out/peer_fa.nii.gz").get_fdata()
mask = nib.load("mask.nii.gz").get_fdata() > 0
d = np.abs(ours - peer)[mask]
print("%.3g %d %d" % (np.median(d), int((d > 1e-3).sum()), int(mask.sum())))
EOF
)"
read -r fa_median fa_off fa_voxels <<<"$fa_check" || true
echo "median |FA difference| $fa_median over $fa_voxels voxels; $fa_off voxels differ by more than 0.001"

echo "== results"
report() { bench_check "$1" "$2" '<=' "$3"; } # name value target
while read -r first second wall memory; do
  name="$first $second"
  if [ "$name" = "tensor fit" ]; then
    report "$name wall ratio" "$wall" 0.5
  else
    report "$name wall ratio" "$wall" 1.0
    report "$name memory ratio" "$memory" 1.5
  fi
done <ratios.txt
report "median |FA difference|" "${fa_median:-}" 0.00001
[ -s ratios.txt ] || bench_fail "no pair was timed"
bench_finish tensor_bench
