#!/usr/bin/env bash
# The reconstruction plug-in's views against the apps that do the same work,
# and against the peer tools: the tensor view (least squares) on the tensor
# benchmark's DWI (100x100x60, one b0 and 64 directions) and the peak view on
# the peak benchmark's order-8 SH phantom, each driven offscreen through
# VornViewBench (load the file, choose it in the view, click, save).
#
#   bench/reconstruction_views_bench.sh [--no-build]
#
# Prints the view's load, run and save times and its longest event-loop stall,
# then view/app (VornTensorReconstruction, VornOdfPeakExtraction; target <= 1.1),
# view/peer (dwi2tensor, sh2peaks, same thread count; target <= 1.0; without
# MRtrix3 (apt-get install mrtrix3) the comparison cannot run and fails) and the stall (target <= 100 ms).
# The tensor view's result must equal the app's within 1e-5. The peak view
# samples the sphere at 252 directions before refining each peak, the app at
# 20242, so their peaks differ slightly nearly everywhere: the peak view is
# checked against the same work done without the view (VornShPeaksPhantom
# viewpeaks: the view's filter instance with the view's form defaults, within
# 1e-5), and its difference to the app is printed for information. The view
# and its app run RUNS times in turn (default 3): the ratios are of their medians.
# CORES pins the run (default 0-7), BENCH_THREADS sets the thread count (default: those cores), BENCH_DIR the
# working folder (default: a new temporary one, removed after). Exits 1 when
# a target or a check fails, a tool is missing, or a figure is no number.
set -euo pipefail
# Pinned as the other benchmarks are: the whole run, both tools, on the
# processors of CORES (a taskset list, default 0-7); the thread count follows.
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/bench_checks.sh"
bench_pin 0-7 "$@"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/bench_timed.sh"

source "$root/bench/bench_options.sh"
bench_options "$@"
bench_build
bin="${VORN_BIN:-$root/build/bin}"
threads="${BENCH_THREADS:-$(nproc)}"
export ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS="$threads" OMP_NUM_THREADS="$threads" QT_QPA_PLATFORM=offscreen
peer=1
command -v dwi2tensor >/dev/null && command -v sh2peaks >/dev/null || peer=0

if [[ -n "${BENCH_DIR:-}" ]]; then
  work="$BENCH_DIR"
  mkdir -p "$work"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-views-bench-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"

echo "== data"
"$bin/VornPhantomDwi" -o dwi.nii.gz --mask mask.nii.gz --size 100 100 60 --directions 64 --bvalue 1000 \
  --noise 0.02 --seed 7 >phantom.log 2>&1 || { cat phantom.log >&2; exit 1; }
cp dwi.bvals dwi.bval
cp dwi.bvecs dwi.bvec
"$bin/VornShPeaksPhantom" phantom . >sh_phantom.log 2>&1 || { cat sh_phantom.log >&2; exit 1; }

status=0
runs="${RUNS:-3}"
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
field() { # file label -> seconds or milliseconds
  awk -v l="$2" -F': ' '$1 == l { split($2, a, " "); print a[1] }' "$1"
}
# One view run: prints its times; sets view_total (load + run + save, s) and view_stall (ms).
view_run() {
  local label=$1
  shift
  "$bin/VornViewBench" "$@" >"$label.txt" 2>"$label.log" || { cat "$label.log" "$label.txt" >&2; exit 1; }
  grep -E '^(load|run|save|longest stall):' "$label.txt" | sed 's/^/  /'
  view_total=$(awk '/^(load|run|save):/ { s += $2 } END { printf "%.3f", s }' "$label.txt")
  view_stall=$(field "$label.txt" "longest stall")
}
# A missed target sets the exit status here, in this shell (not in a command
# substitution, whose variables are lost).
compare() { bench_check "$1" "$2" '<=' "$3"; } # name ratio target
# pair_view <label> <app command ...> -- <view arguments ...>: RUNS runs of the
# view and of the app in turn; prints each view run's times, sets view_total and
# app_wall to their medians and view_stall to the longest stall of the runs.
pair_view() {
  local label=$1 app=() view=() totals=() stalls=() walls=() i wall
  shift
  while [ "$1" != "--" ]; do
    app+=("$1")
    shift
  done
  shift
  view=("$@")
  for ((i = 0; i < runs; i++)); do
    view_run "${label}_view" "${view[@]}"
    totals+=("$view_total")
    stalls+=("$view_stall")
    read -r wall _ < <(timed "${label}_app" "${app[@]}")
    walls+=("$wall")
  done
  view_total=$(printf '%s\n' "${totals[@]}" | median)
  view_stall=$(printf '%s\n' "${stalls[@]}" | sort -n | tail -1)
  app_wall=$(printf '%s\n' "${walls[@]}" | median)
}

echo "== tensor view (least squares), $threads threads"
pair_view tensor "$bin/VornTensorReconstruction" -i dwi.nii.gz -o app_tensors.dti -- \
  --view QvornTensorReconstructionView --load dwi.nii.gz --choose m_DwiBox=dwi \
  --click m_StartReconstruction --save dwi_LinearLeastSquares_DT=view_tensors.nrrd
cp app_tensors.dti app_tensors.nrrd
echo "  medians of $runs: view $view_total s (longest stall of all runs $view_stall ms), VornTensorReconstruction: $app_wall s"
check=$("$bin/VornMaxDifference" view_tensors.nrrd app_tensors.nrrd 1e-5) || { echo "  result mismatch: $check"; status=1; }
echo "  view against app: $check"
compare "view/app" "$(awk -v a="$view_total" -v b="$app_wall" 'BEGIN { printf "%.3f", a / b }')" 1.1
compare "longest stall [ms]" "$view_stall" 100
if ((peer)); then
  read -r peer_wall _ < <(timed tensor_peer dwi2tensor -fslgrad dwi.bvec dwi.bval dwi.nii.gz peer_tensors.nii.gz \
    -force -quiet -nthreads "$threads")
  echo "  dwi2tensor: $peer_wall s"
  compare "view/peer" "$(awk -v a="$view_total" -v b="$peer_wall" 'BEGIN { printf "%.3f", a / b }')" 1.0
fi

echo "== peak view (order 8, 3 peaks, mask), $threads threads"
pair_view peak "$bin/VornOdfPeakExtraction" -i sh.nii.gz -o app --shOrder 8 --numpeaks 3 --mask m.nii.gz -- \
  --view QvornOdfMaximaExtractionView --load sh.nii.gz --load m.nii.gz --binary m \
  --choose m_ImageBox=sh --choose m_MaskBox=m --click m_StartPeakExtractionButton --save sh_PEAKS=view_PEAKS.nrrd
echo "  medians of $runs: view $view_total s (longest stall of all runs $view_stall ms), VornOdfPeakExtraction: $app_wall s"
"$bin/VornShPeaksPhantom" viewpeaks sh.nii.gz m.nii.gz reference_PEAKS.nrrd >reference.log 2>&1 ||
  { cat reference.log >&2; exit 1; }
check=$("$bin/VornMaxDifference" view_PEAKS.nrrd reference_PEAKS.nrrd 1e-5) ||
  { echo "  result mismatch: $check"; status=1; }
echo "  view against the same extraction without the view: $check"
# The view samples the sphere at 252 directions before refining, the app at
# 20242, so their peaks differ slightly in nearly every voxel (up to 0.13 as
# measured); beyond 0.2 they no longer describe the same fibres.
if app_check=$("$bin/VornMaxDifference" --peaks view_PEAKS.nrrd app_PEAKS.nrrd 0.2); then
  echo "  view against app (252 against 20242 directions, up to sign; within 0.2): $app_check"
else
  echo "  view against app differs by more than 0.2 (252 against 20242 directions, up to sign): $app_check"
  status=1
fi
compare "view/app" "$(awk -v a="$view_total" -v b="$app_wall" 'BEGIN { printf "%.3f", a / b }')" 1.1
compare "longest stall [ms]" "$view_stall" 100
if ((peer)); then
  read -r peer_wall _ < <(timed peak_peer sh2peaks sh.nii.gz peer_peaks.nii.gz -num 3 -mask m.nii.gz -force \
    -nthreads "$threads")
  echo "  sh2peaks: $peer_wall s"
  compare "view/peer" "$(awk -v a="$view_total" -v b="$peer_wall" 'BEGIN { printf "%.3f", a / b }')" 1.0
else
  bench_fail "no peer comparison: MRtrix3 is not installed (apt-get install mrtrix3)"
fi
[ "$status" = 0 ] || bench_fail "a view's result differs from its reference (above)"
bench_finish reconstruction_views_bench
