#!/usr/bin/env bash
# The preprocessing view against the peer tool: "Resample image" by a factor
# of 2 with linear interpolation on a 64 x 64 x 40 DWI of 33 volumes at 2 mm
# (one b0, 32 directions at b = 1000), driven offscreen through VornViewBench
# (load the file, choose it in the view, click, save); then the gradient
# reduction's time for 30 -> 15, 60 -> 30 and 120 -> 60 directions (the
# electrostatic repulsion, no peer).
#
#   bench/preprocessing_view_bench.sh [--no-build]
#
# The peer, mrgrid (MRtrix3; apt-get install mrtrix3), resamples the same DWI
# onto our result's grid (-template) with linear interpolation and the same
# thread count. A median interior difference above 0.5 % of the range prints
# "result mismatch" and exits 1; otherwise it prints ours/peer (target <= 1.0)
# and the longest event-loop stall. BENCH_THREADS sets the thread count
# (default: all cores), BENCH_DIR the working folder (default: a new temporary
# one, removed after).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/bench_timed.sh"

source "$root/bench/bench_options.sh"
source "$root/bench/bench_checks.sh"
bench_options "$@"
bench_build
bin="${VORN_BIN:-$root/build/bin}"
threads="${BENCH_THREADS:-$(nproc)}"
export ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS="$threads" OMP_NUM_THREADS="$threads" QT_QPA_PLATFORM=offscreen
peer=1
command -v mrgrid >/dev/null || peer=0

if [[ -n "${BENCH_DIR:-}" ]]; then
  work="$BENCH_DIR"
  mkdir -p "$work"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-preprocessing-bench-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"

phantom() { # name directions
  "$bin/VornPhantomDwi" -o "$1.nii.gz" --size 64 64 40 --spacing 2 --directions "$2" --bvalue 1000 --noise 0.02 \
    --seed 7 >"$1_phantom.log" 2>&1 || { cat "$1_phantom.log" >&2; exit 1; }
}
echo "== data"
phantom dwi 32

status=0
field() { # file label -> number
  awk -v l="$2" -F': ' '$1 == l { split($2, a, " "); print a[1] }' "$1"
}
view_run() { # label args...: prints the times; sets view_total (s) and view_stall (ms)
  local label=$1
  shift
  "$bin/VornViewBench" --view QvornPreprocessingView "$@" >"$label.txt" 2>"$label.log" ||
    { cat "$label.log" "$label.txt" >&2; exit 1; }
  grep -E '^(load|run|save|longest stall):' "$label.txt" | sed 's/^/  /'
  view_total=$(awk '/^(load|run|save):/ { s += $2 } END { printf "%.3f", s }' "$label.txt")
  view_stall=$(field "$label.txt" "longest stall")
}

echo "== resample by 2, linear, $threads threads"
view_run resample --load dwi.nii.gz --choose m_SelctedImageComboBox=dwi --index m_ResampleTypeBox=0 \
  --value m_ResampleDoubleX=2 --value m_ResampleDoubleY=2 --value m_ResampleDoubleZ=2 --index m_InterpolatorBox=1 \
  --click m_ResampleImageButton --save dwi_resampled_Linear=ours.nii.gz
printf '  %-28s %8s ms\n' "longest stall" "$view_stall"
if ((peer)); then
  read -r peer_wall _ < <(timed peer mrgrid dwi.nii.gz regrid -template ours.nii.gz -interp linear theirs.nii.gz \
    -nthreads "$threads" -force -quiet)
  echo "  mrgrid: $peer_wall s"
  if check=$("$bin/VornInteriorDifference" ours.nii.gz theirs.nii.gz 2 0.5); then
    echo "  $check"
    ratio=$(awk -v a="${view_total:-}" -v b="${peer_wall:-}" 'BEGIN { if (a != "" && b + 0 > 0) printf "%.3f", a / b }')
    bench_check "ours/peer" "$ratio" '<=' 1.0
  else
    echo "  result mismatch: $check"
    status=1
  fi
else
  echo "  no peer comparison: MRtrix3 is not installed (apt-get install mrtrix3)" >&2
  status=1
fi

echo "== gradient reduction (electrostatic repulsion), no peer"
for n in 30 60 120; do
  phantom "dwi$n" "$n"
  view_run "reduce$n" --load "dwi$n.nii.gz" --choose "m_SelctedImageComboBox=dwi$n" \
    --cell "m_B_ValueMap_TableWidget=1,1,$((n / 2))" --click m_ReduceGradientsButton >/dev/null
  printf '  %3d -> %-3d directions: %8s s (longest stall %s ms)\n' "$n" "$((n / 2))" \
    "$(field "reduce$n.txt" run)" "$view_stall"
done
[ "$status" = 0 ] || bench_fail "the resampled DWI differs from mrgrid's, or mrgrid is missing (above)"
bench_finish preprocessing_view_bench
