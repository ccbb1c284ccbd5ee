#!/usr/bin/env bash
# Peak memory of streamline tractography as the streamline count grows, side by side:
# VornStreamlineTractography against MRtrix tckgen (Tensor_Det) on a real scan's shapes
# (bench/tools/vorn_tiled_dwi.py: DIPY's small_64D tiled to 100 x 100 x 60 x 65 with
# noise, seeds in the mask FA > 0.2), both pinned to the same cores, run in turn.
# Run by hand after scripts/build.sh:
#
#   bench/streamline_memory_vs_tckgen.sh [folder with the built programs] [--2m]
#
# At 20 000 streamlines (--max_tracts / -select) three runs each, medians printed;
# with --2m also one run each at 2 000 000 (some minutes; about 1.3 GB of files in
# the temporary folder). Prints peak memory, wall time and the ratio ours/tckgen
# (target for memory <= 1.2). Both run pinned to the same cores (CORES, default
# 0-7), as many threads as those cores.
# Check at 20 000: both wrote 20 000 streamlines and their binary envelopes
# cover much the same voxels (Dice >= 0.5, bench/tract_bench_common.sh: the
# two capped runs start from different random seed voxels, measured 0.63).
# Check at 2 000 000: both wrote 2 000 000 streamlines, our peak memory is flat
# in the count (within 1.2 times ours at 20 000) and within 1.2 times tckgen's.
# A failed check, a missed memory target, a missing tool or a figure that is no number
# makes the script exit 1.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_checks.sh"
big=0
folder=""
for argument in "$@"; do
  case "$argument" in
    --2m) big=1 ;;
    --no-build) ;; # it builds nothing
    -*) echo "streamline_memory_vs_tckgen: unknown option $argument" >&2; exit 2 ;;
    *) folder=$argument ;;
  esac
done
bin=$(cd "${folder:-$here/../build/bin}" && pwd)
for program in VornTensorReconstruction VornStreamlineTractography VornTractDensity VornStreamlineBenchData \
  VornFiberStatistics; do
  if [ ! -x "$bin/$program" ]; then
    echo "$bin/$program is missing: build the project first (scripts/build.sh)." >&2
    exit 1
  fi
done
command -v tckgen >/dev/null 2>&1 || { echo "tckgen not found (Debian package mrtrix3)." >&2; exit 1; }

cores=${CORES:-0-7}
threads=$(taskset -c "$cores" nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "Writing the input (DIPY's small_64D tiled to 100 x 100 x 60 x 65, mask FA > 0.2) ..."
voxels=$(/usr/bin/python3 "$here/tools/vorn_tiled_dwi.py" .)
echo "Seed mask: $voxels voxels"
"$bin/VornTensorReconstruction" -i dwi.nii.gz -o dwi.dti >recon.log 2>&1

# Prints "wall_s peak_kB" of one run, its output in <label>.log.
measure() {
  local label=$1
  shift
  /usr/bin/time -o "$label.time" -f '%e %M' taskset -c "$cores" "$@" >"$label.log" 2>&1 ||
    { echo "$label failed:" >&2; cat "$label.log" >&2; exit 1; }
  cat "$label.time"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

common=(--type Tensor --seed_image mask.nii.gz --step_size 0.5 --angular_threshold 45 --cutoff 0.1
  --min_tract_length 20 --max_tract_length 200 --first_order)
theirs_common=(-algorithm Tensor_Det -fslgrad dwi.bvec dwi.bval -seed_image mask.nii.gz -step 1 -angle 45
  -cutoff 0.1 -minlength 20 -maxlength 200 -force -nthreads "$threads" -quiet)

report() {
  local count=$1 ours_wall=$2 ours_kb=$3 theirs_wall=$4 theirs_kb=$5
  printf '%-12s %14s %14s %14s %14s %10s\n' streamlines "ours MB" "tckgen MB" "ours s" "tckgen s" "MB ratio"
  printf '%-12s %14.0f %14.0f %14.2f %14.2f %10.2f\n' "$count" "$(awk -v k="$ours_kb" 'BEGIN { print k / 1024 }')" \
    "$(awk -v k="$theirs_kb" 'BEGIN { print k / 1024 }')" "$ours_wall" "$theirs_wall" \
    "$(awk -v a="$ours_kb" -v b="$theirs_kb" 'BEGIN { print a / b }')"
}

export ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS=$threads
: >ours20k.runs
: >theirs20k.runs
for run in 1 2 3; do
  measure ours20k "$bin/VornStreamlineTractography" -i dwi.dti -o ours.trk "${common[@]}" --seeds 1 \
    --max_tracts 20000 >>ours20k.runs
  measure theirs20k tckgen dwi.nii.gz theirs.tck "${theirs_common[@]}" -select 20000 >>theirs20k.runs
done
report 20000 "$(awk '{ print $1 }' ours20k.runs | median)" "$(awk '{ print $2 }' ours20k.runs | median)" \
  "$(awk '{ print $1 }' theirs20k.runs | median)" "$(awk '{ print $2 }' theirs20k.runs | median)"

bench_check "20000 streamlines: peak memory ours/tckgen" \
  "$(bench_ratio "$(awk '{ print $2 }' ours20k.runs | median)" "$(awk '{ print $2 }' theirs20k.runs | median)")" '<=' 1.2
"$bin/VornFiberStatistics" -i ours.trk -o ours_statistics.txt >statistics.log 2>&1 || { cat statistics.log >&2; exit 1; }
ours_count=$(awk -F': *' '/Number of fibers/ { print $2; exit }' ours_statistics.txt)
theirs_count=$(grep -a -m1 '^count:' theirs.tck | awk '{ print $2 }')
source "$here/tract_bench_common.sh"
if [ "$ours_count" = 20000 ] && [ "$theirs_count" = 20000 ] && envelope_dice ours.trk theirs.tck mask.nii.gz 0.5; then
  echo "check: 20000 streamlines each, Dice of the binary envelopes $dice (limit 0.5): ok"
else
  bench_fail "$ours_count and $theirs_count streamlines (20000 asked), Dice of the envelopes ${dice:-none} (limit 0.5)"
fi

# The streamline count a TrackVis header gives (n_count, bytes 988 to 991).
trk_count() { od -An -t d4 -j 988 -N 4 "$1" | tr -d ' '; }

if [ "$big" = 1 ]; then
  ours20k_kb=$(awk '{ print $2 }' ours20k.runs | median)
  # Six seeds a voxel give some 2.8 million seeds, enough for 2 million streamlines.
  read -r ours_wall ours_kb < <(measure ours2m "$bin/VornStreamlineTractography" -i dwi.dti -o ours.trk \
    "${common[@]}" --seeds 6 --max_tracts 2000000)
  ours_count=$(trk_count ours.trk)
  rm -f ours.trk
  read -r theirs_wall theirs_kb < <(measure theirs2m tckgen dwi.nii.gz theirs.tck "${theirs_common[@]}" -select 2000000)
  theirs_count=$(grep -a -m1 '^count:' theirs.tck | awk '{ print $2 }')
  rm -f theirs.tck
  report 2000000 "$ours_wall" "$ours_kb" "$theirs_wall" "$theirs_kb"
  # The tracker writes as it tracks: its peak at 2 000 000 streamlines stays
  # within 1.2 times its peak at 20 000 (measured 1.01), and within 1.2 times tckgen's.
  [ "$ours_count" = 2000000 ] && [ "$theirs_count" = 2000000 ] ||
    bench_fail "${ours_count:-none} and ${theirs_count:-none} streamlines (2000000 asked)"
  bench_check "our peak, 2 000 000 / 20 000 streamlines" "$(bench_ratio "${ours_kb:-}" "${ours20k_kb:-}")" '<=' 1.2
  bench_check "2 000 000 streamlines: peak ours/tckgen" "$(bench_ratio "${ours_kb:-}" "${theirs_kb:-}")" '<=' 1.2
fi
bench_finish streamline_memory_vs_tckgen
