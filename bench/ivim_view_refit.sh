#!/usr/bin/env bash
# IVIM view benchmark: the view's refit on every crosshair move and its map
# runs, against the fit apps on the same file, one thread each.
#
#   bench/ivim_view_refit.sh [--no-build]
#
# VornIvimViewBench writes a 64x64x20 DWI with 16 volumes (b = 0 twice and 14
# b-values from 10 to 1000; blocks of known f, D and D*, no noise), then opens
# the IVIM view offscreen with it, moves the crosshair 1000 times for each IVIM
# method and each kurtosis fit scale and prints milliseconds per refit; then
# clicks "Generate Parameter Maps" on both tabs with every map box on and the
# apps' settings (method index 2, b-threshold 170; sigma 1.5, K bounds -1000
# to 1000) and prints microseconds per voxel. VornDiffusionIvimFit
# (--fit_type 2 --b_threshold 170) and VornDiffusionKurtosisFit (defaults)
# fit the same file; their wall time includes loading the DWI and saving the
# maps, the view's only the click. The view's maps must equal the apps' (the
# IVIM maps to 1e-6, the kurtosis maps, float against double, to 1e-4 in D and
# 1e-2 in K) before the ratios view/app are printed (target <= 1.1: the view
# adds no work of its own). The view and the apps run in turn RUNS times
# (default 3), pinned to the first core of CORES (default 0); the figures are
# the medians of the times and the ratio the median of the pairs' ratios (one
# run of a second is too noisy to judge alone). BENCH_DIR sets the working folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

source "$root/bench/fit_bench_common.sh"
source "$root/bench/bench_checks.sh"
fit_bench_setup ivim_view_refit 19 "$@"
fit_bench_enter vorn-ivim-view-bench

export QT_QPA_PLATFORM=offscreen
export ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS=1 OMP_NUM_THREADS=1
voxels=$((64 * 64 * 20))

echo "== phantom (64x64x20, 2 b0 + 14 b-values 10-1000)"
"$bin/VornIvimViewBench" phantom dwi.nrrd

core="${CORES:-0}"
core="${core%%[,-]*}"
runs="${RUNS:-3}"
pin=(taskset -c "$core")
: >pairs.txt
for run in $(seq "$runs"); do
  if [ "$run" -eq 1 ]; then
    echo "== the view: 1000 crosshair moves per setting, then the map runs (core $core, $runs runs in turn with the apps)"
    "${pin[@]}" "$bin/VornIvimViewBench" run dwi.nrrd out 1000 | tee view.log
  else
    "${pin[@]}" "$bin/VornIvimViewBench" run dwi.nrrd out 0 >view.log
  fi
  view_ivim=$(awk '$1 == "maps" && $2 == "ivim:" { print $3 }' view.log)
  view_dki=$(awk '$1 == "maps" && $2 == "kurtosis:" { print $3 }' view.log)
  app_ivim=$(wall "${pin[@]}" "$bin/VornDiffusionIvimFit" -i dwi.nrrd -o out/app --fit_type 2 --b_threshold 170)
  app_dki=$(wall "${pin[@]}" "$bin/VornDiffusionKurtosisFit" -i dwi.nrrd -o out/app)
  echo "${view_ivim:-} ${app_ivim:-} ${view_dki:-} ${app_dki:-}" >>pairs.txt
done
# Medians of each time and of the pairs' ratios (a pair without four figures counts for none).
read -r view_ivim app_ivim view_dki app_dki r_ivim r_dki < <(awk '
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  NF == 4 && $2 > 0 && $4 > 0 { n++; vi[n] = $1; ai[n] = $2; vd[n] = $3; ad[n] = $4; ri[n] = $1 / $2; rd[n] = $3 / $4 }
  END { if (n) printf "%.3f %.2f %.3f %.2f %.3f %.3f\n", median(vi, n), median(ai, n), median(vd, n), median(ad, n), median(ri, n), median(rd, n) }' pairs.txt) || true

echo "== checks: the view's maps against the apps'"
status=0
check() { # view app tolerance
  printf '%-16s ' "$1"
  "$bin/VornMaxDifference" "out/$1" "out/$2" "$3" || status=1
}
check view_f.nrrd app_f_map.nrrd 1e-6
check view_D.nrrd app_D_map.nrrd 1e-6
check view_Dstar.nrrd app_Dstar_map.nrrd 1e-6
check view_ADC.nrrd app_ADC_map.nrrd 1e-4
check view_AKC.nrrd app_AKC_map.nrrd 1e-2
if [ "$status" -ne 0 ]; then
  echo "ivim_view_refit: the view's maps differ from the apps' (see above); no ratio" >&2
  exit 1
fi

per_voxel() { awk -v s="$1" -v n="$voxels" 'BEGIN { printf "%.2f", s * 1e6 / n }'; }
echo "== map runs (one thread; medians of $runs runs)"
printf 'IVIM      view %8s s (%s us/voxel)   VornDiffusionIvimFit     %8s s (%s us/voxel)\n' \
  "$view_ivim" "$(per_voxel "$view_ivim")" "$app_ivim" "$(per_voxel "$app_ivim")"
printf 'kurtosis  view %8s s (%s us/voxel)   VornDiffusionKurtosisFit %8s s (%s us/voxel)\n' \
  "$view_dki" "$(per_voxel "$view_dki")" "$app_dki" "$(per_voxel "$app_dki")"
bench_check "view/app IVIM maps" "$r_ivim" '<=' 1.1
bench_check "view/app kurtosis maps" "$r_dki" '<=' 1.1
bench_finish ivim_view_refit
