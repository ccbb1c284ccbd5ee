#!/usr/bin/env bash
# Fibre statistics, side by side: VornFiberStatistics against MRtrix tckstats on one
# tractogram of a real scan's shapes: tckgen's deterministic tensor tracking of
# bench/tools/vorn_tiled_dwi.py (DIPY's small_64D tiled to 100 x 100 x 60 x 65 with noise),
# one seed per voxel of the mask FA > 0.2 (some 280 000 streamlines, 10 million points).
# The same tracking as .trk and .fib (converted by VornFormatConverter) is read streamline
# by streamline too: ours on the .trk, .fib and .tck against tckstats on the .tck. A second
# size holds the same streamlines several times over (tckedit for the .tck, the sections of
# the .trk and .fib repeated), so that peak memory is seen not to grow with the streamline
# count.
# All are pinned to the same cores and run in turn. Run by hand after scripts/build.sh:
#
#   bench/fiber_statistics_vs_tckstats.sh [folder with the built programs] [runs, default 7]
#
# Environment: CORES (a taskset list, default 0,1,2,3; tckstats gets as many threads),
# TIMES (the second size as a multiple, default 8).
# Prints per size the median wall and CPU times and peak memory of each and the ratios
# ours/tckstats of the medians (target for wall time <= 1.0); checks first that all
# count the same streamlines and points and that each of our mean lengths lies within
# 0.1 % of tckstats' (LENGTH_TOLERANCE, relative). A missed target, a check that fails
# or cannot run, or a figure that is no number exits 1.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_checks.sh"
bin=$(cd "${1:-$here/../build/bin}" && pwd)
runs=${2:-7}
times=${TIMES:-8}
for program in VornFiberStatistics VornFormatConverter; do
  [ -x "$bin/$program" ] || { echo "$bin/$program is missing: build the project first." >&2; exit 1; }
done
# Debian package mrtrix3
bench_need tckstats tckgen tckedit taskset /usr/bin/time
length_tolerance=${LENGTH_TOLERANCE:-0.001}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cores=${CORES:-0,1,2,3}
threads=$(taskset -c "$cores" nproc)
echo "Writing the input and tracking it with tckgen ..."
voxels=$(/usr/bin/python3 "$here/tools/vorn_tiled_dwi.py" .)
tckgen dwi.nii.gz tracks1.tck -algorithm Tensor_Det -fslgrad dwi.bvec dwi.bval -seed_image mask.nii.gz \
  -seeds "$voxels" -select 0 -step 1 -angle 45 -cutoff 0.1 -minlength 20 -maxlength 200 -quiet -force
"$bin/VornFormatConverter" -i tracks1.tck -o tracks1.trk >convert.log 2>&1
"$bin/VornFormatConverter" -i tracks1.tck -o tracks1.fib >>convert.log 2>&1
echo "Repeating the streamlines $times times ..."
tckedit $(for _ in $(seq "$times"); do echo tracks1.tck; done) tracks$times.tck -quiet -force
# The .trk body repeated; the header's streamline count multiplied.
/usr/bin/python3 - tracks1.trk tracks$times.trk "$times" <<'PY'
import struct, sys
source, target, times = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(source, "rb").read()
header, body = bytearray(data[:1000]), data[1000:]
header[988:992] = struct.pack("<i", struct.unpack("<i", header[988:992])[0] * times)
with open(target, "wb") as out:
    out.write(header)
    for _ in range(times):
        out.write(body)
PY
# The .fib (VTK legacy binary, the converter's layout) with its points, lines, weights and
# colours repeated; the point ids run on.
/usr/bin/python3 - tracks1.fib tracks$times.fib "$times" <<'PY'
import re, sys
import numpy as np
source, target, times = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(source, "rb").read()
def section(pattern, start, dtype, per):
    m = re.compile(pattern).search(data, start)
    count = int(m.group(1))
    values = np.frombuffer(data, dtype, count * per, m.end())
    return m, count, values, m.end() + values.nbytes
m, points, xyz, end = section(rb"POINTS (\d+) +float\n", 0, ">f4", 3)
head = data[:m.start()]
m, lines, cells, end = section(rb"\nLINES (\d+) (\d+)\n", end, ">i4", 0)
size = int(m.group(2))
cells = np.frombuffer(data, ">i4", size, m.end())
end = m.end() + 4 * size
counts, at = [], 0
while at < size:
    counts.append(int(cells[at]))
    at += counts[-1] + 1
counts = np.tile(np.array(counts, np.int64), times)
_, _, weights, end = section(rb"\nCELL_DATA \d+\nFIELD FieldData 1\nFIBER_WEIGHTS 1 (\d+) float\n", end, ">f4", 1)
_, _, colors, end = section(rb"\nPOINT_DATA \d+\nFIELD FieldData 1\nFIBER_COLORS 4 (\d+) unsigned_char\n", end,
                           "u1", 4)
ids = np.empty(len(counts) + times * points, ">i4")
starts = np.concatenate([[0], np.cumsum(counts + 1)[:-1]])
ids[starts] = counts
mask = np.ones(len(ids), bool)
mask[starts] = False
ids[mask] = np.arange(times * points)
n, p = lines * times, points * times
with open(target, "wb") as out:
    out.write(head + b"POINTS %d float\n" % p)
    out.write(np.tile(xyz, times).tobytes())
    out.write(b"\nLINES %d %d\n" % (n, len(ids)))
    out.write(ids.tobytes())
    out.write(b"\nCELL_DATA %d\nFIELD FieldData 1\nFIBER_WEIGHTS 1 %d float\n" % (n, n))
    out.write(np.tile(weights, times).tobytes())
    out.write(b"\nPOINT_DATA %d\nFIELD FieldData 1\nFIBER_COLORS 4 %d unsigned_char\n" % (p, p))
    out.write(np.tile(colors, times).tobytes() + b"\n")
PY

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
column() { awk -v c="$2" '{ if (c == 5) print $2 + $3; else print $c }' "$1" | median; }
for size in 1 "$times"; do
  "$bin/VornFiberStatistics" -i tracks$size.trk -o stats_trk.txt >ours.log 2>&1
  "$bin/VornFiberStatistics" -i tracks$size.tck -o stats_tck.txt >ours.log 2>&1
  "$bin/VornFiberStatistics" -i tracks$size.fib -o stats_fib.txt >ours.log 2>&1
  trk_count=$(awk '/Number of fibers:/ { print $4 }' stats_trk.txt)
  fib_count=$(awk '/Number of fibers:/ { print $4 }' stats_fib.txt)
  tck_count=$(awk '/Number of fibers:/ { print $4 }' stats_tck.txt)
  read -r theirs_mean _ _ _ _ theirs_count < <(tckstats tracks$size.tck -quiet | tail -1) || true
  echo
  echo "Size x$size: streamlines: ours .trk $trk_count, ours .fib $fib_count, ours .tck $tck_count," \
    "tckstats $theirs_count; mean length: ours .trk $(awk '/Mean fiber length:/ { print $4 }' stats_trk.txt)," \
    "ours .fib $(awk '/Mean fiber length:/ { print $4 }' stats_fib.txt)," \
    "ours .tck $(awk '/Mean fiber length:/ { print $4 }' stats_tck.txt), tckstats $theirs_mean"
  bench_number "tckstats count x$size" "${theirs_count:-}"
  [ -n "$trk_count" ] && [ "$trk_count" = "$theirs_count" ] && [ "$fib_count" = "$theirs_count" ] &&
    [ "$tck_count" = "$theirs_count" ] || { echo "They count different streamlines: no ratio." >&2; exit 1; }
  for who in trk fib tck; do
    ours_mean=$(awk '/Mean fiber length:/ { print $4 }' stats_$who.txt)
    bench_check "x$size .$who mean length vs tckstats (relative)" \
      "$(awk -v a="$ours_mean" -v b="${theirs_mean:-}" 'BEGIN { if (a != "" && b + 0 > 0) printf "%.6f", (a > b ? a - b : b - a) / b }')" \
      '<=' "$length_tolerance"
  done
  # The .trk holds the points of the .tck through a voxel grid: equal up to rounding,
  # so the lines are compared as written only where they do not depend on it.
  for label in "Number of fibers" "Number of points"; do
    for other in trk fib; do
      [ "$(grep "$label" stats_$other.txt)" = "$(grep "$label" stats_tck.txt)" ] ||
        { echo "$label differs between the .$other and the .tck." >&2; exit 1; }
    done
  done

  : >trk.runs
  : >fib.runs
  : >tck.runs
  : >theirs.runs
  for run in $(seq "$runs"); do
    /usr/bin/time -a -o trk.runs -f '%e %U %S %M' taskset -c "$cores" "$bin/VornFiberStatistics" \
      -i tracks$size.trk -o stats.txt >/dev/null 2>&1
    /usr/bin/time -a -o fib.runs -f '%e %U %S %M' taskset -c "$cores" "$bin/VornFiberStatistics" \
      -i tracks$size.fib -o stats.txt >/dev/null 2>&1
    /usr/bin/time -a -o tck.runs -f '%e %U %S %M' taskset -c "$cores" "$bin/VornFiberStatistics" \
      -i tracks$size.tck -o stats.txt >/dev/null 2>&1
    /usr/bin/time -a -o theirs.runs -f '%e %U %S %M' taskset -c "$cores" tckstats tracks$size.tck \
      -nthreads "$threads" -quiet >/dev/null 2>&1
  done
  printf '%-30s %10s %10s %10s\n' "x$size ($theirs_count streamlines)" "wall (s)" "CPU (s)" "peak (MB)"
  for who in trk fib tck theirs; do
    case $who in
      trk) name="VornFiberStatistics .trk" ;;
      fib) name="VornFiberStatistics .fib" ;;
      tck) name="VornFiberStatistics .tck" ;;
      theirs) name="tckstats .tck" ;;
    esac
    printf '%-30s %10s %10s %10.0f\n' "$name" "$(column $who.runs 1)" "$(column $who.runs 5)" \
      "$(awk -v k="$(column $who.runs 4)" 'BEGIN { print k / 1024 }')"
  done
  for who in trk fib tck; do
    echo "Ours .$who / tckstats: peak memory $(awk -v a="$(column $who.runs 4)" \
      -v b="$(column theirs.runs 4)" 'BEGIN { if (b > 0) printf "%.2f", a / b }')"
    bench_check "x$size ours .$who / tckstats wall" \
      "$(awk -v a="$(column $who.runs 1)" -v b="$(column theirs.runs 1)" 'BEGIN { if (b > 0) printf "%.2f", a / b }')" \
      '<=' 1.0
  done
done
bench_finish fiber_statistics_vs_tckstats
