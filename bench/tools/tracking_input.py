#!/usr/bin/python3
"""The tracking benchmarks' input, a real scan's shapes: DIPY's small_64D (10 x
10 x 10 voxels of 2 mm, one baseline and 64 directions at b = 1000) tiled to
100 x 100 x 60 voxels with Rician noise (sigma 8, the baseline averaging about
380), as int16 NIfTI with FSL .bval/.bvec, and the mask FA > 0.2 of DIPY's
tensor fit (about 470 000 voxels). The same files on every run.

    tracking_input.py OUTFOLDER

Writes OUTFOLDER/dwi.nii.gz, dwi.bval, dwi.bvec and mask.nii.gz; prints the
mask's voxel count."""
import os, sys
import nibabel as nib
import numpy as np
from dipy.core.gradients import gradient_table
from dipy.data import get_fnames
from dipy.io.gradients import read_bvals_bvecs
from dipy.reconst.dti import TensorModel
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
fimg, fbval, fbvec = get_fnames("small_64D")
scan = nib.load(fimg)
bvals, bvecs = read_bvals_bvecs(fbval, fbvec)
data = np.tile(np.asarray(scan.dataobj, dtype=np.float64), (10, 10, 6, 1))
rng = np.random.default_rng(7)
sigma = 8.0
noisy = np.sqrt((data + rng.normal(0, sigma, data.shape)) ** 2 + rng.normal(0, sigma, data.shape) ** 2)
dwi = np.clip(np.rint(noisy), 0, 32767).astype(np.int16)
header = scan.header.copy(); header.set_data_dtype(np.int16)
nib.save(nib.Nifti1Image(dwi, scan.affine, header), os.path.join(out, "dwi.nii.gz"))
np.savetxt(os.path.join(out, "dwi.bval"), bvals[None, :], fmt="%g")
np.savetxt(os.path.join(out, "dwi.bvec"), np.nan_to_num(bvecs).T, fmt="%.8f")
fa = TensorModel(gradient_table(bvals, np.nan_to_num(bvecs))).fit(dwi.astype(np.float64)).fa
mask = (np.nan_to_num(fa) > 0.2).astype(np.uint8)
nib.save(nib.Nifti1Image(mask, scan.affine), os.path.join(out, "mask.nii.gz"))
print(int(mask.sum()))
