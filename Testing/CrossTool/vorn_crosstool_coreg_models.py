#!/usr/bin/python3
"""Co-registered tensor, SH and peak images keep their fibre in world space.

The textured head of vorn_crosstool_registration.py (one fibre along one
world direction in every voxel) is written on an oblique grid as it lies and
moved by a known rigid motion of 10 degrees across the fibre. Of the moved
DWI the toolkit makes a tensor image (VornTensorReconstruction, .dti) and an
SH image (VornQballReconstruction, order 6, NIfTI), and MRtrix3's sh2peaks a
peak image of that SH file (NIfTI). VornDwiRigidRegistration registers the
moved DWI onto the unmoved one and carries the three model images along
(--coreg), with and without --resample. MRtrix3 is the judge:
  - on the unmoved DWI it finds the fibre (dwi2tensor, tensor2metric: the
    reference, within 1 degree of the true fibre);
  - in the model images of the moved head the fibre lies turned by the motion
    (so the checks below can fail);
  - in the co-registered files the fibre is the reference again, within
    2 degrees in the median and in 95 % of the head's voxels (the
    registration's sampling seed fixed, as in vorn_crosstool_registration.py):
    the tensor's principal eigenvector (the .dti NRRD read here, world LPS),
    sh2peaks on the SH file, and the peak file read by nibabel; the same check
    rejects the model images that were not registered (the control).
Directions are compared in RAS, signs ignored.

Usage: vorn_crosstool_coreg_models.py <folder of the built apps> [<work folder>]
Exit code 0 when every check holds; each failed check is printed.
"""

import os
import sys
import tempfile

import nibabel as nib
import numpy as np

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from crosstool_checks import Apps, check, read_nrrd, summary  # noqa: E402
from make_fibre_layouts import scheme  # noqa: E402
from vorn_crosstool_fibre_directions import angle, principal_axis  # noqa: E402
from vorn_crosstool_registration import (FIBRE, MRTRIX, RIGID_MOTION, SEED, TOLERANCE, Judge,  # noqa: E402
                                         affine_of, head_dwi, write_dwi)

LAYOUT = "oblique"


def head_mask(dwi):
    """The head's voxels of a DWI's grid (b = 0 signal), one layer off the border."""
    b0 = np.asarray(nib.load(dwi).dataobj[..., 0], float)
    head = b0 > 800
    head[[0, -1], :, :] = head[:, [0, -1], :] = head[:, :, [0, -1]] = False
    return head


def unit(v):
    return v / np.maximum(np.linalg.norm(v, axis=-1), 1e-12)[..., None]


def tensor_vectors(path, mask):
    """Principal eigenvectors (RAS) of a .dti file's voxels in the mask."""
    values, fields = read_nrrd(path)
    check("left-posterior-superior" in fields.get("space", ""), f"{os.path.basename(path)} is in LPS space")
    frame = fields.get("measurement frame", "").replace(" ", "")
    check(frame in ("", "(1,0,0)(0,1,0)(0,0,1)"), f"{os.path.basename(path)} holds world tensors (identity frame)")
    components = values.reshape((-1,) + values.shape[-3:]) if values.ndim == 4 else None
    if not check(components is not None and components.shape[0] in (6, 7),
                 f"{os.path.basename(path)}: six tensor values a voxel"):
        return None
    if components.shape[0] == 7:  # a leading confidence value
        components = components[1:]
    xx, xy, xz, yy, yz, zz = (components[k][mask] for k in range(6))
    tensors = np.stack([np.stack([xx, xy, xz], -1), np.stack([xy, yy, yz], -1), np.stack([xz, yz, zz], -1)], -2)
    lps = np.linalg.eigh(tensors)[1][..., -1]
    return unit(lps * [-1, -1, 1])


def peak_vectors(path, mask):
    """The first peak (RAS, as sh2peaks writes it) of a peak NIfTI's voxels in the mask."""
    return unit(np.asarray(nib.load(path).dataobj, float)[..., :3][mask])


def sh_vectors(apps, path, mask):
    """sh2peaks's first peak (RAS) of an SH NIfTI's voxels in the mask."""
    peaks = path.replace(".nii.gz", "_sh2peaks.nii.gz")
    if not apps.run("sh2peaks", "-force", "-quiet", "-num", 1, path, peaks):
        return None
    return peak_vectors(peaks, mask)


def spread(vectors, reference):
    errors = np.degrees(np.arccos(np.clip(np.abs(vectors @ reference), 0, 1)))
    return np.median(errors), np.percentile(errors, 95), len(errors)


def model_verdicts(what, vectors_of, files, mask, reference):
    """Per model file: whether its fibre lies along the reference (median and 95 %
    within TOLERANCE), and the figures; a file missing or unread is a failed check."""
    verdicts = []
    for kind, path in files.items():
        if not check(os.path.exists(path), f"{what}: {kind} file {os.path.basename(path)} written"):
            continue
        vectors = vectors_of[kind](path, mask)
        if vectors is None:
            continue
        median, p95, count = spread(vectors, reference)
        verdicts.append((count > 500 and median < TOLERANCE and p95 < TOLERANCE,
                         f"{what}: {kind} fibre at {median:.2f} degrees (median), {p95:.2f} (95 %) over {count} voxels"))
    return verdicts


def check_models(what, vectors_of, files, mask, reference):
    for verdict in model_verdicts(what, vectors_of, files, mask, reference):
        check(*verdict)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    apps = Apps(sys.argv[1], on_path=MRTRIX + ("sh2peaks",))
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="vorn_coreg_models_")
    os.makedirs(work, exist_ok=True)
    os.environ["VORN_REGISTRATION_SEED"] = SEED  # for every registration run below
    judge = Judge(apps, work)
    # 60 directions: an order-6 Q-ball of 30 leaves its peak a degree or two off the fibre.
    bvals, grads = scheme([1000.0], 60)

    affine = affine_of(LAYOUT)
    still = write_dwi(os.path.join(work, "still"), LAYOUT, head_dwi(affine, bvals, grads, [None] * len(bvals)),
                      bvals, grads)
    moved = write_dwi(os.path.join(work, "moved"), LAYOUT,
                      head_dwi(affine, bvals, grads, [RIGID_MOTION] * len(bvals)), bvals, grads)
    vectors = judge.vectors(still)
    if not check(vectors is not None, "MRtrix3 fits the unmoved DWI"):
        return summary()
    reference = principal_axis(vectors)
    check(angle(reference, FIBRE) < 1.0, f"MRtrix3 finds the fibre in the unmoved DWI at {angle(reference, FIBRE):.2f} "
                                         "degrees")

    models = os.path.join(work, "models")
    os.makedirs(models, exist_ok=True)
    files = {"tensor": os.path.join(models, "tensor.dti"), "SH": os.path.join(models, "qball.nii.gz"),
             "peak": os.path.join(models, "peaks.nii.gz")}
    made = (apps.run("VornTensorReconstruction", "-i", moved, "-o", files["tensor"]) and
            apps.run("VornQballReconstruction", "-i", moved, "-o", os.path.join(models, "qball"), "--sh_order", 6) and
            apps.run("sh2peaks", "-force", "-quiet", "-num", 1, files["SH"], files["peak"]))
    if not check(made, "the model images of the moved head are made"):
        return summary()
    vectors_of = {"tensor": tensor_vectors, "SH": lambda path, mask: sh_vectors(apps, path, mask),
                  "peak": peak_vectors}
    # Not registered, each model shows the fibre turned by the motion, 10 degrees off the reference.
    q, _ = RIGID_MOTION
    check_models("moved head, not registered (against the turned reference)", vectors_of, files, head_mask(moved),
                 q @ reference)
    # The control: the check of the co-registered files rejects these.
    for holds, what in model_verdicts("moved head, not registered", vectors_of, files, head_mask(moved), reference):
        check(not holds, f"control: the check rejects it ({what})")

    for resample in (False, True):
        output = "resampled" if resample else "refined"
        folder = os.path.join(work, output)
        os.makedirs(folder, exist_ok=True)
        if not apps.run("VornDwiRigidRegistration", "-f", still, "-m", moved, "-o", os.path.join(folder, "dwi.nii.gz"),
                        *(["--resample"] if resample else []), "--coreg", *files.values()):
            continue
        registered = {kind: os.path.join(folder, os.path.basename(path).replace(".", "_registered.", 1))
                      for kind, path in files.items()}
        # Refined files keep the moved head's voxels; resampled ones lie on the unmoved grid.
        mask = head_mask(still if resample else moved)
        check_models(f"co-registered, {output}", vectors_of, registered, mask, reference)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
