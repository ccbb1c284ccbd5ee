#!/usr/bin/env bash
# The DICOM import view against the peer tool: one synthetic diffusion series
# of 96 x 96 x 60 voxels and 33 volumes (one b0, 32 directions at b = 1000;
# one file a slice, 1980 files) imported offscreen through VornViewBench (the
# folder picked in the view, "Import DICOM as *.dwi" clicked, the node saved
# for the check, the saving not timed).
#
#   bench/dicom_import_bench.sh [--no-build]
#
# The peer, mrconvert (MRtrix3; apt-get install mrtrix3), converts the same
# folder to NIfTI with the same thread count. When both give the same voxels it
# prints files per second and ours/peer (target <= 1.0); other voxels fail the
# script (exit 1); without a peer result it prints only our files per second
# for 1, 2 and 4 series in one folder. Then VornDiffusionDicomLoader against dcm2niix (apt-get install
# dcm2niix; farm-bench pairs the runs on two pinned cores) on a Siemens series
# of the same shape written by the cross-tool test's pydicom writer, once as
# 1980 single-frame files and once as 33 mosaics. BENCH_THREADS sets the thread count (default: all cores), BENCH_DIR
# the working folder (default: a new temporary one, removed after).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/bench_timed.sh"

source "$root/bench/bench_options.sh"
bench_options "$@"
bench_build
bin="${VORN_BIN:-$root/build/bin}"
threads="${BENCH_THREADS:-$(nproc)}"
export ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS="$threads" OMP_NUM_THREADS="$threads" QT_QPA_PLATFORM=offscreen

if [[ -n "${BENCH_DIR:-}" ]]; then
  work="$BENCH_DIR"
  mkdir -p "$work"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-dicom-import-bench-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"

series() { # folder count -> file count
  rm -rf "$1"
  "$bin/VornDicomBenchSeries" "$1" "$2" 96 60 33 2>"$1.log"
}
view_run() { # label folder [save]: sets run (s)
  local label=$1 folder=$2
  shift 2
  "$bin/VornViewBench" --view QvornDiffusionDicomImport --pick "m_AddFoldersButton=$work/$folder" \
    --click m_DicomLoadStartLoadButton "$@" >"$label.txt" 2>"$label.log" || { cat "$label.log" "$label.txt" >&2; exit 1; }
  run=$(awk -F': ' '$1 == "run" { split($2, a, " "); print a[1] }' "$label.txt")
}
rate() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.0f", n / t }'; }

echo "== data"
files=$(series one 1)
echo "  one series: $files files"

echo "== import, $threads threads"
view_run one one --save dwi_0=ours.nii.gz
ours=$run
echo "  ours: $ours s ($(rate "$files" "$ours") files/s)"

status=0
compared=0
check=""
if command -v mrconvert >/dev/null; then
  # Without input mrconvert cannot ask which series to take: it then fails
  # (after 120 s at the latest) instead of waiting.
  start=$(date +%s.%N)
  if timeout 120 mrconvert one theirs.nii -nthreads "$threads" -force -quiet </dev/null >peer.log 2>&1; then
    peer_wall=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
    echo "  mrconvert: $peer_wall s ($(rate "$files" "$peer_wall") files/s)"
  else
    echo "  mrconvert could not read the series without asking which one to take: no ratio"
  fi
  if [[ -f theirs.nii ]] && check=$("$bin/VornMaxDifference" ours.nii.gz theirs.nii 0); then
    echo "  same voxels: $check"
    ratio=$(awk -v a="$ours" -v b="$peer_wall" 'BEGIN { printf "%.3f", a / b }')
    verdict=ok
    awk -v v="$ratio" 'BEGIN { exit !(v <= 1.0) }' || { verdict=MISSED; status=1; }
    printf '  %-28s %8s   target <= 1.0  %s\n' "ours/peer" "$ratio" "$verdict"
    compared=1
  elif [[ -f theirs.nii ]]; then
    echo "  the peer's voxels differ ($check): no ratio"
    status=1
  fi
else
  echo "  (no peer comparison: MRtrix3 is not installed; apt-get install mrtrix3)"
fi

if ((!compared)); then
  echo "== scaling over series in one folder"
  for n in 1 2 4; do
    count=$(series "many$n" "$n")
    view_run "many$n" "many$n"
    printf '  %d series, %5d files: %8s s  %6s files/s\n' "$n" "$count" "$run" "$(rate "$count" "$run")"
  done
fi
if command -v dcm2niix >/dev/null && command -v farm-bench >/dev/null && /usr/bin/python3 -c "import pydicom" 2>/dev/null; then
  echo "== VornDiffusionDicomLoader against dcm2niix (96 x 96 x 60, 33 volumes; median of 5 paired runs)"
  /usr/bin/python3 - "$root/Testing/CrossTool" "$work" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import vorn_crosstool_dicom as v
v.ROWS = v.COLUMNS = 96
v.SLICES = 60
volumes = [(0.0, None)] + [(v.B, v.DIRECTIONS[k % 12]) for k in range(32)]
v.Series(sys.argv[2] + "/siemens", "siemens", v.oblique(), volumes).write()
v.Series(sys.argv[2] + "/mosaic", "siemens", v.oblique(True), volumes, mosaic=True).write()
PY
  mkdir -p "$work/loader" "$work/dcm2niix"
  for layout in siemens mosaic; do
    farm-bench -n 5 --pin 4,5 --timeout 300 \
      --vs "sh -c 'exec dcm2niix -w 1 -z n -f dwi -o $work/dcm2niix $work/$layout >>$work/dcm2niix.log 2>&1'" \
      -- sh -c "exec $bin/VornDiffusionDicomLoader -i $work/$layout -o $work/loader/dwi.nii >>$work/loader.log 2>&1" \
      >"$work/$layout.bench" 2>&1 || { cat "$work/$layout.bench" >&2; status=1; continue; }
    awk -v l="$layout" '$1 == "A" && $2 == "wall" { a = $4 } $1 == "B" && $2 == "wall" { b = $4 }
      $1 == "A/B" && $2 == "wall" { r = $4 } $1 == "A" && $2 == "peak" { m = $4 }
      END { printf "  %-8s ours %6s s (peak %s MiB), dcm2niix %6s s, ours/dcm2niix %s\n", l, a, m, b, r }' \
      "$work/$layout.bench"
  done
fi
exit "$status"
