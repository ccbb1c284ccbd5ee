#!/usr/bin/env bash
# The DICOM import view and VornDiffusionDicomLoader against the peer tools on
# one Siemens diffusion series of 96 x 96 x 60 voxels and 33 volumes (one b0,
# 32 directions at b = 1000), written by the cross-tool test's pydicom writer
# once as 1980 single-frame files and once as 33 mosaics.
#
#   bench/dicom_import_bench.sh [--no-build]
#
# The view imports the single-frame series offscreen through VornViewBench
# (the folder picked in the view, "Import DICOM as *.dwi" clicked, the node
# saved for the check, the saving not timed); its voxels are checked against
# dcm2niix's reading of the folder, and its time set against mrconvert
# (MRtrix3) with the same thread count where mrconvert reads the folder
# (ours/peer, target <= 1.0). Then the scaling over 1, 2 and 4 series in one
# folder (written by VornDicomBenchSeries). Then VornDiffusionDicomLoader
# against dcm2niix, medians of 5 paired runs on the same pinned cores,
# on both layouts: wall time and peak memory each within 2x dcm2niix's, the
# voxels and gradients checked against dcm2niix's; both tools write into
# emptied folders in every run (earlier outputs removed, then sync, untimed), and
# our NIfTI writer still stages, checks and flushes (fsync) its file, which
# dcm2niix does not. Last the same on a series
# of a realistic size, 96 mosaics of 128 x 128 x 72 (one b0, 95 directions),
# and the loader's peak there on 8 threads against one (target <= 1.2: the
# memory a load holds must not grow with the thread count).
# A voxel check that fails, or that cannot run (no dcm2niix, no pydicom), a
# missed target, a comparison that cannot run (no mrconvert, a figure missing
# from its report) fails the script (exit 1).
#
# Environment: CORES (the cores both tools are pinned to, default 0: one
# core each), PEAK_CORES (the cores of the 8-thread peak run, default 0-7), BENCH_THREADS (the view's and mrconvert's thread count, default
# all cores), BENCH_DIR (the working folder, default a new temporary one,
# removed after).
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

cores="${CORES:-0}"
status=0
voxels() { # label ours theirs gradients(0/1): the voxel check, exit 1 when it fails
  /usr/bin/python3 - "$root/Testing/CrossTool" "$@" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from crosstool_checks import check, summary
from vorn_crosstool_dicom import Result
from vorn_crosstool_dicom_variants import same_as_control
label, ours, theirs, gradients = sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5] == "1"
same_as_control(label, Result(ours), Result(theirs), gradients=gradients)
sys.exit(summary())
PY
}

echo "== data (load average $(cut -d' ' -f1-3 /proc/loadavg), cores $cores)"
if ! command -v dcm2niix >/dev/null || ! /usr/bin/python3 -c "import pydicom, nibabel" 2>/dev/null; then
  echo "  dcm2niix and python3-pydicom/nibabel are needed for the voxel checks (apt-get install dcm2niix python3-pydicom)" >&2
  exit 1
fi
/usr/bin/python3 - "$root/Testing/CrossTool" "$work" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import vorn_crosstool_dicom as v
v.ROWS = v.COLUMNS = 96
v.SLICES = 60
# a gentler ramp: over this field of view the test's one would leave the
# 16-bit range (a DWI holds 16-bit voxels; dcm2niix keeps unsigned ones)
v.ramp = lambda world: 2000.0 + 2.0 * world[..., 0] - 1.0 * world[..., 1] + 3.0 * world[..., 2]
volumes = [(0.0, None)] + [(v.B, v.DIRECTIONS[k % 12]) for k in range(32)]
v.Series(sys.argv[2] + "/siemens", "siemens", v.oblique(), volumes).write()
v.Series(sys.argv[2] + "/mosaic", "siemens", v.oblique(True), volumes, mosaic=True).write()
# a series of a realistic size: 96 mosaics of 72 slices of 128 x 128
v.ROWS = v.COLUMNS = 128
v.SLICES = 72
large = [(0.0, None)] + [(v.B, v.DIRECTIONS[k % 12]) for k in range(95)]
v.Series(sys.argv[2] + "/bigmosaic", "siemens", v.oblique(), large, mosaic=True).write()
PY
files=$(ls siemens | wc -l)
echo "  single-frame: $files files; mosaic: $(ls mosaic | wc -l) files; large mosaic: $(ls bigmosaic | wc -l) files"
for layout in siemens mosaic bigmosaic; do
  rm -rf "dcm2niix-$layout" && mkdir "dcm2niix-$layout"
  dcm2niix -z n -f dwi -o "dcm2niix-$layout" "$layout" >"dcm2niix-$layout.log" 2>&1 || true
done

echo "== import view, $threads threads"
view_run view siemens --save ep2d_diff=ours.nii.gz
ours=$run
echo "  ours: $ours s ($(rate "$files" "$ours") files/s)"
if voxels "view" ours.nii.gz dcm2niix-siemens/dwi.nii 0 >view-check.txt 2>&1; then
  echo "  voxels as dcm2niix's"
  if command -v mrconvert >/dev/null; then
    # Without input mrconvert cannot ask which series to take: it then fails
    # (after 120 s at the latest) instead of waiting.
    start=$(date +%s.%N)
    if timeout 120 mrconvert siemens theirs.nii -nthreads "$threads" -force -quiet </dev/null >peer.log 2>&1; then
      peer_wall=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
      echo "  mrconvert: $peer_wall s ($(rate "$files" "$peer_wall") files/s)"
      ratio=$(awk -v a="$ours" -v b="$peer_wall" 'BEGIN { printf "%.3f", a / b }')
      verdict=ok
      awk -v v="$ratio" 'BEGIN { exit !(v <= 1.0) }' || { verdict=MISSED; status=1; }
      printf '  %-28s %8s   target <= 1.0  %s\n' "ours/mrconvert" "$ratio" "$verdict"
    else
      echo "  mrconvert could not read the folder (peer.log): no time ratio" >&2
      status=1
    fi
  else
    echo "  no time ratio: MRtrix3 is not installed (apt-get install mrtrix3)" >&2
    status=1
  fi
else
  grep FAIL view-check.txt >&2 || cat view-check.txt >&2
  echo "  the view's voxels differ from dcm2niix's, or the check could not run" >&2
  status=1
fi

echo "== scaling over series in one folder"
for n in 1 2 4; do
  count=$(series "many$n" "$n")
  view_run "many$n" "many$n"
  printf '  %d series, %5d files: %8s s  %6s files/s\n' "$n" "$count" "$run" "$(rate "$count" "$run")"
done

# One pair of runs after another, ours then dcm2niix, both pinned to the same
# cores: "A wall" "B wall" "A peak" "B peak" lines per run go to the report,
# the medians and the median of the pairs' wall ratios are compared. Before
# each run (untimed) both tools' earlier outputs are removed and the page
# cache's dirty pages flushed (sync): each tool writes new files, neither
# replaces an old one (whose blocks the file system would free) nor waits for
# the other's write-back.
paired() { # layout report
  local layout=$1 report=$2 i
  : >"$report"
  for i in 0 1 2 3 4 5; do # run 0 warms up the file cache and is not counted
    rm -f "$work"/loader/dwi.* "$work"/dcm2niix/dwi.*
    sync
    /usr/bin/time -f "%e %M" -o "$work/a.time" taskset -c "$cores" \
      "$bin/VornDiffusionDicomLoader" -i "$work/$layout" -o "$work/loader/dwi.nii" >>"$work/loader.log" 2>&1 || return 1
    /usr/bin/time -f "%e %M" -o "$work/b.time" taskset -c "$cores" \
      dcm2niix -w 1 -z n -f dwi -o "$work/dcm2niix" "$work/$layout" >>"$work/dcm2niix.log" 2>&1 || return 1
    [ "$i" -eq 0 ] || echo "$(tail -n 1 "$work/a.time") $(tail -n 1 "$work/b.time")" >>"$report"
  done
}

if command -v taskset >/dev/null; then
  echo "== VornDiffusionDicomLoader against dcm2niix (median of 5 paired runs, cores $cores)"
  mkdir -p "$work/loader" "$work/dcm2niix"
  for layout in siemens mosaic bigmosaic; do
    paired "$layout" "$work/$layout.bench" || { echo "  $layout: a run failed (see $work/loader.log)" >&2; status=1; continue; }
    # Columns: our wall and peak (KiB), dcm2niix's wall and peak.
    awk -v l="$layout" 'function median(v, n,   i, j, t) { for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j)
                                                          if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
                                                        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
      NF == 4 && $1 ~ /^[0-9.]+$/ && $3 ~ /^[0-9.]+$/ && $3 > 0 && $4 > 0 {
        ++n; aw[n] = $1; am[n] = $2 / 1024; bw[n] = $3; bm[n] = $4 / 1024; q[n] = $1 / $3 }
      END { if (n < 5) { print "  " l ": a figure is missing from the paired timing"; exit 1 }
            a = median(aw, n); b = median(bw, n); m = median(am, n); k = median(bm, n); r = median(q, n)
            printf "  %-8s ours %6.3f s (peak %.1f MiB), dcm2niix %6.3f s (peak %.1f MiB)\n", l, a, m, b, k
            w = r <= 2.0 ? "ok" : "MISSED"; p = m / k <= 2.0 ? "ok" : "MISSED"
            printf "  %-28s %8.3f   target <= 2.0  %s\n", l " wall ours/dcm2niix", r, w
            printf "  %-28s %8.3f   target <= 2.0  %s\n", l " peak ours/dcm2niix", m / k, p
            exit (w != "ok" || p != "ok") }' \
      "$work/$layout.bench" || status=1
    if voxels "$layout" "$work/loader/dwi.nii" "$work/dcm2niix/dwi.nii" 1 >"$work/$layout-check.txt" 2>&1; then
      echo "  $layout: voxels and gradients as dcm2niix's"
    else
      grep FAIL "$work/$layout-check.txt" >&2 || cat "$work/$layout-check.txt" >&2
      status=1
    fi
  done
  # The peak of the large series on 1 and on 8 reading threads (the process's
  # largest resident size, as the kernel counts it).
  peak() { # threads cores -> KiB, empty when the run fails
    ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS=$1 OMP_NUM_THREADS=$1 /usr/bin/time -f %M -o "$work/peak$1.txt" \
      taskset -c "$2" "$bin/VornDiffusionDicomLoader" -i "$work/bigmosaic" -o "$work/loader/peak$1.nii" \
      >>"$work/loader.log" 2>&1 && tail -n 1 "$work/peak$1.txt"
  }
  one=$(peak 1 "${cores%%,*}" || true)
  eight=$(peak 8 "${PEAK_CORES:-0-7}" || true)
  if ! cmp -s "$work/loader/peak1.nii" "$work/loader/peak8.nii"; then
    echo "  bigmosaic: the loads on 1 and 8 threads wrote different files" >&2
    status=1
  fi
  awk -v a="$one" -v b="$eight" 'BEGIN {
      if (a !~ /^[0-9]+$/ || b !~ /^[0-9]+$/ || a == 0) { print "  bigmosaic peak 8/1 threads: no figure (a run failed)"; exit 1 }
      r = b / a; w = r <= 1.2 ? "ok" : "MISSED"
      printf "  bigmosaic peak: 1 thread %.1f MiB, 8 threads %.1f MiB\n", a / 1024, b / 1024
      printf "  %-28s %8.3f   target <= 1.2  %s\n", "bigmosaic peak 8/1 threads", r, w
      exit (w != "ok") }' || status=1
else
  echo "  no loader comparison: taskset is not on this machine" >&2
  status=1
fi
exit "$status"
