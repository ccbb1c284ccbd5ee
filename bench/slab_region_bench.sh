#!/usr/bin/env bash
# Work that fills one sixth of the image: tensor fit, Q-ball fit and streamline
# tracking side by side with the peer tools, each given the same slab of 10 of
# 60 slices.
#
#   bench/slab_region_bench.sh [--no-build] [folder with the built programs, default build/bin]
#
# The script builds nothing: --no-build, which every benchmark takes, is accepted
# and changes nothing.
#
# Data (made here, deterministic): the streamline benchmark's phantom (100 x 100
# x 60 voxels of 2 mm, 5 b0 and 60 directions at b = 1000). For the fits, the
# DWI is cut to slices 25 to 34 (zero elsewhere, as a partial-coverage
# acquisition padded to the full grid): our apps skip the zero background by
# their baseline threshold (--b0_threshold 1), the peers get the slab as
# -mask. For tracking, both seed in the bundle voxels of the 10 slices that hold
# most of them, one seed per voxel (tckgen -seed_grid_per_voxel, ours --seeds
# 1), on the whole DWI.
#
#   VornTensorReconstruction --b0_threshold 1   vs  dwi2tensor -mask (weighted
#                                                   least squares, reweighted twice, as ours)
#   VornQballReconstruction --sh_order 8 --b0_threshold 1
#                                               vs  dwiextract -no_bzero | amp2sh
#                                                   -lmax 8 (-mask where amp2sh has it)
#   VornStreamlineTractography --seed_image     vs  tckgen -seed_grid_per_voxel
#
# Each pair runs after a warm-up, RUNS times alternately (default 3); the
# medians of wall time and peak memory (GNU time) are printed with their ratio
# (target: wall <= 1.0, memory <= 1.2). CORES pins the run (default 0-7), THREADS
# sets the thread count of both (default: those cores).
#
# Checks, each of which makes the script exit 1: the median |FA difference| of
# the two tensor fits over the slab at most 0.01 (VornFaDifference); the Dice
# of the two tractograms' binary envelopes at least 0.7, as in
# streamline_vs_tckgen.sh. amp2sh fits the signal, not the solid-angle ODF, so
# the Q-ball pair is timed only here; bench/qball_vs_amp2sh.sh checks our SH
# image with the peer's tools.
set -euo pipefail
# Pinned as the other benchmarks are: the whole run, both tools, on the
# processors of CORES (a taskset list, default 0-7); the thread count follows.
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/bench_checks.sh"
bench_pin 0-7 "$@"
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
folder=""
for argument in "$@"; do
  case "$argument" in
    --no-build) ;;
    -h | --help)
      awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
      exit 0
      ;;
    -*)
      echo "slab_region_bench: unknown option $argument" >&2
      exit 2
      ;;
    *) folder=$argument ;;
  esac
done
bin=$(cd "${folder:-$here/../build/bin}" && pwd)
for program in VornStreamlineBenchData VornTensorReconstruction VornQballReconstruction VornStreamlineTractography \
  VornDiffusionIndices VornFaDifference VornTractDensity; do
  if [ ! -x "$bin/$program" ]; then
    echo "$bin/$program is missing: build the project first (scripts/build.sh)" >&2
    exit 1
  fi
done
for tool in dwi2tensor tensor2metric amp2sh dwiextract tckgen mrcalc mrconvert; do
  command -v "$tool" > /dev/null || { echo "$tool not found: apt-get install mrtrix3" >&2; exit 1; }
done
/usr/bin/time -f %e true > /dev/null 2>&1 || { echo "GNU time not found: apt-get install time" >&2; exit 1; }
/usr/bin/python3 -c 'import nibabel' 2> /dev/null || { echo "nibabel not found: apt-get install python3-nibabel" >&2; exit 1; }

threads=${THREADS:-$(nproc)}
runs=${RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "Writing the data set (100 x 100 x 60 voxels of 2 mm, 65 volumes) ..."
"$bin/VornStreamlineBenchData" phantom . > /dev/null
/usr/bin/python3 - << 'EOF'
import nibabel as nib
import numpy as np
dwi = nib.load("dwi.nii.gz")
slab = np.zeros(dwi.shape[:3], dtype=np.uint8)
slab[:, :, 25:35] = 1
nib.save(nib.Nifti1Image(slab, dwi.affine), "slab.nii.gz")
data = np.asanyarray(dwi.dataobj) * slab[..., None]
header = dwi.header.copy()
header.set_data_dtype(dwi.get_data_dtype())
nib.save(nib.Nifti1Image(data.astype(dwi.get_data_dtype()), dwi.affine, header), "dwi_slab.nii.gz")
print("fit slab: slices 25 to 34, %d voxels" % slab.sum())
# Tracking seeds in the bundle voxels of the 10 slices that hold most of them.
seeds = np.asanyarray(nib.load("seeds.nii.gz").dataobj) > 0
per_slice = seeds.sum(axis=(0, 1))
first = int(np.argmax(np.convolve(per_slice, np.ones(10, dtype=int), mode="valid")))
seed_slab = np.zeros_like(seeds)
seed_slab[:, :, first:first + 10] = seeds[:, :, first:first + 10]
nib.save(nib.Nifti1Image(seed_slab.astype(np.uint8), dwi.affine), "slab_seeds.nii.gz")
print("seed slab: slices %d to %d, %d of the %d bundle voxels" % (first, first + 9, seed_slab.sum(), seeds.sum()))
EOF
cp dwi.bvals dwi_slab.bvals
cp dwi.bvecs dwi_slab.bvecs
"$bin/VornTensorReconstruction" -i dwi.nii.gz -o dwi.dti > /dev/null

# One run: "wall kB" of a command, its output in <label>.log.
measure() {
  local label=$1
  shift
  if ! /usr/bin/time -f "%e %M" -o "$label.time" "$@" > "$label.log" 2>&1; then
    echo "$label failed:" >&2
    cat "$label.log" >&2
    exit 1
  fi
  tail -n 1 "$label.time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

summary=()
# compare <title> <ours...> -- <theirs...>
compare() {
  local title=$1 ours=() theirs=() ours_t=() theirs_t=() _ ow ot om tw tm
  shift
  while [ "$1" != -- ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  echo "== $title =="
  echo "  ours:   ${ours[*]}"
  echo "  theirs: ${theirs[*]}"
  measure ours "${ours[@]}" > /dev/null
  measure theirs "${theirs[@]}" > /dev/null
  for _ in $(seq "$runs"); do
    ours_t+=("$(measure ours "${ours[@]}")")
    theirs_t+=("$(measure theirs "${theirs[@]}")")
  done
  ow=$(printf '%s\n' "${ours_t[@]}" | cut -d ' ' -f 1 | median)
  om=$(printf '%s\n' "${ours_t[@]}" | cut -d ' ' -f 2 | median)
  tw=$(printf '%s\n' "${theirs_t[@]}" | cut -d ' ' -f 1 | median)
  tm=$(printf '%s\n' "${theirs_t[@]}" | cut -d ' ' -f 2 | median)
  printf '  medians of %d runs (load average %s):\n' "$runs" "$(cut -d ' ' -f 1-3 /proc/loadavg)"
  printf '    ours   %7.2f s wall %8.1f MB peak\n' "$ow" "$(echo "$om / 1024" | bc -l)"
  printf '    theirs %7.2f s wall %8.1f MB peak\n' "$tw" "$(echo "$tm / 1024" | bc -l)"
  printf '    ratio  %7.2f      %8.2f (targets <= 1.0 and <= 1.2)\n' "$(echo "$ow / $tw" | bc -l)" "$(echo "$om / $tm" | bc -l)"
  summary+=("$(printf '%-34s wall %5.2f  memory %5.2f' "$title" "$(echo "$ow / $tw" | bc -l)" "$(echo "$om / $tm" | bc -l)")")
  checks+=("$title: wall|$(bench_ratio "$ow" "$tw")|1.0" "$title: memory|$(bench_ratio "$om" "$tm")|1.2")
}
checks=() # "name|value|limit", each value <= its limit

export ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS=$threads OMP_NUM_THREADS=$threads
echo "threads: $threads; load average at start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo

compare "tensor fit, slab" \
  "$bin/VornTensorReconstruction" -i dwi_slab.nii.gz -o ours.dti --b0_threshold 1 -- \
  dwi2tensor -fslgrad dwi_slab.bvecs dwi_slab.bvals -mask slab.nii.gz dwi_slab.nii.gz theirs_dt.nii.gz \
  -force -quiet -nthreads "$threads"

# amp2sh fits the diffusion-weighted volumes only: the extraction is part of
# its run. Versions of amp2sh without -mask (3.0.3) fit every voxel.
amp2sh_mask=""
if amp2sh -help 2>&1 | grep -q -- "-mask"; then
  amp2sh_mask="-mask slab.nii.gz"
else
  echo "(this amp2sh has no -mask option: it fits every voxel of the slab DWI, the zero background included)"
fi
cat > peer_qball.sh << EOF
set -e
dwiextract -fslgrad dwi_slab.bvecs dwi_slab.bvals -no_bzero -quiet -nthreads $threads dwi_slab.nii.gz - |
  amp2sh - theirs_sh.nii.gz -lmax 8 $amp2sh_mask -force -quiet -nthreads $threads
EOF
compare "Q-ball fit (order 8), slab" \
  "$bin/VornQballReconstruction" -i dwi_slab.nii.gz -o ours_qball.nii.gz --sh_order 8 --b0_threshold 1 -- \
  bash peer_qball.sh

compare "tensor tracking, slab seeds" \
  "$bin/VornStreamlineTractography" -i dwi.dti -o ours.fib --type Tensor --seed_image slab_seeds.nii.gz --seeds 1 \
  --step_size 0.5 --angular_threshold 45 --cutoff 0.1 --min_tract_length 20 --max_tract_length 200 --first_order -- \
  tckgen dwi.nii.gz theirs.tck -algorithm Tensor_Det -fslgrad dwi.bvecs dwi.bvals \
  -seed_grid_per_voxel slab_seeds.nii.gz 1 -select 0 -step 1 -angle 45 -cutoff 0.1 -minlength 20 -maxlength 200 \
  -force -quiet -nthreads "$threads"

echo
echo "summary (ours / theirs; targets: wall <= 1.0, memory <= 1.2):"
printf '  %s\n' "${summary[@]}"
for check in "${checks[@]}"; do
  IFS='|' read -r name value limit <<<"$check"
  bench_check "$name" "$value" '<=' "$limit"
done

echo
echo "checks:"
status=0
"$bin/VornDiffusionIndices" -i ours.dti -o ours_fa.nii.gz --index fa > ours_fa.log 2>&1 || { cat ours_fa.log >&2; exit 1; }
tensor2metric theirs_dt.nii.gz -fa theirs_fa.nii.gz -force -quiet
read -r fa_diff fa_voxels < <("$bin/VornFaDifference" ours_fa.nii.gz theirs_fa.nii.gz slab.nii.gz) || true
if bench_is_number "${fa_diff:-}" && awk -v d="$fa_diff" 'BEGIN { exit !(d <= 0.01) }'; then
  echo "  tensor fit: median |FA difference| $fa_diff over $fa_voxels voxels (limit 0.01): ok"
else
  echo "  tensor fit: median |FA difference| $fa_diff over $fa_voxels voxels exceeds 0.01: the fits differ"
  status=1
fi
source "$here/tract_bench_common.sh"
if envelope_dice ours.fib theirs.tck slab.nii.gz; then
  echo "  tracking: Dice of the binary envelopes $dice (limit 0.7): ok"
else
  echo "  tracking: Dice of the binary envelopes $dice is below 0.7: the tractograms cover different voxels"
  status=1
fi
[ "$status" = 0 ] || bench_fail "a check failed (above)"
bench_finish slab_region_bench
