#!/usr/bin/python3
"""Compares two peak extraction outputs (prefix_PEAKS.nrrd and
prefix_NUM_PEAKS.nrrd of the same grid): the share of voxels whose peak count
differs, and the angles between peaks of the same rank where both have them.

Usage: compare_peaks.py <prefix A> <prefix B> [<limit in degrees, default 0.1>]
Prints one summary line; exit code 0 when every common peak lies within the
limit and every count agrees.
"""
import os
import sys

import numpy as np

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Testing", "CrossTool"))
from crosstool_checks import read_nrrd_image  # noqa: E402


def main(a, b, limit):
    # Spatial axes first, the peak components last, whichever axis holds them in the file.
    pa = read_nrrd_image(a + "_PEAKS.nrrd")[0]
    pb = read_nrrd_image(b + "_PEAKS.nrrd")[0]
    na = read_nrrd_image(a + "_NUM_PEAKS.nrrd")[0]
    nb = read_nrrd_image(b + "_NUM_PEAKS.nrrd")[0]
    if pa.shape != pb.shape or na.shape != nb.shape:
        print(f"shapes differ: {pa.shape} / {pb.shape}")
        return 1
    # x, y, z, then three components per peak.
    va = pa.reshape(-1, pa.shape[-1] // 3, 3).astype(np.float64).transpose(1, 2, 0)
    vb = pb.reshape(-1, pb.shape[-1] // 3, 3).astype(np.float64).transpose(1, 2, 0)
    counts_differ = int(np.count_nonzero(na != nb))
    # Each peak of A against the nearest axis among B's peaks of the same
    # voxel: two peaks of nearly equal value may change rank.
    la, lb = np.linalg.norm(va, axis=1), np.linalg.norm(vb, axis=1)
    angles = []
    for k in range(va.shape[0]):
        present = (la[k] > 1e-3) & (nb.reshape(-1) > 0)
        best = np.full(int(np.count_nonzero(present)), 90.0)
        for j in range(vb.shape[0]):
            ok = lb[j][present] > 1e-3
            c = np.abs(np.sum(va[k][:, present] * vb[j][:, present], axis=0)) / (la[k][present] * np.maximum(lb[j][present], 1e-12))
            best = np.where(ok, np.minimum(best, np.degrees(np.arccos(np.clip(c, 0, 1)))), best)
        angles.append(best)
    angles = np.concatenate(angles) if angles else np.zeros(0)
    within = float(np.mean(angles <= limit)) * 100 if angles.size else 100.0
    worst = float(angles.max()) if angles.size else 0.0
    print(f"voxels {na.size}, peak counts differ in {counts_differ}; {angles.size} common peaks: "
          f"{within:.3f} % within {limit} deg, median {np.median(angles) if angles.size else 0:.4f} deg, "
          f"99.9th percentile {np.percentile(angles, 99.9) if angles.size else 0:.3f} deg, worst {worst:.2f} deg")
    return 0 if counts_differ == 0 and worst <= limit else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], float(sys.argv[3]) if len(sys.argv) > 3 else 0.1))
