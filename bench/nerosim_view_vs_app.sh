#!/usr/bin/env bash
# The Nerosim view against the command-line app on the same simulation: one
# ".nsx" (40 x 40 x 10 voxels of 2 mm, 30 directions at b = 1000, relaxation
# and so the k-space acquisition on) and a fixed-seed two-bundle phantom, run
# through VornNerosim and through the view offscreen (VornNerosimViewBench:
# load the parameters, choose the bundle, "Start Simulation", wait for the
# results). Prints both wall times, view/app (target <= 1.05: polling the log
# and taking the results over cost nothing measurable) and the GUI thread's
# busy time during the view's run. Median of RUNS runs (default 3).
#
#   bench/nerosim_view_vs_app.sh [--no-build]
#
# BENCH_DIR keeps the working folder (default: a new temporary one, removed after).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [[ "${1:-}" != "--no-build" ]]; then
  bash "$root/scripts/build.sh"
fi
bin="${VORN_BIN:-$root/build/bin}"
export QT_QPA_PLATFORM=offscreen
for program in VornNerosim VornNerosimViewBench VornRandomFiberPhantom VornFiberJoin; do
  if [[ ! -x "$bin/$program" ]]; then
    echo "nerosim_view_vs_app: $bin/$program is missing" >&2
    exit 1
  fi
done

if [[ -n "${BENCH_DIR:-}" ]]; then
  work="$BENCH_DIR"
  mkdir -p "$work"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-nerosim-view-bench-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"

echo "== data"
"$bin/VornRandomFiberPhantom" --num_bundles 2 --size_x 80 --size_y 80 --size_z 20 --min_radius 5 --max_radius 8 \
  --fix_seed 1 -o "$work/" >phantom.log 2>&1 || { cat phantom.log >&2; exit 1; }
"$bin/VornFiberJoin" -i Bundle_1.fib Bundle_2.fib -o phantom.fib >join.log 2>&1 || { cat join.log >&2; exit 1; }
"$bin/VornNerosimViewBench" params "$work/bench.nsx" >params.log 2>&1 || { cat params.log >&2; exit 1; }

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
runs="${RUNS:-3}"
app_times=()
view_times=()
busy_times=()
for ((r = 0; r < runs; ++r)); do
  start=$(date +%s.%N)
  "$bin/VornNerosim" -i phantom.fib -p bench.nsx -o "$work/app_$r" --fix_seed >app.log 2>&1 || { cat app.log >&2; exit 1; }
  end=$(date +%s.%N)
  app_times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
  "$bin/VornNerosimViewBench" run "$work/bench.nsx" phantom.fib >view.log 2>&1 || { cat view.log >&2; exit 1; }
  view_times+=("$(awk '$1 == "run:" { print $2 }' view.log)")
  busy_times+=("$(awk '$1 == "gui" { print $3 }' view.log)")
done
app=$(printf '%s\n' "${app_times[@]}" | median)
viewt=$(printf '%s\n' "${view_times[@]}" | median)
busy=$(printf '%s\n' "${busy_times[@]}" | median)
echo "== simulation of $(awk '$1 == "result:" { print $2 }' view.log), median of $runs"
printf '%-28s %10s s\n' "VornNerosim (app)" "$app" "Nerosim view (offscreen)" "$viewt" "GUI thread busy in the view" "$busy"
source "$root/bench/bench_checks.sh"
ratio=$(awk -v v="$viewt" -v a="$app" 'BEGIN { if (v != "" && a + 0 > 0) printf "%.3f", v / a }')
bench_check "view/app" "$ratio" '<=' 1.05
bench_finish nerosim_view_vs_app
