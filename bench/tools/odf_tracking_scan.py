#!/usr/bin/python3
"""A generated single-shell scan for the ODF tracking benchmark: NX x NY x NZ
voxels of 2 mm (default 128 x 128 x 60), 5 baselines and 55 directions at
b = 2000 (golden spiral over the half sphere), multi-tensor signal with
Rician noise, fixed seed.

Inside an ellipsoid head (semi-axes 47 % of the grid's) a fan of fibres
rises from bottom to top, spreading out as it goes; in the middle third a
bundle along x crosses it. Outside the head the signal is that of free
water.

    odf_tracking_scan.py OUTFOLDER [NX NY NZ]

Writes OUTFOLDER/dwi.nii.gz (float32), dwi.bval, dwi.bvec (FSL layout) and
seeds.nii.gz (uint8, the head); prints the number of seed voxels."""
import os
import sys

import nibabel as nib
import numpy as np

BVALUE = 2000.0
NUM_B0 = 5
NUM_DIRECTIONS = 55
S0 = 1000.0
SIGMA = 20.0  # SNR 50 in the baselines
LAMBDA1, LAMBDA2 = 1.7e-3, 0.3e-3
FREE_WATER = 3.0e-3


def directions(count):
    """Golden spiral over the upper half sphere."""
    i = np.arange(count) + 0.5
    z = 1.0 - i / count
    r = np.sqrt(1.0 - z * z)
    phi = i * np.pi * (3.0 - np.sqrt(5.0))
    return np.stack([r * np.cos(phi), r * np.sin(phi), z], axis=1)


def stick(g, d):
    """Signal of a cylindrical tensor along d (voxels x 3) for gradients g (n x 3)."""
    cosine = d @ g.T
    return np.exp(-BVALUE * (LAMBDA2 + (LAMBDA1 - LAMBDA2) * cosine * cosine))


def main(folder, size):
    os.makedirs(folder, exist_ok=True)
    nx, ny, nz = size
    g = directions(NUM_DIRECTIONS)
    x, y, z = np.meshgrid(np.arange(nx, dtype=np.float64), np.arange(ny, dtype=np.float64),
                          np.arange(nz, dtype=np.float64), indexing="ij")
    cx, cy, cz = (nx - 1) / 2.0, (ny - 1) / 2.0, (nz - 1) / 2.0
    ax, ay, az = 0.47 * nx, 0.47 * ny, 0.47 * nz
    head = ((x - cx) / ax) ** 2 + ((y - cy) / ay) ** 2 + ((z - cz) / az) ** 2 <= 1.0
    layer = (z - cz) / az  # -1 at the bottom, 1 at the top

    shape = (nx, ny, nz, NUM_B0 + NUM_DIRECTIONS)
    signal = np.empty(shape, dtype=np.float32)
    signal[..., :NUM_B0] = S0
    weighted = np.full(shape[:3] + (NUM_DIRECTIONS,), np.exp(-BVALUE * FREE_WATER), dtype=np.float64)

    # A fan that rises through the whole head, bottom to top, spreading out
    # as it goes; in the middle third, a bundle along x crosses it (half the
    # head's width, a quarter of its depth).
    fan = np.stack([0.5 * (x - cx) / ax, 0.5 * (y - cy) / ay, np.ones_like(x)], axis=-1)
    fan /= np.linalg.norm(fan, axis=-1, keepdims=True)
    weighted[head] = stick(g, fan[head])
    crossing = head & (np.abs(layer) < 0.33) & (np.abs(x - cx) < 0.5 * ax) & (np.abs(y - cy) < 0.25 * ay)
    along = np.broadcast_to(np.array([1.0, 0.0, 0.0]), (int(crossing.sum()), 3))
    weighted[crossing] = 0.5 * stick(g, fan[crossing]) + 0.5 * stick(g, along)

    signal[..., NUM_B0:] = S0 * weighted
    rng = np.random.default_rng(2000)
    for v in range(shape[3]):
        real = signal[..., v] + rng.normal(0.0, SIGMA, shape[:3])
        imag = rng.normal(0.0, SIGMA, shape[:3])
        signal[..., v] = np.sqrt(real * real + imag * imag)

    # A negative determinant (x running right to left, as scanners store it):
    # FSL's gradient vectors are then the voxel axes' directions unchanged.
    affine = np.diag([-2.0, 2.0, 2.0, 1.0])
    affine[:3, 3] = [nx - 1, -(ny - 1), -(nz - 1)]
    image = nib.Nifti1Image(signal, affine)
    image.header.set_xyzt_units("mm", "sec")
    nib.save(image, os.path.join(folder, "dwi.nii.gz"))
    nib.save(nib.Nifti1Image(head.astype(np.uint8), affine), os.path.join(folder, "seeds.nii.gz"))
    bvals = np.concatenate([np.zeros(NUM_B0), np.full(NUM_DIRECTIONS, BVALUE)])
    bvecs = np.concatenate([np.zeros((NUM_B0, 3)), g])
    np.savetxt(os.path.join(folder, "dwi.bval"), bvals[None, :], fmt="%g")
    np.savetxt(os.path.join(folder, "dwi.bvec"), bvecs.T, fmt="%.6f")
    print(int(head.sum()))


if __name__ == "__main__":
    if len(sys.argv) not in (2, 5):
        sys.exit(__doc__)
    main(sys.argv[1], tuple(int(a) for a in sys.argv[2:5]) if len(sys.argv) == 5 else (128, 128, 60))
