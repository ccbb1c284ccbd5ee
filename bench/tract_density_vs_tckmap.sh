#!/bin/bash
# Times VornTractDensity against MRtrix's tckmap on one tractogram and
# reference grid, side by side:
#   bench/tract_density_vs_tckmap.sh [tracks.tck ref.nii.gz]
# Without arguments it generates 20000 smooth curved streamlines through a
# 100 x 100 x 60 grid of 2 mm voxels. Target: ours/tckmap <= 1.0. The Dice of
# our binary envelope against tckmap's map > 0 must reach 0.95, else the two
# did not map the same thing and the times are not comparable. RUNS=<n> sets
# the number of timed runs of each (default 5); the medians are compared.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=${VORN_BIN:-$here/../build/bin}
for program in VornTractDensity VornBenchTractogram; do
  if [ ! -x "$bin/$program" ]; then
    echo "$bin/$program is missing: build the project first (scripts/build.sh)" >&2
    exit 1
  fi
done

if ! command -v tckmap > /dev/null; then
  echo "tckmap not found: installing the Debian package mrtrix3" >&2
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y mrtrix3; else sudo apt-get install -y mrtrix3; fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -eq 2 ]; then
  tracks=$1
  reference=$2
elif [ $# -eq 0 ]; then
  "$bin/VornBenchTractogram" write "$work"
  tracks=$work/tracks.tck
  reference=$work/ref.nii.gz
else
  echo "usage: $0 [tracks.tck ref.nii.gz]" >&2
  exit 2
fi

seconds() { date +%s.%N; }
runs=${RUNS:-5}

# One timed run of a command, in seconds.
timed() {
  local start
  start=$(seconds)
  "$@" > /dev/null
  echo "$(seconds) - $start" | bc -l
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A warm-up of each (file cache, libraries), then the runs in turn, so that
# both see the same state of the machine.
tckmap "$tracks" -template "$reference" "$work/theirs.nii.gz" -force -quiet
"$bin/VornTractDensity" -i "$tracks" -o "$work/ours.nii.gz" --reference_image "$reference" > /dev/null
theirs_all=()
ours_all=()
for _ in $(seq "$runs"); do
  theirs_all+=("$(timed tckmap "$tracks" -template "$reference" "$work/theirs.nii.gz" -force -quiet)")
  ours_all+=("$(timed "$bin/VornTractDensity" -i "$tracks" -o "$work/ours.nii.gz" --reference_image "$reference")")
done
theirs=$(printf '%s\n' "${theirs_all[@]}" | median)
ours=$(printf '%s\n' "${ours_all[@]}" | median)

"$bin/VornTractDensity" -i "$tracks" -o "$work/ours_binary.nii.gz" --reference_image "$reference" --binary > /dev/null
dice=$("$bin/VornBenchTractogram" dice "$work/ours_binary.nii.gz" "$work/theirs.nii.gz")

printf 'median of %d runs after a warm-up each (load average %s)\n' "$runs" "$(cut -d ' ' -f 1-3 /proc/loadavg)"
printf 'tckmap:           %.3f s\n' "$theirs"
printf 'VornTractDensity: %.3f s\n' "$ours"
printf 'ratio ours/tckmap: %.2f (target <= 1.0)\n' "$(echo "$ours / $theirs" | bc -l)"
printf 'Dice of the binary envelopes: %.4f (must reach 0.95)\n' "$dice"
