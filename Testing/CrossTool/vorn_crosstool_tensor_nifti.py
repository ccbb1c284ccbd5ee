#!/usr/bin/python3
"""Tensor NIfTI files in FSL's frame, against DIPY and MRtrix3.

One straight fibre in the nine layouts of make_fibre_layouts.py (NIfTI + FSL
files). Per layout:
  - MRtrix3 (dwi2tensor -fslgrad, tensor2metric -vector) finds the fibre's
    world direction: the control;
  - DIPY's TensorModel, fitted on the DWI with the bvals/bvecs as given, gives
    the tensor in the bvec frame (FSL's: along the voxel axes, x negated when
    the voxel-to-world matrix has a positive determinant); read here by that
    rule it runs along MRtrix3's direction, so the files below hold what FSL's
    dtifit would write;
  - DIPY's tensor, reordered to FSL's (xx, xy, xz, yy, yz, zz), is saved with
    nibabel as six volumes (dtifit's form), as nine (the full matrix row by row)
    and as six vector components (a 5-D image, intent "vector"), each named .dti so that the
    toolkit's tensor reader takes it; VornFormatConverter writes it as a .dti
    NRRD, whose world tensor must run along MRtrix3's direction within 1 degree;
  - VornFormatConverter writes that tensor back as NIfTI: nibabel finds six
    volumes on the layout's matrix holding DIPY's FSL-frame values, whose
    direction by the FSL rule is again MRtrix3's.

Usage: vorn_crosstool_tensor_nifti.py <folder of the built apps> [<work folder>]
Exit code 0 when every check holds; each failed check is printed.
"""

import json
import os
import shutil
import sys
import tempfile

import nibabel as nib
import numpy as np
from dipy.core.gradients import gradient_table
from dipy.io.gradients import read_bvals_bvecs
from dipy.reconst.dti import TensorModel

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_fibre_layouts  # noqa: E402
from crosstool_checks import Apps, check, present, read_nrrd, summary  # noqa: E402,F401
from vorn_crosstool_gradients import RAS_TO_LPS, angle, tensor_direction_lps  # noqa: E402

ANGLE_DEGREES = 1.0
# DIPY's lower_triangular order (xx, xy, yy, xz, yz, zz) to FSL's (xx, xy, xz, yy, yz, zz).
DIPY_TO_FSL = [0, 1, 3, 2, 4, 5]


def fsl_to_world_ras(affine):
    """The matrix taking FSL-frame vectors of an image to world RAS."""
    linear = np.asarray(affine, float)[:3, :3]
    rotation = linear / np.linalg.norm(linear, axis=0)
    flip = np.diag([-1.0, 1.0, 1.0]) if np.linalg.det(linear) > 0 else np.eye(3)
    return rotation @ flip


def principal(six):
    xx, xy, xz, yy, yz, zz = six
    w, v = np.linalg.eigh(np.array([[xx, xy, xz], [xy, yy, yz], [xz, yz, zz]], float))
    return v[:, np.argmax(w)]


def full_matrix(six):
    xx, xy, xz, yy, yz, zz = np.moveaxis(six, -1, 0)
    return np.stack([xx, xy, xz, xy, yy, yz, xz, yz, zz], axis=-1)


def main(argv):
    if len(argv) < 1:
        print(__doc__)
        return 2
    apps = Apps(argv[0], on_path=("dwi2tensor", "tensor2metric"))
    if len(argv) > 1:
        return run_checks(apps, argv[1])
    work = tempfile.mkdtemp(prefix="vorn_tensor_nifti_")
    try:
        return run_checks(apps, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_checks(apps, work):
    layouts_dir = os.path.join(work, "layouts")
    make_fibre_layouts.main([layouts_dir])
    with open(os.path.join(layouts_dir, "layouts.json")) as f:
        manifest = json.load(f)
    fibre_ras = np.array(manifest["fibre_ras"])

    for name, layout in manifest["layouts"].items():
        out = os.path.join(work, name)
        os.makedirs(out, exist_ok=True)
        affine = np.array(layout["affine"])
        to_world = fsl_to_world_ras(affine)

        # The control.
        dt, ev = os.path.join(out, "dt.mif"), os.path.join(out, "ev.nii")
        apps.run("dwi2tensor", "-quiet", "-force", "-fslgrad", layout["bvec"], layout["bval"], layout["nifti"], dt)
        apps.run("tensor2metric", "-quiet", "-force", "-vector", ev, dt)
        if not present(ev, name + ": tensor2metric"):
            continue
        img = nib.load(ev)
        centre = tuple(s // 2 for s in img.shape[:3])
        control = np.asarray(img.dataobj[centre], float)[:3]
        a = angle(control, fibre_ras)
        check(a < ANGLE_DEGREES, "%s: MRtrix3 finds the fibre (%.3f deg)" % (name, a))

        # DIPY's tensor in the bvec frame, in FSL's order.
        dwi = nib.load(layout["nifti"])
        bvals, bvecs = read_bvals_bvecs(layout["bval"], layout["bvec"])
        fit = TensorModel(gradient_table(bvals, bvecs)).fit(np.asarray(dwi.dataobj, float))
        fsl = fit.lower_triangular()[..., DIPY_TO_FSL].astype(np.float32)
        a = angle(to_world @ principal(fsl[centre]), control)
        check(a < ANGLE_DEGREES, "%s: DIPY's tensor read by the FSL rule runs along MRtrix3's (%.3f deg)" % (name, a))

        forms = {
            "six_volumes": fsl,
            "nine_volumes": full_matrix(fsl),
            "six_components": fsl[:, :, :, np.newaxis, :],
            # NIfTI's symmetric-matrix intent: the lower triangle row by row
            # (xx, yx, yy, zx, zy, zz), which is DIPY's own order.
            "symmetric_matrix": fit.lower_triangular().astype(np.float32)[:, :, :, np.newaxis, :],
        }
        for form, values in forms.items():
            nii = os.path.join(out, form + ".nii.gz")
            image = nib.Nifti1Image(values, affine)
            if form == "symmetric_matrix":
                image.header.set_intent("symmetric matrix", (3,))
            elif values.ndim == 5:
                image.header.set_intent("vector")  # read as components
            nib.save(image, nii)
            named = os.path.join(out, form + ".dti")
            shutil.copyfile(nii, named)
            ours = os.path.join(out, "ours_" + form + ".dti")
            if apps.run("VornFormatConverter", "-i", named, "-o", ours) and present(ours, name + ": VornFormatConverter"):
                a = angle(RAS_TO_LPS @ tensor_direction_lps(ours), control)
                check(a < ANGLE_DEGREES, "%s: our reader finds MRtrix3's direction in the %s file (%.3f deg)"
                      % (name, form, a))

        # Written back as NIfTI: FSL's form and frame.
        ours = os.path.join(out, "ours_six_volumes.dti")
        written = os.path.join(out, "written.nii.gz")
        if present(ours, name + ": the six-volume tensor") and apps.run("VornFormatConverter", "-i", ours, "-o", written):
            back = nib.load(written)
            check(back.shape == fsl.shape, "%s: the tensor NIfTI written has six volumes (%s)" % (name, back.shape))
            check(np.allclose(back.affine, affine, atol=1e-4), name + ": the tensor NIfTI written keeps the matrix")
            if back.shape == fsl.shape:
                values = np.asarray(back.dataobj, float)
                err = np.abs(values - fsl).max() / np.abs(fsl).max()
                check(err < 1e-5, "%s: it holds DIPY's FSL-frame values (relative %.1e)" % (name, err))
                a = angle(to_world @ principal(values[centre]), control)
                check(a < ANGLE_DEGREES, "%s: its direction by the FSL rule is MRtrix3's (%.3f deg)" % (name, a))
            fields = read_nrrd(ours)[1]
            check(fields.get("space") == "left-posterior-superior", name + ": the .dti in between is LPS NRRD")

    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
