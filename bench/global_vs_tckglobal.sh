#!/usr/bin/env bash
# Global tractography side by side: VornGlobalTractography against MRtrix tckglobal on one
# synthetic data set, one thread each. Run by hand after scripts/build.sh:
#
#   bench/global_vs_tckglobal.sh [folder with the built programs, default build/bin]
#
# Data: 40 x 40 x 10 voxels of 2 mm, b = 3000, 60 directions and 5 b0, two straight bundles
# crossing at 90 degrees and one curved bundle, mild Rician noise (VornGibbsBenchData).
# Ours: VornQballReconstruction (order 8, timed apart), then VornGlobalTractography with
# 2e7 iterations, particle length 3, width 1 and an estimated weight (the estimation is
# counted). Theirs: tckglobal with the same iterations and length and a response derived
# from the single-bundle voxels and their known directions (dwi2response manual); the DWI
# is converted to .mif first, since tckglobal reads the gradient table from the header.
# Prints for both: streamlines, wall time, time per 1e6 iterations, the Dice of the binary
# envelope with the phantom mask, each bundle's coverage, the share of segments aligned
# with a bundle, and that share within each bundle (a bundle can be covered by segments
# that run across it); then ours against tckglobal's side by side: the streamline counts (printed,
# no target: the two build fibres from their particles differently), each bundle's
# coverage (target: ours at least 0.8 of tckglobal's, COVERAGE_SHARE) and the envelope's
# Dice with the phantom (at least 0.9 of tckglobal's), and the wall time ratio
# ours/tckglobal (target <= 1.0). Our Dice must reach 0.7 and our alignment 0.8 of their
# own, in all and within each bundle. A missed target, a missing peer or tool, or a figure that is no number exits 1.
# Last, our time per 1e6 steps on 1, 2 and 4 times the phantom's volume.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_checks.sh"
bin=$(cd "${1:-$here/../build/bin}" && pwd)
for program in VornGibbsBenchData VornStreamlineBenchData VornQballReconstruction VornGlobalTractography \
  VornTractDensity; do
  if [ ! -x "$bin/$program" ]; then
    echo "$bin/$program is missing: build the project first (scripts/build.sh)." >&2
    exit 1
  fi
done
if ! command -v tckglobal >/dev/null 2>&1; then
  echo "tckglobal not found: installing the Debian package mrtrix3"
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y mrtrix3; else sudo apt-get install -y mrtrix3; fi
fi
bench_need tckglobal dwi2response mrconvert
coverage_share=${COVERAGE_SHARE:-0.8}

iterations=20000000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

. "$here/bench_timed.sh"
# Only the wall time of timed.
wall() { timed "$@" | awk '{ print $1 }'; }

gtp() { # <file> <iterations> <weight>
  cat >"$1" <<GTP
<global_tracking_parameter_file>
  <parameter_set iterations="$2" particle_length="3" particle_width="1" particle_weight="$3" temp_start="0.1" temp_end="0.001" inexbalance="0" fiber_length="10" curvature_threshold="45"/>
</global_tracking_parameter_file>
GTP
}

# Envelope, Dice with the phantom mask, then "alignment coverage1 coverage2 coverage3
# alignment1 alignment2 alignment3".
measure() { # <label> <tractogram> <folder>
  "$bin/VornTractDensity" -i "$2" -o "$1_envelope.nii.gz" --binary --reference_image "$3/mask.nii.gz" \
    >"$1_envelope.log" 2>&1
  # (The tractogram reader logs on standard output too: the measures are the last line.)
  echo "$("$bin/VornStreamlineBenchData" dice "$1_envelope.nii.gz" "$3/mask.nii.gz") $("$bin/VornGibbsBenchData" \
    measure "$3" "$2" "$1_envelope.nii.gz" | tail -n 1)"
}

echo "Writing the data set (40 x 40 x 10 voxels of 2 mm, 65 volumes) ..."
mkdir data
"$bin/VornGibbsBenchData" phantom data

recon_wall=$(wall recon "$bin/VornQballReconstruction" -i data/dwi.nii.gz -o qball.nii.gz --sh_order 8)
echo "VornQballReconstruction (not part of the comparison): ${recon_wall} s wall"

gtp ours.gtp "$iterations" 0
ours_wall=$(ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS=1 wall ours \
  "$bin/VornGlobalTractography" -i qball.nii.gz -o ours.fib --parameters ours.gtp --mask data/mask.nii.gz)
ours_count=$(grep -a -o 'GibbsTrackingFilter: [0-9]* fibers accepted' ours.log | awk '{ print $2 }')
weight=$(grep -a -o 'Particle weight: [0-9.e+-]*' ours.log | tail -1 | awk '{ print $3 }')

timed response dwi2response manual data/dwi.nii.gz data/single.nii.gz wm_response.txt -dirs data/dirs.nii.gz \
  -fslgrad data/dwi.bvecs data/dwi.bvals -force >/dev/null
# tckglobal (MRtrix 3.0) takes its gradient table from the image header only.
timed convert mrconvert data/dwi.nii.gz dwi.mif -fslgrad data/dwi.bvecs data/dwi.bvals -force >/dev/null
theirs_wall=$(wall theirs tckglobal dwi.mif wm_response.txt theirs.tck -mask data/mask.nii.gz \
  -niter "$iterations" -length 3 -nthreads 1 -force)
theirs_count=$(grep -a -m1 '^count:' theirs.tck | awk '{ print $2 }')
all_wall=$(wall theirs_all tckglobal dwi.mif wm_response.txt theirs_all.tck -mask data/mask.nii.gz \
  -niter "$iterations" -length 3 -force)

read -r ours_dice ours_aligned ours_c1 ours_c2 ours_c3 ours_a1 ours_a2 ours_a3 <<<"$(measure ours ours.fib data)"
read -r theirs_dice theirs_aligned theirs_c1 theirs_c2 theirs_c3 theirs_a1 theirs_a2 theirs_a3 \
  <<<"$(measure theirs theirs.tck data)"

per_million() { awk -v t="$1" -v n="$iterations" 'BEGIN { printf "%.3f", t / (n / 1e6) }'; }
printf '%-24s %11s %9s %12s %6s %22s %8s %22s\n' "" streamlines "wall (s)" "s/1e6 iter" Dice "coverage (1, 2, 3)" \
  aligned "aligned (1, 2, 3)"
printf '%-24s %11s %9s %12s %6s %22s %8s %22s\n' VornGlobalTractography "$ours_count" "$ours_wall" \
  "$(per_million "$ours_wall")" "$ours_dice" "$ours_c1 $ours_c2 $ours_c3" "$ours_aligned" "$ours_a1 $ours_a2 $ours_a3"
printf '%-24s %11s %9s %12s %6s %22s %8s %22s\n' "tckglobal (1 thread)" "$theirs_count" "$theirs_wall" \
  "$(per_million "$theirs_wall")" "$theirs_dice" "$theirs_c1 $theirs_c2 $theirs_c3" "$theirs_aligned" \
  "$theirs_a1 $theirs_a2 $theirs_a3"
echo "tckglobal on all cores ($(nproc)), for reference: ${all_wall} s wall"
echo "Our estimated particle weight: $weight"

echo "Ours against tckglobal:"
bench_number "our streamline count" "${ours_count:-}"
bench_number "tckglobal's streamline count" "${theirs_count:-}"
echo "streamlines, ours/tckglobal: $(bench_ratio "${ours_count:-}" "${theirs_count:-}") (no target)"
bench_check "our Dice with the phantom" "${ours_dice:-}" '>=' 0.7
bench_check "our alignment" "${ours_aligned:-}" '>=' 0.8
for bundle in 1 2 3; do
  ours_a="ours_a$bundle"
  bench_check "our alignment within bundle $bundle" "${!ours_a:-}" '>=' 0.8
done
bench_check "Dice, ours/tckglobal" "$(bench_ratio "${ours_dice:-}" "${theirs_dice:-}")" '>=' 0.9
for bundle in 1 2 3; do
  ours_c="ours_c$bundle" theirs_c="theirs_c$bundle"
  bench_check "bundle $bundle coverage, ours/tckglobal" "$(bench_ratio "${!ours_c:-}" "${!theirs_c:-}")" '>=' \
    "$coverage_share"
done
bench_check "wall time, ours/tckglobal" "$(bench_ratio "${ours_wall:-}" "${theirs_wall:-}")" '<=' 1.0

echo "Our time per 1e6 steps by phantom volume (5e6 steps, weight $weight):"
gtp scale.gtp 5000000 "$weight"
for tiles in 1 2 4; do
  mkdir "scale$tiles"
  "$bin/VornGibbsBenchData" phantom "scale$tiles" "$tiles"
  timed "recon$tiles" "$bin/VornQballReconstruction" -i "scale$tiles/dwi.nii.gz" -o "scale$tiles/qball.nii.gz" \
    --sh_order 8 >/dev/null
  seconds=$(wall "scale$tiles" "$bin/VornGlobalTractography" -i "scale$tiles/qball.nii.gz" -o "scale$tiles/out.fib" \
    --parameters scale.gtp --mask "scale$tiles/mask.nii.gz")
  echo "  ${tiles}x volume: $(awk -v t="$seconds" 'BEGIN { printf "%.3f", t / 5 }') s per 1e6 steps"
done
bench_finish global_vs_tckglobal
