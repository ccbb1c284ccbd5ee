#!/bin/bash
# Times the fiber stage of the diffusion simulation alone (no peer tool
# simulates DWIs from tractograms): 20000 smooth curved streamlines on a
# 100 x 100 x 60 grid of 2 mm, stick + tensor + ball, 6 b0 + 30 directions
# at b = 1000, k-space off. Prints the time per volume, ns per segment and
# fiber compartment and the speed-up at 1, 2, 4 and all threads; exits 1 when
# the one-thread and all-thread outputs differ.
#   bench/nerosim_fiber_stage.sh [tracks.tck ref.nii.gz]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=${VORN_BIN:-$here/../build/bin}
for program in VornNerosimBench VornBenchTractogram; do
  if [ ! -x "$bin/$program" ]; then
    echo "$bin/$program is missing: build the project first (scripts/build.sh)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -eq 2 ]; then
  tracks=$1
  reference=$2
elif [ $# -eq 0 ]; then
  "$bin/VornBenchTractogram" write "$work" > /dev/null
  tracks=$work/tracks.tck
  reference=$work/ref.nii.gz
else
  echo "usage: $0 [tracks.tck ref.nii.gz]" >&2
  exit 2
fi

"$bin/VornNerosimBench" "$tracks" "$reference"
