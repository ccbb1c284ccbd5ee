#!/bin/bash
# Times VornTractDensity against MRtrix's tckmap on one tractogram and
# reference grid, side by side:
#   bench/tract_density_vs_tckmap.sh [tracks.tck ref.nii.gz]
# Without arguments it generates 20000 smooth curved streamlines through a
# 100 x 100 x 60 grid of 2 mm voxels. Target: ours/tckmap <= 1.0. The Dice of
# our binary envelope against tckmap's map > 0 must reach 0.95, else the two
# did not map the same thing and the times are not comparable.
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

start=$(seconds)
tckmap "$tracks" -template "$reference" "$work/theirs.nii.gz" -force -quiet
theirs=$(echo "$(seconds) - $start" | bc -l)

start=$(seconds)
"$bin/VornTractDensity" -i "$tracks" -o "$work/ours.nii.gz" --reference_image "$reference" > /dev/null
ours=$(echo "$(seconds) - $start" | bc -l)

"$bin/VornTractDensity" -i "$tracks" -o "$work/ours_binary.nii.gz" --reference_image "$reference" --binary > /dev/null
dice=$("$bin/VornBenchTractogram" dice "$work/ours_binary.nii.gz" "$work/theirs.nii.gz")

printf 'tckmap:           %.3f s\n' "$theirs"
printf 'VornTractDensity: %.3f s\n' "$ours"
printf 'ratio ours/tckmap: %.2f (target <= 1.0)\n' "$(echo "$ours / $theirs" | bc -l)"
printf 'Dice of the binary envelopes: %.4f (must reach 0.95)\n' "$dice"
