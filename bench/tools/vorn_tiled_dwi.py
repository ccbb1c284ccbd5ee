#!/usr/bin/python3
"""A real scan's shapes for the benchmarks: DIPY's small_64D (10 x 10 x 10
voxels, one b0 and 64 directions at b = 1000) tiled to 100 x 100 x 60 x 65
with Rician noise, written as int16 NIfTI with FSL .bval/.bvec, and the mask
FA > 0.2 of DIPY's tensor fit.

    vorn_tiled_dwi.py OUTFOLDER [--seed N] [--sigma S]

Writes OUTFOLDER/dwi.nii.gz, dwi.bval, dwi.bvec and mask.nii.gz (uint8);
prints the mask's voxel count. The same seed gives the same files."""
import argparse
import os

import nibabel as nib
import numpy as np
from dipy.core.gradients import gradient_table
from dipy.data import get_fnames
from dipy.io.gradients import read_bvals_bvecs
from dipy.reconst.dti import TensorModel

parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
parser.add_argument("out")
parser.add_argument("--seed", type=int, default=7)
parser.add_argument("--sigma", type=float, default=8.0, help="noise level (the b0 averages about 380)")
args = parser.parse_args()
os.makedirs(args.out, exist_ok=True)

fimg, fbval, fbvec = get_fnames("small_64D")
scan = nib.load(fimg)
bvals, bvecs = read_bvals_bvecs(fbval, fbvec)
# The b0 direction is stored as NaN in the sample; peers want zeros there.
bvecs = np.nan_to_num(bvecs)
tile = np.asarray(scan.dataobj, dtype=np.float64)
data = np.tile(tile, (10, 10, 6, 1))  # 100 x 100 x 60 x 65

rng = np.random.default_rng(args.seed)
real = data + rng.normal(0.0, args.sigma, data.shape)
imag = rng.normal(0.0, args.sigma, data.shape)
noisy = np.sqrt(real * real + imag * imag)
del real, imag
dwi = np.clip(np.rint(noisy), 0, 32767).astype(np.int16)
del noisy

header = scan.header.copy()
header.set_data_dtype(np.int16)
nib.save(nib.Nifti1Image(dwi, scan.affine, header), os.path.join(args.out, "dwi.nii.gz"))
np.savetxt(os.path.join(args.out, "dwi.bval"), bvals[None, :], fmt="%g")
np.savetxt(os.path.join(args.out, "dwi.bvec"), bvecs.T, fmt="%.8f")

fa = TensorModel(gradient_table(bvals, bvecs)).fit(dwi.astype(np.float64)).fa
mask = (np.nan_to_num(fa) > 0.2).astype(np.uint8)
nib.save(nib.Nifti1Image(mask, scan.affine), os.path.join(args.out, "mask.nii.gz"))
print(int(mask.sum()))
