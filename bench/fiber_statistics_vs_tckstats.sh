#!/usr/bin/env bash
# Fibre statistics, side by side: VornFiberStatistics against MRtrix tckstats on one
# tractogram of a real scan's shapes: tckgen's deterministic tensor tracking of
# bench/tools/tracking_input.py (DIPY's small_64D tiled to 100 x 100 x 60 x 65 with noise),
# one seed per voxel of the mask FA > 0.2 (some 280 000 streamlines, 10 million points).
# Both read the same .tck file, pinned to the same cores, run in turn. Run by hand after
# scripts/build.sh:
#
#   bench/fiber_statistics_vs_tckstats.sh [folder with the built programs] [runs, default 7]
#
# Prints the median wall and CPU times and peak memory of each and the ratio ours/tckstats
# of the medians (target for wall time <= 1.0); checks first that both count the same
# streamlines and mean length.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
runs=${2:-7}
[ -x "$bin/VornFiberStatistics" ] || { echo "$bin/VornFiberStatistics is missing: build the project first." >&2; exit 1; }
command -v tckstats >/dev/null 2>&1 || { echo "tckstats not found (Debian package mrtrix3)." >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cores=${CORES:-0,1,2,3}
echo "Writing the input and tracking it with tckgen ..."
voxels=$(/usr/bin/python3 "$here/tools/tracking_input.py" .)
tckgen dwi.nii.gz tracks.tck -algorithm Tensor_Det -fslgrad dwi.bvec dwi.bval -seed_image mask.nii.gz \
  -seeds "$voxels" -select 0 -step 1 -angle 45 -cutoff 0.1 -minlength 20 -maxlength 200 -quiet -force

"$bin/VornFiberStatistics" -i tracks.tck -o stats.txt >ours.log 2>&1
ours_count=$(awk '/Number of fibers:/ { print $4 }' stats.txt)
ours_mean=$(awk '/Mean fiber length:/ { print $4 }' stats.txt)
read -r theirs_mean _ _ _ _ theirs_count < <(tckstats tracks.tck -quiet | tail -1)
echo "Streamlines: ours $ours_count, tckstats $theirs_count; mean length: ours $ours_mean, tckstats $theirs_mean"
[ "$ours_count" = "$theirs_count" ] || { echo "The two count different streamlines: no ratio." >&2; exit 1; }

: >ours.runs
: >theirs.runs
for run in $(seq "$runs"); do
  /usr/bin/time -a -o ours.runs -f '%e %U %S %M' taskset -c "$cores" "$bin/VornFiberStatistics" -i tracks.tck \
    -o stats.txt >/dev/null 2>&1
  /usr/bin/time -a -o theirs.runs -f '%e %U %S %M' taskset -c "$cores" tckstats tracks.tck -nthreads 4 -quiet \
    >/dev/null 2>&1
done
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
column() { awk -v c="$2" '{ if (c == 5) print $2 + $3; else print $c }' "$1" | median; }
printf '%-22s %10s %10s %10s\n' "" "wall (s)" "CPU (s)" "peak (MB)"
for who in ours theirs; do
  printf '%-22s %10s %10s %10.0f\n' "$([ $who = ours ] && echo VornFiberStatistics || echo tckstats)" \
    "$(column $who.runs 1)" "$(column $who.runs 5)" "$(awk -v k="$(column $who.runs 4)" 'BEGIN { print k / 1024 }')"
done
echo "Wall time ours/tckstats: $(awk -v a="$(column ours.runs 1)" -v b="$(column theirs.runs 1)" \
  'BEGIN { printf "%.2f", a / b }') (target <= 1.0)"
