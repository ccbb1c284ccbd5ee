#!/usr/bin/env bash
# Tensor fitting benchmark: VornTensorReconstruction against the peer's
# dwi2tensor on one synthetic DWI, side by side.
#
#   bench/tensor_bench.sh [--no-build]
#
# The DWI is made here, without download and deterministically (fixed seed):
# 100x100x60 voxels, one b0 and 64 directions at b = 1000, int16 NIfTI
# (.nii.gz) with FSL .bval/.bvec, a brain-like ellipsoid crossed by two
# white-matter-like bundles, mild Rician noise, and a mask of the bundle voxels.
# After one warm-up each, both programs run 5 times with the same thread count;
# GNU time measures wall time and peak memory. Targets: median wall-time ratio
# <= 1.0 and peak-memory ratio <= 1.2 (vorn / peer). Cross-check: the median
# |FA difference| over the bundle mask stays below 0.01 (both fits weighted
# least squares, reweighted twice). Exits non-zero when a target or the
# cross-check fails. BENCH_THREADS sets the thread count (default: all cores),
# BENCH_DIR the working folder (default: a new temporary one, removed after).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

build=1
for arg in "$@"; do
  case "$arg" in
    --no-build) build=0 ;;
    -h | --help)
      sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "tensor_bench: unknown option $arg" >&2
      exit 2
      ;;
  esac
done

missing=()
command -v dwi2tensor >/dev/null || missing+=(dwi2tensor)
command -v tensor2metric >/dev/null || missing+=(tensor2metric)
[ -x /usr/bin/time ] && /usr/bin/time -f "%e" true >/dev/null 2>&1 || missing+=("GNU time")
if [ "${#missing[@]}" -gt 0 ]; then
  echo "tensor_bench: missing ${missing[*]}; install with: apt-get install mrtrix3 time" >&2
  exit 2
fi

if [ "$build" = 1 ]; then
  bash "$root/scripts/build.sh"
fi
bin="${VORN_BIN:-$root/build/bin}"
threads="${BENCH_THREADS:-$(nproc)}"
runs=5

if [ -n "${BENCH_DIR:-}" ]; then
  work="$BENCH_DIR"
  mkdir -p "$work"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-tensor-bench-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"
mkdir -p out

# The same thread count for every library either program uses.
export ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS="$threads" OMP_NUM_THREADS="$threads"
export MRTRIX_NOSIGINT=1

echo "== phantom (100x100x60, 1 b0 + 64 directions at b = 1000)"
"$bin/VornPhantomDwi" -o dwi.nii.gz --mask mask.nii.gz --size 100 100 60 --directions 64 --bvalue 1000 \
  --noise 0.02 --seed 7 >phantom.log 2>&1 || { cat phantom.log >&2; exit 1; }
# The DWI writer names the side files .bvals/.bvecs; the peer is given them as .bval/.bvec.
cp dwi.bvals dwi.bval
cp dwi.bvecs dwi.bvec

vorn_cmd=("$bin/VornTensorReconstruction" -i dwi.nii.gz -o out/vorn.dti)
vorn_corr_cmd=("$bin/VornTensorReconstruction" -i dwi.nii.gz -o out/vorn_corrected.dti --correct_negative_eigenv)
peer_cmd=(dwi2tensor -fslgrad dwi.bvec dwi.bval dwi.nii.gz out/peer.nii.gz -force -quiet -nthreads "$threads")

# Runs a command once as warm-up, then $runs times under GNU time; prints the
# median wall time (s) and the median peak RSS (KB).
measure() {
  "$@" >/dev/null 2>&1 || { echo "tensor_bench: failed: $*" >&2; "$@" >&2 || true; exit 1; }
  local walls=() rss=()
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o time.txt "$@" >/dev/null 2>&1 || { echo "tensor_bench: failed: $*" >&2; exit 1; }
    read -r w m <time.txt
    walls+=("$w")
    rss+=("$m")
  done
  printf '%s\n' "${walls[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
  printf '%s\n' "${rss[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

echo "== timing: $runs runs each after one warm-up, $threads threads"
echo "vorn: ${vorn_cmd[*]}"
echo "peer: ${peer_cmd[*]}"
echo "vorn, corrected: ${vorn_corr_cmd[*]}"
# Through files: a failing measurement must stop the script.
measure "${vorn_cmd[@]}" >vorn.txt
measure "${peer_cmd[@]}" >peer.txt
measure "${vorn_corr_cmd[@]}" >corrected.txt
mapfile -t vorn <vorn.txt
mapfile -t peer <peer.txt
mapfile -t corrected <corrected.txt

echo "== cross-check: FA over the bundle mask"
fa_cmds=(
  "$bin/VornDiffusionIndices -i out/vorn.dti -o out/vorn_fa.nii.gz --index fa"
  "tensor2metric out/peer.nii.gz -fa out/peer_fa.nii.gz -force -quiet"
)
for cmd in "${fa_cmds[@]}"; do
  echo "$cmd"
  $cmd >/dev/null 2>&1 || { echo "tensor_bench: failed: $cmd" >&2; exit 1; }
done
"$bin/VornFaDifference" out/vorn_fa.nii.gz out/peer_fa.nii.gz mask.nii.gz >fa.txt
read -r fa_diff fa_voxels <fa.txt

echo "== results"
status=0
report() { # name value target comparison
  local verdict=ok
  if ! awk -v v="$2" -v t="$3" 'BEGIN { exit !(v <= t) }'; then
    verdict=MISSED
    status=1
  fi
  printf '%-36s %10s   target <= %-6s %s\n' "$1" "$2" "$3" "$verdict"
}
printf '%-36s %10s s  %10s MB\n' "vorn median wall / peak memory" "${vorn[0]}" "$((vorn[1] / 1024))"
printf '%-36s %10s s  %10s MB\n' "peer median wall / peak memory" "${peer[0]}" "$((peer[1] / 1024))"
printf '%-36s %10s s  %10s MB   (no target)\n' "vorn --correct_negative_eigenv" "${corrected[0]}" "$((corrected[1] / 1024))"
report "wall-time ratio vorn/peer" "$(awk -v a="${vorn[0]}" -v b="${peer[0]}" 'BEGIN { printf "%.3f", a / b }')" 1.0
report "peak-memory ratio vorn/peer" "$(awk -v a="${vorn[1]}" -v b="${peer[1]}" 'BEGIN { printf "%.3f", a / b }')" 1.2
report "median |FA difference| ($fa_voxels voxels)" "$fa_diff" 0.01
exit "$status"
