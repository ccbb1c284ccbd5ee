#!/usr/bin/env bash
# VornShToOdfImage against MRtrix3's sh2amp on a real scan's shapes
# (bench/sh_bench_common.sh: DIPY's small_64D tiled to 100 x 100 x 60 voxels
# with noise, Q-ball order 8 as the SH image): every voxel sampled on the
# toolkit's 252 ODF directions (sh2amp is given the same directions, in its
# RAS frame, by `VornShPeaksPhantom odfdirections`). Both run pinned to the
# same cores (CORES, default 0-7), in turn, after a warm-up, RUNS times
# (default 3); the medians of wall time and peak memory and their ratios are
# printed for two cases, since a compressed write costs more than the sampling:
#   read and compute: ours up to its "SH to ODF: 100%" line (the ".odf" writer
#     always compresses, so ours cannot write an uncompressed file) against
#     sh2amp writing an uncompressed ".nii"; of it the sampling alone, from
#     ours' "SH to ODF: 0%" line (the SH image read) to its "100%" line,
#     against the same sh2amp run (target <= 0.5);
#   with the compressed write: ours writing its ".odf" (gzip NRRD) against
#     sh2amp writing ".nii.gz".
# Check: our amplitudes against sh2amp's, voxel by voxel, within 1e-4 of each
# voxel's largest amplitude (bench/tools/compare_odfs.py), in both cases; the
# script exits 1 when they differ or a program fails.
# Targets: peak memory <= 1.2 x sh2amp's and wall no more than sh2amp's in
# both cases, the sampling alone <= 0.5; a missed target or a figure that is
# no number exits 1 as well.
#
# Run by hand after `bash scripts/build.sh`. Work files go to build/bench/sh_to_odf.
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$root/build/bin"
source "$root/bench/sh_bench_common.sh"
source "$root/bench/bench_checks.sh"
sh_bench_require VornShToOdfImage VornQballReconstruction VornShPeaksPhantom
cores="${CORES:-0-7}"
runs="${RUNS:-3}"
threads="$(taskset -c "$cores" nproc)"
tolerance=1e-4

sh_bench_input
work="$root/build/bench/sh_to_odf"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
"$bin/VornShPeaksPhantom" odfdirections directions.txt

echo "== SH to 252 amplitudes: VornShToOdfImage vs sh2amp, real-shaped input =="
echo "cores $cores ($threads threads for both); sh2amp: $(sh2amp -version 2>&1 | head -n 1)"
echo "load average at start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
ours=(taskset -c "$cores" env ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS="$threads" OMP_NUM_THREADS="$threads"
  bash "$root/bench/tools/stamp_until.sh" start_times.txt "SH to ODF: 0%"
  bash "$root/bench/tools/stamp_until.sh" compute_times.txt "SH to ODF: 100%"
  "$bin/VornShToOdfImage" -i "$real/sh.nii.gz" -o odfs.odf)

status=0
summary=()
checks=() # "name|value|limit", each value <= its limit
for case in plain compressed; do
  out=amplitudes.nii
  [[ "$case" == compressed ]] && out=amplitudes.nii.gz
  rm -f compute_times.txt start_times.txt
  echo
  echo "-- sh2amp writing $out --"
  pair_timed "$runs" vorn sh2amp -- "${ours[@]}" -- \
    taskset -c "$cores" sh2amp -quiet -force "$real/sh.nii.gz" directions.txt "$out" -nthreads "$threads"
  printf '  medians: VornShToOdfImage %s s, %.0f MB; sh2amp %s s, %.0f MB\n' "$a_wall" \
    "$(awk -v k="$a_rss" 'BEGIN { print k / 1024 }')" "$b_wall" "$(awk -v k="$b_rss" 'BEGIN { print k / 1024 }')"
  compute="$(tail -n +2 compute_times.txt | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')"
  # The sampling alone: from the first progress line (the SH image read) to the last.
  sampling="$(paste -d ' ' start_times.txt compute_times.txt | tail -n +2 | awk '{ print $2 - $1 }' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')"
  if [[ "$case" == plain ]]; then
    echo "  ours up to \"SH to ODF: 100%\": median $compute s, of it the sampling (\"0%\" to \"100%\") $sampling s"
    bench_number "read and compute time" "$compute"
    bench_number "sampling time" "$sampling"
    summary+=("read and compute (sh2amp to .nii): wall $(ratio "$compute" "$b_wall")")
    summary+=("compute alone (ours \"SH to ODF: 0%\" to \"100%\" / sh2amp to .nii): wall $(ratio "$sampling" "$b_wall") (target <= 0.5)")
    checks+=("read and compute wall ratio|$(ratio "$compute" "$b_wall")|1.0"
      "compute alone wall ratio|$(ratio "$sampling" "$b_wall")|0.5"
      "read and compute memory ratio|$(ratio "$a_rss" "$b_rss")|1.2")
  else
    summary+=("with the compressed write (.odf / .nii.gz): wall $(ratio "$a_wall" "$b_wall") (median of the pairs' ratios $pair_ratio), peak memory $(ratio "$a_rss" "$b_rss")")
    checks+=("compressed write wall ratio (pairs)|$pair_ratio|1.0" "compressed write memory ratio|$(ratio "$a_rss" "$b_rss")|1.2")
  fi
  echo -n "  amplitudes: "
  if ! /usr/bin/python3 "$root/bench/tools/compare_odfs.py" odfs.odf "$out" "$tolerance"; then
    status=1
  fi
done

echo
echo "summary (ours / sh2amp, medians of $runs; targets memory <= 1.2, wall <= 1.0; load average at end: $(cut -d ' ' -f 1-3 /proc/loadavg)):"
for line in "${summary[@]}"; do
  echo "  $line"
done
for check in "${checks[@]}"; do
  IFS='|' read -r name value limit <<<"$check"
  bench_check "$name" "$value" '<=' "$limit"
done
if ((status != 0)); then
  bench_fail "our amplitudes differ from sh2amp's by more than $tolerance of a voxel's largest (above)"
fi
bench_finish sh_to_odf_bench
