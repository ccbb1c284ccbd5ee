#!/usr/bin/python3
"""One straight fibre, stored in many voxel layouts.

Writes a uniform single-fibre DWI (every voxel holds the same tensor, its
principal axis along one world direction) as the same physical object in
several voxel layouts, each as NIfTI with FSL side files and as NRRD. The
files are written here with numpy and nibabel, by each format's published
convention, never by the toolkit's own writers, so that a reader that gets a
frame wrong shows it.

Usage:
  make_fibre_layouts.py OUTPUT_FOLDER [--fibre X,Y,Z] [--bvalues B[,B...]]
                        [--directions N] [--shape NX,NY,NZ] [--layouts A,B,...]

  OUTPUT_FOLDER   created if missing; one sub-folder per layout.
  --fibre         the fibre direction in world RAS (as nibabel and MRtrix3
                  see the world), normalised; default 0.80,0.50,0.33.
  --bvalues       the shells; default 1000. Every shell has the same
                  directions; one b = 0 volume comes first.
  --directions    gradient directions per shell (spread on a sphere by a
                  golden-angle spiral); default 30.
  --shape         voxels per axis; default 8,8,8.
  --layouts       a subset of the layout names below; default all.

Per layout NAME it writes, in OUTPUT_FOLDER/NAME/:
  dwi.nii.gz, dwi.bval, dwi.bvec   FSL convention: bvecs along the voxel axes
                                   of the voxel-to-world matrix (sform and
                                   qform both set to it), x negated when that
                                   matrix has a positive determinant.
  dwi.nrrd                         NRRD DWMRI convention: world = measurement
                                   frame * stored gradient; the NRRD "space"
                                   and frame differ between layouts (see
                                   LAYOUTS: "lps-world", "lps-axes",
                                   "ras-world", and "ras-bare": world
                                   RAS gradients without a frame line).
and OUTPUT_FOLDER/layouts.json: for every layout its files, the NIfTI affine
(voxel index to RAS mm), the fibre direction in RAS and in LPS (the toolkit's
world), the eigenvalues and the b-values and world (RAS) gradients of every
volume.

Signal: S = S0 * exp(-b g^T T g), T = l1 d d^T + l2 (I - d d^T), S0 = 1000,
l1 = 1.7e-3, l2 = 0.3e-3 mm^2/s, stored as int16.
"""

import argparse
import gzip
import json
import os
import sys

import nibabel as nib
import numpy as np

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crosstool_checks import rotation  # noqa: E402

RAS_TO_LPS = np.diag([-1.0, -1.0, 1.0])
L1, L2, S0 = 1.7e-3, 0.3e-3, 1000.0




# The linear part of each voxel-to-RAS matrix (columns: the world step of one
# voxel along i, j, k) and how its NRRD file holds the gradients.
LAYOUTS = {
    # name: (linear part, NRRD style)
    "RAS": (np.diag([2.0, 2.0, 2.0]), "lps-world"),
    "LAS": (np.diag([-2.0, 2.0, 2.0]), "lps-axes"),
    "LPS": (np.diag([-2.0, -2.0, 2.0]), "ras-world"),
    # i runs anterior, j superior, k right (determinant +), and one mirrored.
    "permuted": (np.array([[0, 0, 2.0], [2.0, 0, 0], [0, 2.0, 0]]), "lps-axes"),
    "permuted-mirrored": (np.array([[0, -2.0, 0], [0, 0, 2.0], [2.0, 0, 0]]), "lps-world"),
    "oblique": (rotation(2, 25) @ rotation(0, 15) @ np.diag([2.0, 2.2, 2.5]), "lps-axes"),
    "oblique-mirrored": (rotation(1, -20) @ rotation(2, 40) @ np.diag([-2.0, 2.0, 2.0]), "ras-bare"),
    "anisotropic": (rotation(0, -10) @ np.diag([1.0, 2.5, 4.0]), "lps-world"),
    # A RAS-space NRRD whose gradients run along the voxel axes (a measurement
    # frame that is not the identity).
    "oblique-ras-frame": (rotation(0, 20) @ rotation(1, 30) @ np.diag([2.0, 2.0, 2.4]), "ras-axes"),
}


def sphere(n):
    """n unit vectors spread over the upper half sphere (golden-angle spiral)."""
    k = np.arange(n) + 0.5
    z = 1 - k / n
    phi = k * np.pi * (3 - np.sqrt(5))
    r = np.sqrt(1 - z * z)
    return np.stack([r * np.cos(phi), r * np.sin(phi), z], axis=1)


def scheme(bvalues, count):
    """b-values and world (RAS) unit gradients, one b = 0 volume first."""
    dirs = sphere(count)
    bvals, grads = [0.0], [np.zeros(3)]
    for b in bvalues:
        for g in dirs:
            bvals.append(float(b))
            grads.append(g)
    return np.array(bvals), np.array(grads)


def signal(bvals, grads_ras, fibre_ras):
    tensor = L1 * np.outer(fibre_ras, fibre_ras) + L2 * (np.eye(3) - np.outer(fibre_ras, fibre_ras))
    adc = np.einsum("ni,ij,nj->n", grads_ras, tensor, grads_ras)
    return np.round(S0 * np.exp(-bvals * adc)).astype(np.int16)


def fsl_bvecs(grads_ras, linear):
    """World RAS gradients along the voxel axes, FSL's x flip when det > 0."""
    axes = linear / np.linalg.norm(linear, axis=0)
    vox = (np.linalg.inv(axes) @ grads_ras.T).T
    if np.linalg.det(linear) > 0:
        vox[:, 0] = -vox[:, 0]
    return vox


def write_nifti(folder, data, affine, bvals, bvecs):
    img = nib.Nifti1Image(data, affine)
    img.set_sform(affine, code=1)
    img.set_qform(affine, code=1)
    nib.save(img, os.path.join(folder, "dwi.nii.gz"))
    with open(os.path.join(folder, "dwi.bval"), "w") as f:
        f.write(" ".join("%g" % b for b in bvals) + "\n")
    with open(os.path.join(folder, "dwi.bvec"), "w") as f:
        for row in bvecs.T:
            f.write(" ".join("%.8f" % v for v in row) + "\n")


def vec(v):
    return "(" + ",".join("%.10g" % x for x in v) + ")"


def write_nrrd(folder, data, affine, bvals, grads_ras, style):
    """A NRRD DWI: vector axis first, then the three space axes; attached gzip data."""
    linear, origin = affine[:3, :3], affine[:3, 3]
    axes = linear / np.linalg.norm(linear, axis=0)
    if style.startswith("ras"):
        space, to_space = "right-anterior-superior", np.eye(3)
    else:
        space, to_space = "left-posterior-superior", RAS_TO_LPS
    directions = to_space @ linear
    world = (to_space @ grads_ras.T).T
    if style.endswith("axes"):
        # Gradients along the voxel axes; the frame (its vectors are the columns
        # of the matrix taking stored to space coordinates) is the direction
        # cosine matrix in space coordinates.
        frame = to_space @ axes
        stored = (np.linalg.inv(frame) @ world.T).T
    else:
        frame = np.eye(3)
        stored = world
    bmax = float(bvals.max())
    scaled = stored * np.sqrt(bvals / bmax)[:, None]
    lines = [
        "NRRD0005",
        "# one straight fibre",
        "type: short",
        "dimension: 4",
        "space: " + space,
        "sizes: %d %d %d %d" % (data.shape[3], data.shape[0], data.shape[1], data.shape[2]),
        "space directions: none " + " ".join(vec(directions[:, j]) for j in range(3)),
        "kinds: list domain domain domain",
        "endian: little",
        "encoding: gzip",
        "space origin: " + vec(to_space @ origin),
        "modality:=DWMRI",
        "DWMRI_b-value:=%g" % bmax,
    ]
    if style != "ras-bare":
        lines.insert(len(lines) - 2, "measurement frame: " + " ".join(vec(frame[:, j]) for j in range(3)))
    lines += ["DWMRI_gradient_%04d:=%.10f %.10f %.10f" % (n, *g) for n, g in enumerate(scaled)]
    # Volume fastest, then x, y, z.
    raw = np.ascontiguousarray(data.transpose(2, 1, 0, 3)).astype("<i2").tobytes()
    with open(os.path.join(folder, "dwi.nrrd"), "wb") as f:
        f.write(("\n".join(lines) + "\n\n").encode("ascii"))
        f.write(gzip.compress(raw))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("output")
    parser.add_argument("--fibre", default="0.80,0.50,0.33")
    parser.add_argument("--bvalues", default="1000")
    parser.add_argument("--directions", type=int, default=30)
    parser.add_argument("--shape", default="8,8,8")
    parser.add_argument("--layouts", default=",".join(LAYOUTS))
    args = parser.parse_args(argv)

    fibre = np.array([float(x) for x in args.fibre.split(",")])
    fibre /= np.linalg.norm(fibre)
    shape = tuple(int(x) for x in args.shape.split(","))
    bvals, grads = scheme([float(b) for b in args.bvalues.split(",")], args.directions)
    values = signal(bvals, grads, fibre)
    data = np.broadcast_to(values, shape + (len(values),)).copy()

    os.makedirs(args.output, exist_ok=True)
    manifest = {"fibre_ras": fibre.tolist(), "fibre_lps": (RAS_TO_LPS @ fibre).tolist(),
                "eigenvalues": [L1, L2, L2], "bvals": bvals.tolist(), "gradients_ras": grads.tolist(),
                "layouts": {}}
    for name in args.layouts.split(","):
        linear, style = LAYOUTS[name]
        folder = os.path.join(args.output, name)
        os.makedirs(folder, exist_ok=True)
        # The volume's centre sits near the world origin.
        affine = np.eye(4)
        affine[:3, :3] = linear
        affine[:3, 3] = -linear @ (np.array(shape) - 1) / 2 + np.array([3.0, -5.0, 7.0])
        write_nifti(folder, data, affine, bvals, fsl_bvecs(grads, linear))
        write_nrrd(folder, data, affine, bvals, grads, style)
        manifest["layouts"][name] = {
            "nifti": os.path.join(folder, "dwi.nii.gz"),
            "bval": os.path.join(folder, "dwi.bval"),
            "bvec": os.path.join(folder, "dwi.bvec"),
            "nrrd": os.path.join(folder, "dwi.nrrd"),
            "nrrd_style": style,
            "affine": affine.tolist(),
            "determinant_positive": bool(np.linalg.det(linear) > 0),
        }
    with open(os.path.join(args.output, "layouts.json"), "w") as f:
        json.dump(manifest, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
