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
  - under their NIfTI names, the two layouts marked "symmetric matrix": six
    volumes in FSL's order and frame (what the converter wrote before) and the
    intent's own 5-D layout (the lower triangle of the world LPS tensor, as
    ITK writes it), both read as tensors along MRtrix3's direction and as the
    same tensors;
  - VornFormatConverter writes that tensor back as NIfTI: nibabel finds the
    intent's layout (dim[0] 5, dim[5] 6, intent "symmetric matrix" of order
    3) on the layout's matrix, holding the lower triangle of the world LPS
    tensor, whose direction is again MRtrix3's;
  - that NIfTI is read back as a tensor image: VornDiffusionIndices' FA and
    VornStreamlineTractography's tracks (--fix_seed) from it equal those from
    the .dti (FA within 1e-6; tracks to float precision on oblique grids,
    exactly on the others);
  - dwi2tensor's own tensor NIfTI (MRtrix3's order, D11 D22 D33 D12 D13 D23),
    renamed .dti, is refused in one line naming MRtrix3's order;
  - under its NIfTI name (six volumes, no intent: it is read as SH of order
    2), VornDiffusionIndices --index fa and VornStreamlineTractography --type
    Tensor refuse it in one line that says so and how to go on; the MRtrix3
    commands the lines give run as printed: tensor2metric's FA is the FA of
    the toolkit's tensor, and tracking its principal direction as peaks
    follows the fibre; --index gfa warns that a tensor's GFA means nothing.

Usage: vorn_crosstool_tensor_nifti.py <folder of the built apps> [<work folder>]
Exit code 0 when every check holds; each failed check is printed.
"""

import json
import os
import re
import shutil
import subprocess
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
# DIPY's lower_triangular order (xx, xy, yy, xz, yz, zz), NIfTI's for a
# symmetric matrix, to FSL's (xx, xy, xz, yy, yz, zz) and back.
DIPY_TO_FSL = [0, 1, 3, 2, 4, 5]
FSL_TO_LOWER = [0, 1, 3, 2, 4, 5]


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


def world_lps(fsl, affine):
    """FSL-frame tensors (xx, xy, xz, yy, yz, zz, last axis) as world LPS tensors, same order."""
    m = RAS_TO_LPS @ fsl_to_world_ras(affine)
    xx, xy, xz, yy, yz, zz = np.moveaxis(np.asarray(fsl, float), -1, 0)
    t = np.stack([np.stack([xx, xy, xz], -1), np.stack([xy, yy, yz], -1), np.stack([xz, yz, zz], -1)], -2)
    w = m @ t @ m.T
    return np.stack([w[..., 0, 0], w[..., 0, 1], w[..., 0, 2], w[..., 1, 1], w[..., 1, 2], w[..., 2, 2]], -1)


def full_matrix(six):
    xx, xy, xz, yy, yz, zz = np.moveaxis(six, -1, 0)
    return np.stack([xx, xy, xz, xy, yy, yz, xz, yz, zz], axis=-1)


def axis_aligned(affine):
    linear = np.asarray(affine, float)[:3, :3]
    return np.count_nonzero(np.abs(linear) > 1e-9) == 3


def run_quietly(command):
    return subprocess.run([str(c) for c in command], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          errors="replace", timeout=600)


def round_trip(apps, out, name, dti, nifti, exact):
    """FA and tracks of the tensor NIfTI the converter wrote equal the .dti's."""
    fa, tracks = {}, {}
    for key, path in (("dti", dti), ("nifti", nifti)):
        fa_path = os.path.join(out, "fa_%s.nrrd" % key)
        trk = os.path.join(out, "tracks_%s.trk" % key)
        if apps.run("VornDiffusionIndices", "-i", path, "-o", fa_path, "--index", "fa") and present(fa_path, name):
            fa[key] = read_nrrd(fa_path)[0].astype(float)
        if apps.run("VornStreamlineTractography", "-i", path, "-o", trk, "--type", "Tensor", "--fix_seed",
                    "--min_tract_length", "2", "--seeds", "2") and present(trk, name):
            tracks[key] = list(nib.streamlines.load(trk).streamlines)
    if len(fa) == 2:
        err = np.abs(fa["dti"] - fa["nifti"]).max()
        check(err <= (0 if exact else 1e-6), "%s: FA of the tensor NIfTI equals the .dti's (%.1e)" % (name, err))
    if len(tracks) == 2:
        a, b = tracks["dti"], tracks["nifti"]
        if exact:
            same = len(a) == len(b) > 0 and all(p.shape == q.shape and np.array_equal(p, q) for p, q in zip(a, b))
            check(same, "%s: tracking on the tensor NIfTI equals the .dti's, point for point (%d and %d streamlines)"
                  % (name, len(a), len(b)))
        else:
            # An oblique grid's matrix is stored in single precision: seeds and
            # steps move by float rounding, and a track that grazes the FA
            # cutoff may end elsewhere. The tracks as a whole are the same.
            def length(streamlines):
                return np.mean([np.linalg.norm(np.diff(s, axis=0), axis=1).sum() for s in streamlines])
            count = abs(len(a) - len(b)) / max(len(a), 1)
            mean = abs(length(a) - length(b)) / length(a) if a and b else np.inf
            check(count <= 0.01 and mean <= 0.01, "%s: tracking on the tensor NIfTI matches the .dti's (%d and %d "
                  "streamlines, mean lengths %.2f %% apart)" % (name, len(a), len(b), 100 * mean))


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

        world = world_lps(fsl, affine).astype(np.float32)
        forms = {
            "six_volumes": fsl,
            "nine_volumes": full_matrix(fsl),
            "six_components": fsl[:, :, :, np.newaxis, :],
            # NIfTI's symmetric-matrix intent: the lower triangle row by row
            # (xx, yx, yy, zx, zy, zz) of the world LPS tensor, as ITK writes it.
            "symmetric_matrix": world[..., FSL_TO_LOWER][:, :, :, np.newaxis, :],
            # The same intent on FSL's six volumes, as the converter wrote them before.
            "marked_six_volumes": fsl,
        }
        marked = ("symmetric_matrix", "marked_six_volumes")
        for form, values in forms.items():
            nii = os.path.join(out, form + ".nii.gz")
            image = nib.Nifti1Image(values, affine)
            if form in marked:
                image.header.set_intent("symmetric matrix", (3,))
            elif values.ndim == 5:
                image.header.set_intent("vector")  # read as components
            nib.save(image, nii)
            # A marked file is a tensor image by its intent, under its NIfTI name.
            named = nii if form in marked else os.path.join(out, form + ".dti")
            if named != nii:
                shutil.copyfile(nii, named)
            ours = os.path.join(out, "ours_" + form + ".dti")
            if apps.run("VornFormatConverter", "-i", named, "-o", ours) and present(ours, name + ": VornFormatConverter"):
                a = angle(RAS_TO_LPS @ tensor_direction_lps(ours), control)
                check(a < ANGLE_DEGREES, "%s: our reader finds MRtrix3's direction in the %s file (%.3f deg)"
                      % (name, form, a))
        both = [os.path.join(out, "ours_%s.dti" % form) for form in marked]
        if all(os.path.exists(p) for p in both):
            a, b = (read_nrrd(p)[0].astype(float) for p in both)
            err = np.abs(a - b).max() / np.abs(a).max()
            check(err < 1e-5, "%s: the earlier marked six volumes and the intent's layout read as the same tensors "
                  "(relative %.1e)" % (name, err))

        # Written back as NIfTI: FSL's form and frame.
        ours = os.path.join(out, "ours_six_volumes.dti")
        written = os.path.join(out, "written.nii.gz")
        if present(ours, name + ": the six-volume tensor") and apps.run("VornFormatConverter", "-i", ours, "-o", written):
            back = nib.load(written)
            standard = fsl.shape[:3] + (1, 6)
            dims = [int(d) for d in back.header["dim"][:6]]
            check(back.shape == standard and dims[0] == 5,
                  "%s: the tensor NIfTI written is 5-D with six values on dim[5] (%s, dim %s)"
                  % (name, back.shape, dims))
            check(np.allclose(back.affine, affine, atol=1e-4), name + ": the tensor NIfTI written keeps the matrix")
            if back.shape == standard:
                values = np.asarray(back.dataobj, float)[:, :, :, 0, :]
                lower = world[..., FSL_TO_LOWER]
                err = np.abs(values - lower).max() / np.abs(lower).max()
                check(err < 1e-5, "%s: it holds the lower triangle of the world LPS tensor (relative %.1e)"
                      % (name, err))
                a = angle(RAS_TO_LPS @ principal(values[centre][DIPY_TO_FSL]), control)
                check(a < ANGLE_DEGREES, "%s: its direction in world LPS is MRtrix3's (%.3f deg)" % (name, a))
            fields = read_nrrd(ours)[1]
            check(fields.get("space") == "left-posterior-superior", name + ": the .dti in between is LPS NRRD")
            check(back.header.get_intent()[:2] == ("symmetric matrix", (3.0,)),
                  "%s: the tensor NIfTI written is marked a symmetric 3x3 matrix (%s)"
                  % (name, back.header.get_intent()))
            round_trip(apps, out, name, ours, written, axis_aligned(affine))

        # MRtrix3's tensor order: dwi2tensor's NIfTI named .dti is refused in one line.
        mrtrix = os.path.join(out, "dwi2tensor.nii")
        apps.run("dwi2tensor", "-quiet", "-force", "-fslgrad", layout["bvec"], layout["bval"], layout["nifti"], mrtrix)
        if present(mrtrix, name + ": dwi2tensor's NIfTI"):
            named = os.path.join(out, "dwi2tensor.dti")
            shutil.copyfile(mrtrix, named)
            refused = run_quietly([os.path.join(apps.folder, "VornDiffusionIndices"), "-i", named, "-o",
                                   os.path.join(out, "fa_mrtrix.nrrd"), "--index", "fa"])
            lines = [line for line in refused.stderr.splitlines() if line.strip()]
            check(refused.returncode == 1 and len(lines) == 1 and "MRtrix3's tensor order" in lines[0]
                  and not os.path.exists(os.path.join(out, "fa_mrtrix.nrrd")),
                  "%s: dwi2tensor's tensor named .dti is refused in one line (%d: %s)"
                  % (name, refused.returncode, " | ".join(lines)[-300:]))

        if present(mrtrix, name + ": dwi2tensor's NIfTI"):
            six_volumes_messages(apps, out, name, mrtrix, fibre_ras)

    return summary()


def one_line(result):
    lines = [line for line in result.stderr.splitlines() if line.strip()]
    return lines[0] if result.returncode == 1 and len(lines) == 1 else None


def six_volumes_messages(apps, out, name, mrtrix, fibre_ras):
    """dwi2tensor's NIfTI under a NIfTI name: the refusals say what the file
    is, and the commands they give work as printed."""
    nii = os.path.join(out, "dwi2tensor_named.nii")
    shutil.copyfile(mrtrix, nii)
    what = "%s is a 4-D image of 6 volumes without NIfTI's symmetric-matrix intent: SH coefficients of order 2 " \
           "and MRtrix3's tensors (dwi2tensor's, in the order xx, yy, zz, xy, xz, yz) are stored alike" % nii
    fa_out = os.path.join(out, "fa_mrtrix.nii.gz")
    line = one_line(run_quietly([os.path.join(apps.folder, "VornDiffusionIndices"), "-i", nii, "-o", fa_out,
                                 "--index", "fa"]))
    check(line is not None and line.startswith(what) and not os.path.exists(fa_out),
          "%s: --index fa of dwi2tensor's NIfTI is refused in one line saying what it is (%s)" % (name, line))
    command = re.search(r"tensor2metric (\S+) -fa (\S+);", line or "")
    if check(command is not None, "%s: the refusal gives tensor2metric's command for FA" % name):
        run_quietly(["tensor2metric", "-quiet", "-force", command.group(1), "-fa", command.group(2)])
        ours = os.path.join(out, "fa_dti.nrrd")
        if present(fa_out, name + ": tensor2metric's FA") and present(ours, name + ": the .dti's FA"):
            err = np.abs(np.asarray(nib.load(fa_out).dataobj, float) - read_nrrd(ours)[0].astype(float)).max()
            check(err < 1e-3, "%s: tensor2metric's FA is that of the toolkit's tensor (%.1e)" % (name, err))

    gfa = run_quietly([os.path.join(apps.folder, "VornDiffusionIndices"), "-i", nii, "-o",
                       os.path.join(out, "gfa_mrtrix.nii.gz"), "--index", "gfa"])
    warnings = [l for l in gfa.stdout.splitlines() if "WARNING" in l and what in l]
    check(gfa.returncode == 0 and len(warnings) == 1 and "says nothing of a tensor" in warnings[0],
          "%s: --index gfa of it warns in one line that a tensor's GFA says nothing (%d)" % (name, gfa.returncode))

    trk = os.path.join(out, "tracks_mrtrix.trk")
    line = one_line(run_quietly([os.path.join(apps.folder, "VornStreamlineTractography"), "-i", nii, "-o", trk,
                                 "--type", "Tensor"]))
    check(line is not None and line.startswith("File %s does not hold a tensor image: %s" % (nii, what))
          and not os.path.exists(trk),
          "%s: --type Tensor refuses it in one line saying what it is (%s)" % (name, line))
    command = re.search(r"tensor2metric (\S+) -vector (\S+), then --type Peaks -i (\S+)\)", line or "")
    if check(command is not None, "%s: the refusal gives the peak route" % name):
        peaks = os.path.join(out, command.group(2))
        run_quietly(["tensor2metric", "-quiet", "-force", command.group(1), "-vector", peaks])
        if apps.run("VornStreamlineTractography", "-i", peaks, "-o", trk, "--type", "Peaks", "--fix_seed",
                    "--min_tract_length", "2", "--seeds", "2") and present(trk, name + ": peak tracks"):
            ends = [s[-1] - s[0] for s in nib.streamlines.load(trk).streamlines if len(s) > 1]
            ends = [e / np.linalg.norm(e) * np.sign(np.dot(e, fibre_ras)) for e in ends if np.linalg.norm(e) > 0]
            a = angle(np.mean(ends, axis=0), fibre_ras) if ends else 180.0
            check(len(ends) > 0 and a < 2.0, "%s: tracking tensor2metric's direction as peaks follows the fibre "
                  "(%d streamlines, %.2f deg)" % (name, len(ends), a))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
