#!/usr/bin/env bash
# Denoising benchmark: the denoising view's per-volume chain (total variation,
# discrete Gaussian, non-local means), run without Qt by VornDenoisingBench on
# the 100 x 100 x 60, 65-volume DWI of VornStreamlineBenchData. No peer
# computes these filters, so it prints scaling figures, not a ratio: seconds
# per volume with 1 thread and with all cores, nanoseconds per voxel and
# iteration of total variation on the full volume and on a quarter of it, the
# speed-up, whether 1 and all threads give bit-identical total-variation
# output (exit 1 when not) and the mean signal change per iteration. As
# context only, the wall time per volume of dwidenoise (another method) on the
# same DWI with the same threads, when it is installed.
#
#   bench/denoising_bench.sh [--no-build]
#
# BENCH_THREADS sets the threads of the parallel runs (default: all cores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

source "$root/bench/bench_options.sh"
source "$root/bench/bench_checks.sh"
bench_options "$@"
bench_build
bin="${VORN_BIN:-$root/build/bin}"
threads="${BENCH_THREADS:-$(nproc)}"
work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-denoising-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

"$bin/VornStreamlineBenchData" phantom "$work" >/dev/null
# Scaling figures mean little on a busy machine: say how busy it is.
echo "load average before the runs: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
status=0
out=$("$bin/VornDenoisingBench" "$work/dwi.nii.gz" "$threads") || status=$?
value() { awk -v k="$1" '$1 == k { print $2 }' <<<"$out"; }

echo "DWI $(value size), parallel runs with $threads threads; total variation and Gaussian on the first" \
  "$(awk '$1 == "timed_volumes" { print $2 }' <<<"$out") volumes, non-local means on the first" \
  "$(awk '$1 == "timed_volumes" { print $4 }' <<<"$out")"
printf '%-34s %14s %14s %10s\n' "seconds per volume" "1 thread" "$threads threads" speed-up
for key in tv1 tv10 gauss nlm; do
  one=$(value "${key}_s_per_volume_t1")
  many=$(value "${key}_s_per_volume_t$threads")
  case "$key" in
    tv1) label="total variation, 1 iteration" ;;
    tv10) label="total variation, 10 iterations" ;;
    gauss) label="discrete Gaussian, variance 1" ;;
    nlm) label="non-local means, form defaults" ;;
  esac
  printf '%-34s %14s %14s %10s\n' "$label" "$one" "$many" "$(awk -v a="$one" -v b="$many" 'BEGIN { if (b > 0) printf "%.2f", a / b }')"
  bench_number "$label, 1 thread" "$one"
  bench_number "$label, $threads threads" "$many"
done
[ "$(value tv_threads_identical)" = yes ] ||
  bench_fail "total variation on 1 and $threads threads not reported bit-identical (\"$(value tv_threads_identical)\")"
printf '%-34s %14s %14s\n' "TV ns per voxel and iteration" "1 thread" "$threads threads"
printf '%-34s %14s %14s\n' "  full volume" "$(value tv_ns_per_voxel_iteration_full_t1)" \
  "$(value "tv_ns_per_voxel_iteration_full_t$threads")"
printf '%-34s %14s %14s\n' "  a quarter of it" "$(value tv_ns_per_voxel_iteration_quarter_t1)" \
  "$(value "tv_ns_per_voxel_iteration_quarter_t$threads")"
echo "total variation 1 and $threads threads bit-identical: $(value tv_threads_identical)"
echo "mean signal change: $(value tv_mean_change_1_iteration) after 1 iteration," \
  "$(value tv_mean_change_per_iteration_of_10) per iteration over 10 (lambda 0.1)"

if command -v dwidenoise >/dev/null 2>&1; then
  volumes=$(value size | awk -Fx '{ print $4 }')
  start=$(date +%s.%N)
  dwidenoise -quiet -force -nthreads "$threads" "$work/dwi.nii.gz" "$work/dwidenoise.nii.gz"
  end=$(date +%s.%N)
  echo "context: dwidenoise (MP-PCA, another method), $threads threads:" \
    "$(awk -v s="$start" -v e="$end" -v n="$volumes" 'BEGIN { printf "%.4f", (e - s) / n }') s per volume"
else
  echo "context: dwidenoise not installed (apt-get install mrtrix3), skipped"
fi
[ "$status" = 0 ] || bench_fail "VornDenoisingBench failed or found the outputs differ (status $status)"
bench_finish denoising_bench
