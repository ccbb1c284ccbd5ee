#!/usr/bin/python3
"""Writes a DWI of a real scan's shape for the benchmarks: DIPY's small_64D
(10 x 10 x 10 voxels, 65 volumes, b = 1000) tiled to 100 x 100 x 60 voxels,
with Rician noise (sigma 2 % of the mean baseline inside the brain) so that
no two tiles are alike. Writes <folder>/dwi.nii.gz, dwi.bval, dwi.bvec.

Usage: real_shaped_dwi.py <folder>
"""
import os
import sys

import nibabel as nib
import numpy as np

DATA = "/usr/lib/python3/dist-packages/dipy/data/files"


def main(folder):
    source = nib.load(os.path.join(DATA, "small_64D.nii"))
    data = np.asarray(source.dataobj, dtype=np.float64)
    tiled = np.tile(data, (10, 10, 6, 1))
    rng = np.random.default_rng(64)
    b0 = data[..., 0]
    sigma = 0.02 * float(b0[b0 > np.percentile(b0, 50)].mean())
    noisy = np.sqrt((tiled + rng.normal(0, sigma, tiled.shape)) ** 2 + rng.normal(0, sigma, tiled.shape) ** 2)
    out = nib.Nifti1Image(np.clip(np.rint(noisy), 0, 32767).astype(np.int16), source.affine)
    out.header.set_xyzt_units("mm", "sec")
    nib.save(out, os.path.join(folder, "dwi.nii.gz"))
    # FSL's layout: one row of b-values, three rows of directions; the
    # baseline's direction, stored as NaN, becomes the zero vector.
    bvals = np.loadtxt(os.path.join(DATA, "small_64D.bval"))
    bvecs = np.nan_to_num(np.loadtxt(os.path.join(DATA, "small_64D.bvec")).reshape(-1, 3))
    np.savetxt(os.path.join(folder, "dwi.bval"), bvals[None, :], fmt="%.6f")
    np.savetxt(os.path.join(folder, "dwi.bvec"), bvecs.T, fmt="%.10f")


if __name__ == "__main__":
    main(sys.argv[1])
