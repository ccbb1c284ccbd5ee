#!/bin/bash
# Times VornFitFibersToImage against MRtrix's tcksift2 on one thread each:
#   bench/fiberfit_vs_tcksift2.sh
# Both weight the same 20000 streamlines of a phantom with three bundles of
# true fiber densities 1 : 2 : 3 (two crossing at 90 degrees, one curved):
# ours against the phantom's peak image (peak length = density), tcksift2
# against its order-8 FOD image. Printed: the wall times and the ratio
# ours/tcksift2 (target <= 1.0), for each the length-weighted mean weight of
# the bundles against 1 : 2 : 3 and the Pearson correlation of the weighted
# density map with the true one, and the correlation of the two weight sets.
# When the density correlation of our weights is below 0.9 the fit did not
# explain the phantom: the script says so and exits 1 without a ratio.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_checks.sh"
bin=${VORN_BIN:-$here/../build/bin}
for program in VornFitFibersToImage VornFiberFitPhantom; do
  if [ ! -x "$bin/$program" ]; then
    echo "$bin/$program is missing: build the project first (scripts/build.sh)" >&2
    exit 1
  fi
done

if ! command -v tcksift2 > /dev/null; then
  echo "tcksift2 not found: installing the Debian package mrtrix3" >&2
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y mrtrix3; else sudo apt-get install -y mrtrix3; fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/VornFiberFitPhantom" write "$work"

seconds() { date +%s.%N; }
# One timed run of a command, in seconds; its output goes to a log.
timed() {
  local log=$1 start
  shift
  start=$(seconds)
  "$@" > "$log" 2>&1
  echo "$(seconds) - $start" | bc -l
}

export ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS=1 OMP_NUM_THREADS=1
ours=$(timed "$work/ours.log" "$bin/VornFitFibersToImage" -i1 "$work/tracts.tck" -i2 "$work/peaks.nrrd" \
  -o "$work/ours" --max_iter 100 --save_weights)
theirs=$(timed "$work/theirs.log" tcksift2 "$work/tracts.tck" "$work/fod.nii.gz" "$work/theirs.txt" -nthreads 1 -force)
unset ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS OMP_NUM_THREADS
theirs_all=$(timed "$work/theirs_all.log" tcksift2 "$work/tracts.tck" "$work/fod.nii.gz" "$work/theirs_all.txt" -force)

ours_eval=$("$bin/VornFiberFitPhantom" evaluate "$work" "$work/ourstracts_weights.txt")
theirs_eval=$("$bin/VornFiberFitPhantom" evaluate "$work" "$work/theirs.txt")
agreement=$("$bin/VornFiberFitPhantom" correlate "$work/ourstracts_weights.txt" "$work/theirs.txt")

printf 'load average at start: %s\n' "$(cut -d ' ' -f 1-3 /proc/loadavg)"
printf 'VornFitFibersToImage (1 thread): %.3f s\n' "$ours"
printf 'tcksift2 (1 thread):             %.3f s\n' "$theirs"
printf 'tcksift2 (all cores, reference): %.3f s\n' "$theirs_all"
printf 'ours:     %s\n' "$(tr '\n' ';' <<< "$ours_eval")"
printf 'tcksift2: %s\n' "$(tr '\n' ';' <<< "$theirs_eval")"
printf 'correlation of our weights with tcksift2'"'"'s: %s\n' "$agreement"

correlation=$(sed -n 's/^density correlation r //p' <<< "$ours_eval")
if ! bench_is_number "$correlation" || awk -v r="$correlation" 'BEGIN { exit !(r < 0.9) }'; then
  echo "FAILED: our weighted density correlates with the truth at r = $correlation (< 0.9);"
  echo "the fit did not explain the phantom, so the times are not compared."
  exit 1
fi
bench_check "ratio ours/tcksift2" "$(awk -v a="${ours:-}" -v b="${theirs:-}" 'BEGIN { if (a != "" && b + 0 > 0) printf "%.2f", a / b }')" '<=' 1.0
bench_finish fiberfit_vs_tcksift2
