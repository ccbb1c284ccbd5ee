#!/usr/bin/env bash
# Prototype selection of the dissection view: the MDF distance table of the
# subset farthest-first step for k = 200 (the first 3179 fibers of a synthetic
# 100,000-fiber tractogram of 40-point fibers) against DIPY's
# bundles_distances_mdf on the same fibers.
#
#   bench/dissection_prototypes_bench.sh [--no-build]
#
# VornDissectionBench prototypes (bench/tools) builds the tractogram in memory
# (the classifier bench's five synthetic bundles, fixed seed), fills the table
# with 1 thread and with all cores (same values required), prints the all-core
# speed-up and the time of the farthest-first selection, and writes fibers and
# table as raw float32. DIPY then computes the table single-threaded: the same
# values within 1e-4, ratio ours (1 thread) / DIPY (target <= 1.0). DIPY comes
# from Debian's python3-dipy, installed here when missing (it is no dependency
# of the project). BENCH_DIR sets the working folder. A failed check prints the
# mismatch and exits 1, as a missed target does.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

source "$root/bench/fit_bench_common.sh"
fit_bench_setup dissection_prototypes_bench 17 "$@"

python=/usr/bin/python3
if ! "$python" -c 'import dipy' 2>/dev/null; then
  echo "== installing python3-dipy"
  install_packages python3-dipy
fi
fit_bench_enter vorn-prototypes-bench

echo "== SFF distance table, k = 200: ours with 1 thread and all cores"
"$bin/VornDissectionBench" prototypes . | grep -v '^\['

echo "== the same table by DIPY (1 thread)"
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1
cat >dipy_table.py <<'PY'
import sys, time
import numpy as np
from dipy.tracking.distances import bundles_distances_mdf

n, points, ours_seconds = open("counts.txt").read().split()
n, points, ours_seconds = int(n), int(points), float(ours_seconds)
fibers = np.fromfile("fibers.f32", dtype=np.float32).reshape(n, points, 3)
ours = np.fromfile("table.f32", dtype=np.float32).reshape(n, n)
a = [np.ascontiguousarray(f) for f in fibers]
start = time.perf_counter()
theirs = bundles_distances_mdf(a, a)
seconds = time.perf_counter() - start
difference = float(np.max(np.abs(theirs - ours)))
ratio = ours_seconds / seconds
print("DIPY %.3f s, ours %.3f s, ratio ours/DIPY %.3f (%s); max difference %.2e" %
      (seconds, ours_seconds, ratio, "ok" if ratio <= 1.0 else "MISSED", difference))
status = 0
if not difference <= 1e-4:
    print("CHECK FAILED: the table differs from DIPY by more than 1e-4")
    status = 1
if not ratio <= 1.0:
    print("TARGET MISSED: ours/DIPY %.3f, target <= 1.0" % ratio)
    status = 1
sys.exit(status)
PY
"$python" dipy_table.py
