#!/usr/bin/env bash
# Builds the project, then runs the demonstration pipeline stage by stage:
# a synthetic DWI of two crossing bundles (also written as NIfTI with FSL
# gradient files) goes through tensor fitting, scalar indices, Q-ball
# reconstruction, SH-to-ODF sampling, peak extraction, tensor tractography,
# tract density and an off-screen screenshot of the tracts (under xvfb-run
# when there is no display).
#
#   scripts/demo.sh [--no-build]
#
# The results go to DEMO_OUT (default: demo-output/ in the checkout), which is
# emptied first. VORN_BIN names the folder of the programs (default build/bin).
# A failing step stops the demonstration with a non-zero exit code.
#
# To add a stage: write a function stage_<name> that runs its programs through
# `run` and records its files with `result`, then append <name> to `stages`.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

build=1
for arg in "$@"; do
  case "$arg" in
    --no-build) build=0 ;;
    -h | --help)
      sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "demo: unknown option $arg" >&2
      exit 2
      ;;
  esac
done

fail() {
  echo "demo: $*" >&2
  exit 1
}

if [ "$build" = 1 ]; then
  bash scripts/build.sh
fi
bin="${VORN_BIN:-$root/build/bin}"
out="${DEMO_OUT:-$root/demo-output}"

# The folder is emptied, so it must be one the demo made (it leaves a marker),
# or new, or empty: a mistyped DEMO_OUT must not wipe someone's data.
marker=".vorn-demo-output"
if [ -e "$out" ] && [ ! -d "$out" ]; then
  fail "$out is not a folder"
fi
if [ -d "$out" ] && [ -n "$(ls -A "$out")" ] && [ ! -e "$out/$marker" ]; then
  fail "refusing to empty $out: it is not empty and was not made by the demo"
fi
rm -rf "$out"
mkdir -p "$out"
touch "$out/$marker"
out="$(cd "$out" && pwd)"
echo "demo: writing into $out"

results=()
# Runs one program of the pipeline, showing the command; its output goes to
# the stage's log file.
run() {
  local log="$out/$stage_name.log"
  echo "+ $*" | sed "s#$bin/##g; s#$out/##g"
  if ! "$@" >>"$log" 2>&1; then
    cat "$log" >&2
    fail "stage $stage_name failed: $*"
  fi
}
# Records a file the stage must have written.
result() {
  [ -s "$out/$1" ] || fail "stage $stage_name did not write $1"
  results+=("$1")
}

# Stage: logging. One smart record (with the process's time-stamp line), a
# warning, then a full-format line from a registered console back-end.
stage_logging() {
  "$bin/VornLogCheck" | tee "$out/log.txt"
  grep -Eq '^\[[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}\]$' "$out/log.txt" || fail "no time-stamp line"
  grep -Eq '^\[[0-9]+\.[0-9]{3}\] demo started$' "$out/log.txt" || fail "no smart info line"
  grep -Eq '^![0-9]+\.[0-9]{3}! WARNING: demo warning$' "$out/log.txt" || fail "no smart warning line"
  grep -Eq '^WARN\|.{24} \|\|.*VornLogCheck\.cpp\([0-9]+\)\|main\|0\|main\|demo warning$' "$out/log.txt" ||
    fail "no full-format line"
}

# Stage: phantom. 32x32x4 voxels, one b0 and 60 directions at b = 3000, two
# bundles crossing at 90 degrees; the label image marks the regions.
stage_phantom() {
  run "$bin/VornPhantomDwi" -o "$out/phantom.dwi" --labels "$out/phantom_labels.nrrd" \
    --mask "$out/phantom_mask.nrrd" --size 32 32 4 --directions 60 --bvalue 3000
  result phantom.dwi
  result phantom_labels.nrrd
  result phantom_mask.nrrd
}

# Stage: nifti. The phantom DWI as a scanner's converter would hand it over:
# NIfTI with FSL gradient files beside it (nifti/dwi.nii.gz, dwi.bval,
# dwi.bvec), the input of the README's worked pipeline.
stage_nifti() {
  mkdir -p "$out/nifti"
  run "$bin/VornFormatConverter" -i "$out/phantom.dwi" -o "$out/nifti/dwi.nii.gz"
  mv "$out/nifti/dwi.bvals" "$out/nifti/dwi.bval"
  mv "$out/nifti/dwi.bvecs" "$out/nifti/dwi.bvec"
  result nifti/dwi.nii.gz
  result nifti/dwi.bval
  result nifti/dwi.bvec
}

stage_tensor() {
  run "$bin/VornTensorReconstruction" -i "$out/phantom.dwi" -o "$out/phantom.nii.gz"
  result phantom.dti
}

stage_indices() {
  run "$bin/VornDiffusionIndices" -i "$out/phantom.dti" -o "$out/fa.nii.gz" --index fa
  run "$bin/VornDiffusionIndices" -i "$out/phantom.dti" -o "$out/md.nii.gz" --index md
  result fa.nii.gz
  result md.nii.gz
}

stage_qball() {
  run "$bin/VornQballReconstruction" -i "$out/phantom.dwi" -o "$out/qball.nii.gz" --sh_order 6 --output_sampled
  result qball.nii.gz
  result qball.odf
  run "$bin/VornDiffusionIndices" -i "$out/qball.nii.gz" -o "$out/gfa.nii.gz" --index gfa
  result gfa.nii.gz
}

stage_odf() {
  run "$bin/VornShToOdfImage" -i "$out/qball.nii.gz" -o "$out/sampled.odf"
  result sampled.odf
}

# Stage: peaks. The maxima of the Q-ball SH image (order 6), at most two per voxel.
stage_peaks() {
  run "$bin/VornOdfPeakExtraction" -i "$out/qball.nii.gz" -o "$out/qball" --shOrder 6
  result qball_PEAKS.nrrd
  result qball_NUM_PEAKS.nrrd
}

# Stage: tracking. Tensor streamlines seeded in the bundle voxels.
stage_tracking() {
  run "$bin/VornStreamlineTractography" -i "$out/phantom.dti" -o "$out/tracts.fib" --type Tensor \
    --seed_image "$out/phantom_mask.nrrd" --fix_seed
  result tracts.fib
}

stage_density() {
  run "$bin/VornTractDensity" -i "$out/tracts.fib" -o "$out/density.nii.gz" --reference_image "$out/fa.nii.gz"
  result density.nii.gz
}

# Stage: screenshot. Rendered off screen; without a display on a private Xvfb.
stage_screenshot() {
  local display=()
  if [ -z "${DISPLAY:-}" ]; then
    display=(xvfb-run -a -s "-screen 0 1920x1080x24 -noreset")
  fi
  run "${display[@]}" "$bin/VornFiberScreenshot" -i "$out/tracts.fib" -o "$out/tracts.png" --rotate_x 30
  result tracts.png
}

stages=(logging phantom nifti tensor indices qball odf peaks tracking density screenshot)
for stage_name in "${stages[@]}"; do
  echo "== $stage_name"
  "stage_$stage_name"
done

echo "== summary"
for file in "${results[@]}"; do
  printf '  %-22s %10s bytes\n' "$file" "$(stat -c %s "$out/$file")"
done
"$bin/VornPhantomFaSummary" "$out/fa.nii.gz" "$out/phantom_labels.nrrd" | tee "$out/summary.txt" ||
  fail "no FA summary"
# Two bundles crossing at 90 degrees average to a flat tensor: clearly lower FA.
awk '/single bundle/ {s = $5} /crossing/ {c = $4} END {exit !(s > 0 && c < s - 0.2)}' "$out/summary.txt" ||
  fail "the crossing's FA is not clearly below the single bundle's"
"$bin/VornPhantomPeakSummary" "$out/qball_NUM_PEAKS.nrrd" "$out/phantom_labels.nrrd" | tee -a "$out/summary.txt" ||
  fail "no peak summary"
# Most crossing voxels resolve both bundles.
awk '/2 peaks, crossing/ {exit !($6 * 2 > $8)}' "$out/summary.txt" ||
  fail "fewer than half of the crossing voxels have two peaks"
"$bin/VornFiberStatistics" -i "$out/tracts.fib" -o "$out/tracts_statistics.txt" >/dev/null ||
  fail "no tractogram statistics"
streamlines=$(awk '/Number of fibers:/ {print $4; exit}' "$out/tracts_statistics.txt")
echo "streamlines: ${streamlines:-0}" | tee -a "$out/summary.txt"
[ "${streamlines:-0}" -gt 0 ] || fail "the tracking found no streamlines"
"$bin/VornPhantomDensitySummary" "$out/density.nii.gz" "$out/phantom_labels.nrrd" | tee -a "$out/summary.txt" ||
  fail "no density summary"
awk '/density inside the bundles/ {exit !($5 >= 90)}' "$out/summary.txt" ||
  fail "less than 90 % of the tract density lies in the bundles"
"$bin/VornPngSummary" "$out/tracts.png" | tee -a "$out/summary.txt" || fail "no picture summary"
awk '/^picture:/ {exit !($2 == 1280 && $4 == 960 && $6 > 1)}' "$out/summary.txt" ||
  fail "the screenshot is not 1280 x 960 with over 1 % drawn"
echo "demo: all stages passed; results in $out"
