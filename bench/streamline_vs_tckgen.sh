#!/usr/bin/env bash
# Deterministic tensor streamline tractography, side by side: VornStreamlineTractography
# against MRtrix tckgen (Tensor_Det) on one synthetic data set with the same voxel-centre
# seeds, all cores each. Run by hand after scripts/build.sh:
#
#   bench/streamline_vs_tckgen.sh [folder with the built programs, default build/bin]
#
# Prints streamline counts, wall and CPU times, streamlines per second and the ratio
# ours/tckgen (target >= 1.0), after checking that both tractograms cover the same
# voxels (Dice of their binary envelopes >= 0.7; below that the conventions of the two
# runs differ and no ratio is printed). Then runs bench/tract_density_vs_tckmap.sh on
# tckgen's tractogram and bench/streamline_memory_vs_tckgen.sh. A missed target, a failed
# check, a missing tool, a count or time that is no number, or a failure of either of
# the two benchmarks it runs exits 1.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_checks.sh"
bin=$(cd "${1:-$here/../build/bin}" && pwd)
for program in VornStreamlineBenchData VornTensorReconstruction VornStreamlineTractography VornTractDensity; do
  if [ ! -x "$bin/$program" ]; then
    echo "$bin/$program is missing: build the project first (scripts/build.sh)." >&2
    exit 1
  fi
done
if ! command -v tckgen >/dev/null 2>&1; then
  echo "tckgen not found: installing the Debian package mrtrix3"
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y mrtrix3; else sudo apt-get install -y mrtrix3; fi
fi
bench_need tckgen

threads=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

. "$here/bench_timed.sh"

echo "Writing the data set (100 x 100 x 60 voxels of 2 mm, 65 volumes, 20000 seeds) ..."
"$bin/VornStreamlineBenchData" phantom .

times=$(timed recon "$bin/VornTensorReconstruction" -i dwi.nii.gz -o dwi.dti)
read -r recon_wall recon_cpu <<<"$times"
echo "VornTensorReconstruction (not part of the comparison): ${recon_wall} s wall, ${recon_cpu} s CPU"

times=$(ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS=$threads timed ours \
  "$bin/VornStreamlineTractography" -i dwi.dti -o ours.fib --type Tensor --seed_image seeds.nii.gz --seeds 1 \
  --step_size 0.5 --angular_threshold 45 --cutoff 0.1 --min_tract_length 20 --max_tract_length 200 --first_order)
read -r ours_wall ours_cpu <<<"$times"
times=$(timed theirs \
  tckgen dwi.nii.gz theirs.tck -algorithm Tensor_Det -fslgrad dwi.bvecs dwi.bvals -seed_grid_per_voxel seeds.nii.gz 1 \
  -select 0 -step 1 -angle 45 -cutoff 0.1 -minlength 20 -maxlength 200 -force -nthreads "$threads")
read -r theirs_wall theirs_cpu <<<"$times"

ours_count=$(grep -a -o 'Streamline tracking finished: [0-9]*' ours.log | awk '{ print $4 }')
theirs_count=$(grep -a -m1 '^count:' theirs.tck | awk '{ print $2 }')

# Same convention? Compare the voxels both tractograms pass through.
source "$here/tract_bench_common.sh"
same_voxels=1
envelope_dice ours.fib theirs.tck reference.nii.gz || same_voxels=0

printf '%-28s %12s %12s %12s %16s\n' "" streamlines "wall (s)" "CPU (s)" "streamlines/s"
printf '%-28s %12s %12s %12s %16.0f\n' VornStreamlineTractography "$ours_count" "$ours_wall" "$ours_cpu" \
  "$(awk -v n="$ours_count" -v t="$ours_wall" 'BEGIN { print n / t }')"
printf '%-28s %12s %12s %12s %16.0f\n' "tckgen (Tensor_Det)" "$theirs_count" "$theirs_wall" "$theirs_cpu" \
  "$(awk -v n="$theirs_count" -v t="$theirs_wall" 'BEGIN { print n / t }')"
echo "Dice of the binary envelopes: $dice"
if ((same_voxels == 0)); then
  echo "Convention mismatch: the two tractograms cover different voxels (Dice $dice < 0.7); no ratio." >&2
  exit 1
fi
for figure in ours_count ours_wall theirs_count theirs_wall; do
  bench_number "$figure" "${!figure:-}"
done
ratio=$(awk -v a="$ours_count" -v ta="$ours_wall" -v b="$theirs_count" -v tb="$theirs_wall" \
  'BEGIN { if (a != "" && b != "" && ta > 0 && tb > 0 && b > 0) printf "%.2f", (a / ta) / (b / tb) }')
bench_check "streamlines per second, ours/tckgen" "$ratio" '>=' 1.0

"$here/tract_density_vs_tckmap.sh" "$work/theirs.tck" "$work/reference.nii.gz" ||
  bench_fail "bench/tract_density_vs_tckmap.sh on tckgen's tractogram failed (above)"

# Peak memory as the streamline count grows, on a real scan's shapes (20 k; 2 M with --2m).
"$here/streamline_memory_vs_tckgen.sh" "$bin" "${@:2}" || bench_fail "bench/streamline_memory_vs_tckgen.sh failed (above)"
bench_finish streamline_vs_tckgen
