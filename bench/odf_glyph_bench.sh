#!/bin/bash
# Times the ODF glyphs of the axial view (VornOdfGlyphBench) on n x n x 3 ODF,
# SH (order 8) and tensor images, n = 32, 64, 128, 256: an offscreen
# "stdmulti.widget0" shows the whole middle slice with "VisibleOdfs_T" on and
# "ShowMaxNumber" n^2 (every voxel a glyph), and again with the default cap of
# 500. Per row: glyphs, the first render, the median of RUNS (default 5)
# renders after a slice step (each makes the slice's glyphs anew) and its
# microseconds per glyph, all wall time; then the same step in CPU time of the
# process (every thread, the software rasteriser's too), split into preparing
# the view (the mapper cuts, crops, probes and glyphs the slice) and drawing
# it, CPU microseconds per glyph, the growth of the step's CPU time against the
# previous n (about 4 when the time is linear in the glyphs) and the peak
# resident memory. CPU time hardly moves when other work shares the machine,
# wall time does, so the check uses CPU time: the script flags a type whose
# CPU microseconds per glyph grow more than 1.5 times from n = 32 to 256. No
# peer tool draws these glyphs, so nothing is compared side by side. Without a
# display it runs on a private Xvfb. SIZES="<n> ..." and TYPES="odf sh tensor"
# choose others.
#   bench/odf_glyph_bench.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_checks.sh"
bin=${VORN_BIN:-$here/../build/bin}
runs=${RUNS:-5}
read -r -a sizes <<< "${SIZES:-32 64 128 256}"
read -r -a types <<< "${TYPES:-odf sh tensor}"
if [ ! -x "$bin/VornOdfGlyphBench" ]; then
  echo "$bin/VornOdfGlyphBench is missing: build the project first (scripts/build.sh)" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash "$0" "$@"
fi

status=0
for cap in all cap; do
  if [ "$cap" = all ]; then echo "every voxel of the slice a glyph (ShowMaxNumber n^2)"; else echo "default cap (ShowMaxNumber 500)"; fi
  printf '%-7s %5s %7s %9s %9s %9s | %9s %9s %9s %8s %7s\n' type n glyphs "first ms" "step ms" "us/glyph" \
    "prep cpu" "draw cpu" "cpu us/gl" "x per 2n" "rss MB"
  for type in "${types[@]}"; do
    previous=""
    firstPerGlyph=""
    lastPerGlyph=""
    for n in "${sizes[@]}"; do
      read -r _ _ glyphs first step perGlyph prepare draw cpuPerGlyph rss \
        < <("$bin/VornOdfGlyphBench" "$type" "$n" "$cap" "$runs")
      for figure in prepare draw cpuPerGlyph; do
        bench_number "$type n = $n $figure" "${!figure:-}"
      done
      cpu=$(echo "${prepare:-0} + ${draw:-0}" | bc -l)
      growth="-"
      if [ -n "$previous" ]; then
        growth=$(printf '%.2f' "$(echo "$cpu / $previous" | bc -l)")
      fi
      printf '%-7s %5d %7d %9.1f %9.1f %9.2f | %9.1f %9.1f %9.2f %8s %7d\n' "$type" "$n" "$glyphs" "$first" "$step" \
        "$perGlyph" "$prepare" "$draw" "$cpuPerGlyph" "$growth" "$rss"
      previous=$cpu
      [ -z "$firstPerGlyph" ] && firstPerGlyph=$cpuPerGlyph
      lastPerGlyph=$cpuPerGlyph
    done
    if [ "$cap" = all ] && [ "$(echo "$lastPerGlyph > 1.5 * $firstPerGlyph" | bc -l)" = 1 ]; then
      echo "FLAG: $type: $lastPerGlyph CPU us per glyph at n = ${sizes[-1]} against $firstPerGlyph at n = ${sizes[0]} (over 1.5x)"
      status=1
    fi
  done
  echo
done
[ "$status" = 0 ] || bench_fail "a CPU time per glyph grows over 1.5 times (FLAG above)"
bench_finish odf_glyph_bench
