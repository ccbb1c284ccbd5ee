#!/usr/bin/python3
"""Compares an ODF image of VornShToOdfImage (".odf": 252 values a voxel on
the toolkit's fixed world directions) with a peer's amplitudes on the same
directions in the same order (sh2amp on the directions that
`VornShPeaksPhantom odfdirections` writes), of the same grid.

Usage: compare_odfs.py <odfs.odf> <amplitudes.nii[.gz]> <limit>
Per voxel the largest difference is taken relative to the voxel's largest
amplitude (voxels whose amplitudes are all zero in both count only by their
absolute difference). Prints one summary line; exit code 0 when the worst
relative difference is within the limit.
"""
import os
import sys

import numpy as np

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Testing", "CrossTool"))
from crosstool_checks import read_nrrd_image  # noqa: E402


def main(ours_path, theirs_path, limit):
    import nibabel as nib

    ours, affine, _ = read_nrrd_image(ours_path)
    image = nib.load(theirs_path)
    if ours.shape != image.shape:
        print(f"shapes differ: {ours_path} {ours.shape}, {theirs_path} {image.shape}")
        return 1
    if not np.allclose(np.diag([-1.0, -1.0, 1.0, 1.0]) @ affine, image.affine, atol=1e-3):
        print(f"voxel-to-world maps differ: {ours_path}, {theirs_path}")
        return 1
    # Read whole: slices of a gzip stream would inflate it from the start each time.
    theirs = np.asarray(image.dataobj, dtype=np.float32)
    worst, worst_at, sum_rel, voxels = 0.0, None, 0.0, 0
    # Slice by slice: the two images take some 600 MB each as float, their
    # differences in double would take twice that again.
    for z in range(ours.shape[2]):
        a = np.asarray(ours[:, :, z], dtype=np.float64)
        b = np.asarray(theirs[:, :, z], dtype=np.float64)
        scale = np.maximum(np.max(np.abs(b), axis=-1), np.max(np.abs(a), axis=-1))
        diff = np.max(np.abs(a - b), axis=-1)
        rel = np.where(scale > 0, diff / np.where(scale > 0, scale, 1), diff)
        rel = np.where(np.isfinite(rel), rel, np.inf)
        k = np.unravel_index(np.argmax(rel), rel.shape)
        if rel[k] > worst or worst_at is None:
            worst, worst_at = float(rel[k]), (int(k[0]), int(k[1]), z)
        sum_rel += float(np.sum(rel[scale > 0]))
        voxels += int(np.count_nonzero(scale > 0))
    ok = worst <= limit
    print(f"{voxels} voxels with amplitudes: mean relative difference {sum_rel / max(voxels, 1):.2e}, worst "
          f"{worst:.2e} at voxel {worst_at} (limit {limit:g}): {'agree' if ok else 'DIFFER'}")
    return 0 if ok else 1


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], float(sys.argv[3])))
