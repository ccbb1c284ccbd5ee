#!/usr/bin/env bash
# Streamline classifier benchmark: one learning cycle of the dissection
# library on 100,000 synthetic streamlines of 40 points, and its MDF distance
# against DIPY's bundles_distances_mdf.
#
#   bench/dissection_classifier_bench.sh [--no-build]
#
# VornDissectionBench (bench/tools) builds the tractogram in memory (five
# synthetic bundles, bundle 0 the target, fixed seed, with its truth), takes
# 75 prototypes, 50 positive and 50 negative examples, and times every step
# of the learning cycle with 1 thread and with all cores: the speed-up, ns per
# fiber-prototype pair of the feature step, precision and recall of the
# prediction over the pre-filtered candidates (>= 0.95 each). The feature step
# is checked against a serial brute-force loop written apart in the tool: the
# same features (max difference 1e-5), ours on 1 thread no slower.
# Then the MDF columns of 10,000 fibers against DIPY's bundles_distances_mdf,
# both single-threaded: the same values within 1e-4, ratio ours / DIPY (target
# <= 1.0). DIPY comes from Debian's python3-dipy, installed here when missing
# (it is no dependency of the project). BENCH_DIR sets the working folder. A
# failed check prints the mismatch and exits 1, as a missed target does.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

source "$root/bench/fit_bench_common.sh"
fit_bench_setup dissection_classifier_bench 22 "$@"

python=/usr/bin/python3
if ! "$python" -c 'import dipy' 2>/dev/null; then
  echo "== installing python3-dipy"
  install_packages python3-dipy
fi
fit_bench_enter vorn-dissection-bench

cores=$(nproc)
status=0
echo "== learning cycle, 1 thread and $cores threads"
"$bin/VornDissectionBench" cycle "$cores" | grep -v '^\[' || status=1

echo "== MDF of 10,000 fibers, ours (1 thread) and DIPY (1 thread)"
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1
"$bin/VornDissectionBench" mdf . | grep -v '^\['
cat >dipy_mdf.py <<'PY'
import sys, time
import numpy as np
from dipy.tracking.distances import bundles_distances_mdf

n, p, points, ours_seconds = open("counts.txt").read().split()
n, p, points, ours_seconds = int(n), int(p), int(points), float(ours_seconds)
fibers = np.fromfile("fibers.f32", dtype=np.float32).reshape(n, points, 3)
prototypes = np.fromfile("prototypes.f32", dtype=np.float32).reshape(p, points, 3)
ours = np.fromfile("mdf.f32", dtype=np.float32).reshape(n, p)
a = [np.ascontiguousarray(f) for f in fibers]
b = [np.ascontiguousarray(f) for f in prototypes]
start = time.perf_counter()
theirs = bundles_distances_mdf(a, b)
seconds = time.perf_counter() - start
difference = float(np.max(np.abs(theirs - ours)))
ratio = ours_seconds / seconds
print("DIPY %.3f s, ours %.3f s, ratio ours/DIPY %.3f (%s); max difference %.2e" %
      (seconds, ours_seconds, ratio, "ok" if ratio <= 1.0 else "MISSED", difference))
status = 0
if not difference <= 1e-4:
    print("CHECK FAILED: MDF differs from DIPY by more than 1e-4")
    status = 1
if not ratio <= 1.0:
    print("TARGET MISSED: ours/DIPY %.3f, target <= 1.0" % ratio)
    status = 1
sys.exit(status)
PY
"$python" dipy_mdf.py || status=1
exit "$status"
