#!/usr/bin/env bash
# ODF streamline tractography, side by side: VornStreamlineTractography --type ODF
# against MRtrix tckgen -algorithm SD_Stream on the same SH image, seeds, mask,
# step, angle and lengths, the same thread count.
#
#   bench/odf_tracking_vs_tckgen.sh [--no-build]
#
# Data (made once into build/bench/odf-tracking and reused while its files are
# there; deterministic): bench/tools/odf_tracking_scan.py writes a generated
# scan of 128 x 128 x 60 voxels of 2 mm, 5 b0 and 55 directions at b = 2000
# (a fan of fibres rising through an ellipsoid head, a bundle crossing it in
# the middle third; Rician noise, SNR 50) and the head as seeds.nii.gz (about
# 427 500 voxels); VornQballReconstruction --sh_order 8 makes sh.nii.gz, in the
# peer's basis, which both tools track:
#
#   ours:   --type ODF --seed_image seeds.nii.gz --seeds 1 --tracking_mask seeds.nii.gz
#           --step_size 0.5 (1 mm) --angular_threshold 45 --min_tract_length 20
#           --max_tract_length 200 --fix_seed
#   tckgen: -algorithm SD_Stream -seed_grid_per_voxel seeds.nii.gz 1 -mask seeds.nii.gz
#           -step 1 -angle 45 -minlength 20 -maxlength 200 -cutoff 0.1 -select 0
#           -seed_direction 0,0,1
#
# SD_Stream looks for the peak at a seed with a Newton search from a random
# direction; from about a fifth of them it settles on the ring of minima
# around a single fibre's lobe and the seed yields nothing. Starting it from
# the fan's axis (-seed_direction) gives it the peak of every seed, as our
# search of all directions at a seed finds it; the direction of every later
# step is its own.
#
# One warm-up of each, then RUNS pairs (default 1) in turn under GNU time; the
# medians are printed with peak memory. Targets, each of which makes the
# script exit 1: ours at most 2.0 times tckgen's wall (the median of the pairs'
# ratios); streamline counts within 5 % of each other; mean lengths within 5 %
# (ours measured along the points of our .trk with nibabel, tckgen's by
# tckstats). It also exits 1 when a program, tool or file is missing, a run
# fails, or a compared value is empty or not a number. CORES pins the whole run
# (a taskset list, default 0-3); the thread count of both is the number of
# those cores.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/bench_checks.sh"
bench_pin 0-3 "$@"
export LC_ALL=C
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/bench_options.sh"
bench_options "$@"
bench_build
bin="$root/build/bin"
source "$root/bench/sh_bench_common.sh"

for program in VornQballReconstruction VornStreamlineTractography; do
  [ -x "$bin/$program" ] || { echo "$bin/$program is missing: build the project first (scripts/build.sh)" >&2; exit 1; }
done
for tool in tckgen tckstats; do
  command -v "$tool" > /dev/null || { echo "$tool not found: apt-get install mrtrix3" >&2; exit 1; }
done
/usr/bin/time -f %e true > /dev/null 2>&1 || { echo "GNU time not found: apt-get install time" >&2; exit 1; }
/usr/bin/python3 -c 'import nibabel, numpy' 2> /dev/null ||
  { echo "nibabel or numpy not found: apt-get install python3-nibabel" >&2; exit 1; }

threads=$(nproc)
runs=${RUNS:-1}
export ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS=$threads OMP_NUM_THREADS=$threads MRTRIX_NOSIGINT=1
data="$root/build/bench/odf-tracking"
mkdir -p "$data"
cd "$data"
if [[ ! -s sh.nii.gz || ! -s seeds.nii.gz ]]; then
  echo "== writing the scan (128 x 128 x 60 voxels of 2 mm, 5 b0 + 55 directions at b = 2000) into $data"
  rm -f sh.nii.gz
  /usr/bin/python3 "$root/bench/tools/odf_tracking_scan.py" . > scan.log
  "$bin/VornQballReconstruction" -i dwi.nii.gz -o sh.nii.gz --sh_order 8 > qball.log 2>&1 ||
    { cat qball.log >&2; exit 1; }
fi
[[ -s sh.nii.gz && -s seeds.nii.gz ]] || { echo "sh.nii.gz or seeds.nii.gz was not written in $data" >&2; exit 1; }

ours=("$bin/VornStreamlineTractography" -i sh.nii.gz -o ours.trk --type ODF --seed_image seeds.nii.gz --seeds 1
  --tracking_mask seeds.nii.gz --step_size 0.5 --angular_threshold 45 --min_tract_length 20 --max_tract_length 200
  --fix_seed)
theirs=(tckgen sh.nii.gz theirs.tck -algorithm SD_Stream -seed_grid_per_voxel seeds.nii.gz 1 -mask seeds.nii.gz
  -step 1 -angle 45 -minlength 20 -maxlength 200 -cutoff 0.1 -select 0 -seed_direction 0,0,1 -force
  -nthreads "$threads")
echo "== $threads threads on cores ${CORES:-0-3}, load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo "  ours:   ${ours[*]}"
echo "  theirs: ${theirs[*]}"
rm -f ours.trk theirs.tck
pair_timed "$runs" ours theirs -- "${ours[@]}" -- "${theirs[@]}"

# Count and mean length of each tractogram (a failed reader leaves them empty).
ours_stats=$(/usr/bin/python3 - << 'EOF' || true
import nibabel as nib
import numpy as np
streamlines = nib.streamlines.load("ours.trk").streamlines
points = streamlines.get_data()
lengths = np.asarray(streamlines._lengths)
segments = np.linalg.norm(np.diff(points, axis=0), axis=1)
# The segments inside each streamline: not the one from a streamline's last point to the next one's first.
ends = np.cumsum(lengths)[:-1] - 1
inside = np.ones(len(segments), dtype=bool)
inside[ends] = False
per = np.add.reduceat(np.where(inside, segments, 0.0), np.concatenate([[0], ends + 1])) if len(lengths) else []
print(len(lengths), float(np.mean(per)) if len(lengths) else "")
EOF
)
theirs_stats=$(tckstats theirs.tck -output count -output mean -quiet || true)
read -r ours_count ours_mean _ <<< "$(echo $ours_stats)" || true
read -r theirs_count theirs_mean _ <<< "$(echo $theirs_stats)" || true

number() { [[ "$1" =~ ^[0-9]+([.][0-9]+)?([eE][-+]?[0-9]+)?$ ]]; }
failed=0
for name in a_wall b_wall a_rss b_rss pair_ratio ours_count theirs_count ours_mean theirs_mean; do
  if ! number "${!name:-}"; then
    echo "check failed: $name is '${!name:-}', not a number" >&2
    failed=1
  fi
done
((failed == 0)) || exit 1

printf '%-30s %10s %10s %12s %14s\n' "" "wall (s)" "peak (MB)" streamlines "mean (mm)"
printf '%-30s %10.2f %10.0f %12d %14.2f\n' "VornStreamlineTractography" "$a_wall" "$((a_rss / 1024))" "$ours_count" "$ours_mean"
printf '%-30s %10.2f %10.0f %12d %14.2f\n' "tckgen SD_Stream" "$b_wall" "$((b_rss / 1024))" "$theirs_count" "$theirs_mean"
count_diff=$(awk -v a="$ours_count" -v b="$theirs_count" 'BEGIN { d = (a - b) / b; printf "%.4f", d < 0 ? -d : d }')
mean_diff=$(awk -v a="$ours_mean" -v b="$theirs_mean" 'BEGIN { d = (a - b) / b; printf "%.4f", d < 0 ? -d : d }')
echo "ours / tckgen: wall $pair_ratio (target <= 2.0), peak memory $(ratio "$a_rss" "$b_rss")"
echo "counts differ by $count_diff, mean lengths by $mean_diff (targets <= 0.05)"
awk -v r="$pair_ratio" 'BEGIN { exit !(r <= 2.0) }' || { echo "target missed: wall ratio $pair_ratio > 2.0" >&2; failed=1; }
awk -v d="$count_diff" 'BEGIN { exit !(d <= 0.05) }' || { echo "target missed: counts differ by $count_diff" >&2; failed=1; }
awk -v d="$mean_diff" 'BEGIN { exit !(d <= 0.05) }' || { echo "target missed: mean lengths differ by $mean_diff" >&2; failed=1; }
exit "$failed"
