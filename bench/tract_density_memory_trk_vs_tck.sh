#!/bin/bash
# Peak memory of VornTractDensity on the same streamlines stored as .trk and
# as .tck, at 0.5 and 5 million streamlines, side by side with MRtrix's
# tckmap on the .tck:
#   bench/tract_density_memory_trk_vs_tck.sh
# The streamlines (10 points each, straight with a bend, in a 100 x 100 x 60
# grid of 2 mm voxels) are written here, once as .tck and once as .trk with
# the same points in RAS millimetres. Targets: the .trk run's peak within
# 1.5 x the .tck run's, and flat in the count (5 million within 1.2 x of
# 0.5 million). Checks: the .trk and .tck density maps agree (largest
# difference below 1e-4 of the largest voxel), else the two runs did not map
# the same streamlines; neither map is empty, and the voxels our .tck map
# reaches are tckmap's (Dice of the two envelopes >= 0.95). A failed check, a
# missed target, a missing tool or a figure that is no number exits 1. COUNTS="a b"
# sets the streamline counts (default "500000 5000000"); CORES=<list> pins
# every run to those cores (taskset), as in the other benchmarks.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_checks.sh"
bin=${VORN_BIN:-$here/../build/bin}
if [ ! -x "$bin/VornTractDensity" ]; then
  echo "$bin/VornTractDensity is missing: build the project first (scripts/build.sh)" >&2
  exit 1
fi
command -v tckmap > /dev/null || { echo "tckmap not found: apt-get install mrtrix3" >&2; exit 1; }
/usr/bin/time -f %e true > /dev/null 2>&1 || { echo "GNU time not found: apt-get install time" >&2; exit 1; }
python=/usr/bin/python3
"$python" -c "import nibabel, numpy" 2> /dev/null || { echo "$python lacks nibabel: apt-get install python3-nibabel" >&2; exit 1; }

pin=()
if [ -n "${CORES:-}" ]; then pin=(taskset -c "$CORES"); fi
counts=${COUNTS:-"500000 5000000"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The streamlines of a count, as tracks.tck and tracks.trk, and the grid.
write_tractograms() {
  "$python" - "$1" "$work" << 'EOF'
import sys, numpy as np, nibabel as nib
count, work = int(sys.argv[1]), sys.argv[2]
points = 10
affine = np.diag([2.0, 2.0, 2.0, 1.0])
nib.save(nib.Nifti1Image(np.zeros((100, 100, 60), "u1"), affine), work + "/ref.nii.gz")
tck_header = ("mrtrix tracks\ndatatype: Float32LE\ncount: %010d\nfile: . 128\nEND\n" % count).encode().ljust(128, b"\0")
trk_header = bytearray(1000)
trk_header[0:6] = b"TRACK\0"
trk_header[6:12] = np.array([100, 100, 60], "<i2").tobytes()
trk_header[12:24] = np.array([2, 2, 2], "<f4").tobytes()
trk_header[440:504] = affine.astype("<f4").tobytes()
trk_header[948:952] = b"RAS\0"
trk_header[956:980] = np.array([1, 0, 0, 0, 1, 0], "<f4").tobytes()
trk_header[988:1000] = np.array([count, 2, 1000], "<i4").tobytes()
rng = np.random.default_rng(7)
with open(work + "/tracks.tck", "wb") as tck, open(work + "/tracks.trk", "wb") as trk:
    tck.write(tck_header)
    trk.write(bytes(trk_header))
    for start in range(0, count, 100000):
        n = min(100000, count - start)
        origin = rng.uniform([10, 10, 10], [150, 150, 90], (n, 1, 3))
        direction = rng.normal(size=(n, 1, 3))
        direction /= np.linalg.norm(direction, axis=2, keepdims=True)
        bend = rng.normal(scale=0.3, size=(n, 1, 3))
        t = np.arange(points, dtype="f8")[None, :, None]
        ras = (origin + 4.0 * t * direction + 0.1 * t * t * bend).astype("<f4")
        separated = np.concatenate([ras, np.full((n, 1, 3), np.nan, "<f4")], axis=1)
        tck.write(separated.tobytes())
        # TrackVis points: millimetres from the grid corner (RAS + half a voxel here).
        body = np.empty((n, 1 + 3 * points), "<f4")
        body[:, 0] = np.array([points], "<i4").view("<f4")[0]
        body[:, 1:] = (ras + 1.0).reshape(n, 3 * points)
        trk.write(body.tobytes())
    tck.write(np.full(3, np.inf, "<f4").tobytes())
EOF
}

# Peak memory (MiB) and wall seconds of one run.
measure() {
  "${pin[@]}" /usr/bin/time -f "%M %e" -o "$work/time.txt" "$@" > /dev/null 2> "$work/err.txt" ||
    { cat "$work/err.txt" >&2; exit 1; }
  awk '{ printf "%.1f %.2f\n", $1 / 1024, $2 }' "$work/time.txt"
}

declare -A peak
printf '%-12s %-26s %12s %10s\n' "streamlines" "run" "peak (MiB)" "wall (s)"
for count in $counts; do
  write_tractograms "$count"
  size_tck=$(du -m "$work/tracks.tck" | cut -f 1)
  size_trk=$(du -m "$work/tracks.trk" | cut -f 1)
  read -r m w < <(measure "$bin/VornTractDensity" -i "$work/tracks.tck" -o "$work/tck.nii.gz" --reference_image "$work/ref.nii.gz")
  printf '%-12s %-26s %12s %10s\n' "$count" "VornTractDensity .tck (${size_tck} MB)" "$m" "$w"
  peak[tck_$count]=$m
  read -r m w < <(measure "$bin/VornTractDensity" -i "$work/tracks.trk" -o "$work/trk.nii.gz" --reference_image "$work/ref.nii.gz")
  printf '%-12s %-26s %12s %10s\n' "$count" "VornTractDensity .trk (${size_trk} MB)" "$m" "$w"
  peak[trk_$count]=$m
  read -r m w < <(measure tckmap "$work/tracks.tck" -template "$work/ref.nii.gz" "$work/tckmap.nii.gz" -precise -force -quiet)
  printf '%-12s %-26s %12s %10s\n' "$count" "tckmap -precise .tck" "$m" "$w"
  if ! "$python" - "$work/tck.nii.gz" "$work/trk.nii.gz" "$work/tckmap.nii.gz" << 'EOF'
import sys, numpy as np, nibabel as nib
a, b, peer = (np.asarray(nib.load(p).dataobj, "f8") for p in sys.argv[1:4])
status = 0
if not (a.max() > 0 and b.max() > 0 and peer.max() > 0):
    print("  a density map is empty (largest voxel: .tck %g, .trk %g, tckmap %g)" % (a.max(), b.max(), peer.max()))
    sys.exit(1)
difference = np.abs(a - b).max() / a.max()
print("  .trk against .tck density: largest difference %.2e of the largest voxel" % difference)
if not difference < 1e-4:
    status = 1
ours, theirs = a > 0, peer > 0
dice = 2.0 * (ours & theirs).sum() / (ours.sum() + theirs.sum())
print("  .tck envelope against tckmap's: Dice %.4f (at least 0.95)" % dice)
if not dice >= 0.95:
    status = 1
sys.exit(status)
EOF
  then
    bench_fail "$count streamlines: the density maps differ or are empty (above)"
  fi
  rm -f "$work/tracks.tck" "$work/tracks.trk"
done

set -- $counts
first=$1
last=${!#}
echo
bench_check "trk / tck peak at $last streamlines" "$(bench_ratio "${peak[trk_$last]:-}" "${peak[tck_$last]:-}")" '<=' 1.5
bench_check "trk peak, $last / $first streamlines" "$(bench_ratio "${peak[trk_$last]:-}" "${peak[trk_$first]:-}")" '<=' 1.2
bench_finish tract_density_memory_trk_vs_tck
