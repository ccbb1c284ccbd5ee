#!/usr/bin/python3
"""Compares peak extraction outputs.

  compare_peaks.py <prefix A> <prefix B> [<limit in degrees, default 0.1>]
      Two outputs of VornOdfPeakExtraction (prefix_PEAKS.nrrd and
      prefix_NUM_PEAKS.nrrd of the same grid), say of two builds: the share of
      voxels whose peak count differs, and the angles between each peak of A
      and the nearest peak axis of B in the same voxel. Exit code 0 when every
      count agrees and every common peak lies within the limit.

  compare_peaks.py --peer <prefix A> <peaks.nii[.gz]> <median deg> <95th percentile deg> <share %>
      Our output against a peer's NIfTI peak image (sh2peaks: world RAS
      vectors, NaN for the peaks a voxel lacks) of the same grid. The peer
      searches another sphere and keeps peaks by other rules, so counts and
      weak peaks differ; what must agree is the main fibre: in every voxel
      where both found a peak, the angle between the strongest peak of each
      and the nearest peak axis of the other. Exit code 0 when the median of
      those angles is within the first limit, their 95th percentile within the
      second, and the voxels where only one tool found a peak are at most the
      given share of the voxels where either did.

Prints one summary line.
"""
import os
import sys

import numpy as np

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Testing", "CrossTool"))
from crosstool_checks import read_nrrd_image  # noqa: E402


def peaks_of(prefix):
    """Our peaks as (voxels, peaks, 3) world LPS vectors and the voxel-to-LPS affine."""
    # Spatial axes first, the peak components last, whichever axis holds them in the file.
    values, affine, _ = read_nrrd_image(prefix + "_PEAKS.nrrd")
    return values.reshape(-1, values.shape[-1] // 3, 3).astype(np.float64), affine, values.shape[:3]


def nearest_axis_angles(a, b, rows):
    """Per row: the angle between a[row] and the nearest axis among the
    non-zero vectors of b[row] (90 where b has none)."""
    la = np.linalg.norm(a[rows], axis=-1)
    best = np.full(rows.size, 90.0)
    for j in range(b.shape[1]):
        vb = b[rows, j]
        lb = np.linalg.norm(vb, axis=-1)
        ok = lb > 1e-6
        c = np.abs(np.sum(a[rows] * vb, axis=-1)) / np.maximum(la * lb, 1e-12)
        best = np.where(ok, np.minimum(best, np.degrees(np.arccos(np.clip(c, 0, 1)))), best)
    return best


def strongest(p):
    """The strongest peak of each voxel, (voxels, 3)."""
    return p[np.arange(p.shape[0]), np.argmax(np.linalg.norm(p, axis=-1), axis=1)]


def against_build(a, b, limit):
    pa, _, _ = peaks_of(a)
    pb, _, _ = peaks_of(b)
    na = read_nrrd_image(a + "_NUM_PEAKS.nrrd")[0]
    nb = read_nrrd_image(b + "_NUM_PEAKS.nrrd")[0]
    if pa.shape != pb.shape or na.shape != nb.shape:
        print(f"shapes differ: {pa.shape} / {pb.shape}")
        return 1
    counts_differ = int(np.count_nonzero(na != nb))
    # Each peak of A against the nearest axis among B's peaks of the same
    # voxel: two peaks of nearly equal value may change rank.
    angles = []
    for k in range(pa.shape[1]):
        rows = np.flatnonzero((np.linalg.norm(pa[:, k], axis=-1) > 1e-3) & (nb.reshape(-1) > 0))
        angles.append(nearest_axis_angles(pa[:, k], pb, rows))
    angles = np.concatenate(angles) if angles else np.zeros(0)
    within = float(np.mean(angles <= limit)) * 100 if angles.size else 100.0
    worst = float(angles.max()) if angles.size else 0.0
    print(f"voxels {na.size}, peak counts differ in {counts_differ}; {angles.size} common peaks: "
          f"{within:.3f} % within {limit} deg, median {np.median(angles) if angles.size else 0:.4f} deg, "
          f"99.9th percentile {np.percentile(angles, 99.9) if angles.size else 0:.3f} deg, worst {worst:.2f} deg")
    return 0 if counts_differ == 0 and worst <= limit else 1


def against_peer(a, peer, median_limit, p95_limit, share_limit):
    import nibabel as nib

    ours, affine, shape = peaks_of(a)
    image = nib.load(peer)
    if tuple(image.shape[:3]) != tuple(shape):
        print(f"grids differ: ours {tuple(shape)}, {peer} {tuple(image.shape[:3])}")
        return 1
    # The voxel-to-world maps must be one (RAS against LPS: x and y negated).
    ras = np.diag([-1.0, -1.0, 1.0, 1.0]) @ affine
    if not np.allclose(ras, image.affine, atol=1e-3):
        print(f"voxel-to-world maps differ: ours (RAS)\n{ras}\n{peer}\n{image.affine}")
        return 1
    data = np.asarray(image.dataobj, dtype=np.float64)
    theirs = np.nan_to_num(data.reshape(-1, data.shape[-1] // 3, 3) * np.array([-1.0, -1.0, 1.0]), nan=0.0)
    has_ours = np.any(np.linalg.norm(ours, axis=-1) > 1e-6, axis=1)
    has_theirs = np.any(np.linalg.norm(theirs, axis=-1) > 1e-6, axis=1)
    both = np.flatnonzero(has_ours & has_theirs)
    either = int(np.count_nonzero(has_ours | has_theirs))
    one_only = either - both.size
    angles = np.concatenate([nearest_axis_angles(strongest(ours), theirs, both),
                             nearest_axis_angles(strongest(theirs), ours, both)])
    median = float(np.median(angles)) if angles.size else 0.0
    p95 = float(np.percentile(angles, 95)) if angles.size else 0.0
    share = 100.0 * one_only / max(either, 1)
    ok = both.size > 0 and median <= median_limit and p95 <= p95_limit and share <= share_limit
    print(f"{both.size} voxels with peaks of both, {one_only} ({share:.2f} %) with peaks of one only "
          f"(limit {share_limit} %); strongest peak to the other's nearest axis: median {median:.3f} deg "
          f"(limit {median_limit}), 95th percentile {p95:.3f} deg (limit {p95_limit}), "
          f"worst {float(angles.max()) if angles.size else 0:.2f} deg: {'agree' if ok else 'DIFFER'}")
    return 0 if ok else 1


if __name__ == "__main__":
    args = sys.argv[1:]
    if args and args[0] == "--peer":
        if len(args) != 6:
            sys.exit(__doc__)
        sys.exit(against_peer(args[1], args[2], float(args[3]), float(args[4]), float(args[5])))
    if len(args) not in (2, 3):
        sys.exit(__doc__)
    sys.exit(against_build(args[0], args[1], float(args[2]) if len(args) > 2 else 0.1))
