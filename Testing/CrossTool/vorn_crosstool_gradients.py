#!/usr/bin/python3
"""Gradient directions of DWIs in many voxel layouts, against MRtrix3.

A uniform single-fibre DWI along a known world direction is written in every
layout of make_fibre_layouts.py, as NIfTI + FSL files and as NRRD, by that
script, not by the toolkit. Then:
  - MRtrix3 (dwi2tensor -fslgrad, tensor2metric -vector) finds the fibre in
    every NIfTI layout: the control that the files say what they should;
  - VornTensorReconstruction finds it, from the NIfTI and from the NRRD file,
    within 1 degree: its tensor file is read here by a small NRRD parser of
    its own and its principal direction taken in world coordinates;
  - NIfTI -> VornFormatConverter -> NRRD -> VornFormatConverter -> NIfTI: the
    NRRD holds the same world gradients by the NRRD convention (world =
    measurement frame * stored gradient), and `mrinfo -dwgrad` gives the same
    world gradients for the first and the last NIfTI;
  - a NIfTI file whose sform and qform differ is placed by its sform, as
    MRtrix3 and nibabel place it;
  - on DIPY's small_64D, a real scan stored oblique with permuted axes, our
    tensor's principal direction agrees with MRtrix3's voxel by voxel.

Usage: vorn_crosstool_gradients.py <folder of the built apps> [<work folder>]
Exit code 0 when every check holds; each failed check is printed.
"""

import json
import os
import shutil
import sys
import tempfile

import nibabel as nib
import numpy as np

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_fibre_layouts  # noqa: E402
from crosstool_checks import angle_deg as angle  # noqa: E402
from crosstool_checks import check, nrrd_space_to_lps, present, read_nrrd, rotation, run, summary  # noqa: E402,F401

ANGLE_DEGREES = 1.0
RAS_TO_LPS = np.diag([-1.0, -1.0, 1.0])


def vector(text):
    return [float(x) for x in text.strip().strip("()").split(",")]


def frame_of(fields):
    """The measurement frame as the matrix taking stored vectors to space: its columns are the vectors."""
    text = fields.get("measurement frame")
    if text is None:
        return np.eye(3)
    return np.array([vector(v) for v in text.split()]).T


def tensor_direction_lps(path):
    """Principal direction, in world LPS, of the tensor at the centre voxel of a .dti file."""
    data, fields = read_nrrd(path)
    centre = tuple(s // 2 for s in data.shape[1:4])
    values = data[(slice(None),) + centre].astype(float)
    if len(values) == 7:  # masked form: a confidence first
        values = values[1:]
    xx, xy, xz, yy, yz, zz = values
    t = np.array([[xx, xy, xz], [xy, yy, yz], [xz, yz, zz]])
    m = nrrd_space_to_lps(fields) @ frame_of(fields)
    t = m @ t @ m.T
    w, v = np.linalg.eigh(t)
    return v[:, np.argmax(w)]


def nrrd_gradients_lps(path):
    """World LPS gradient directions (unit, zero for b = 0) of a DWI NRRD file."""
    _, fields = read_nrrd(path)
    m = nrrd_space_to_lps(fields) @ frame_of(fields)
    grads = []
    for k in sorted(k for k in fields if k.startswith("DWMRI_gradient_")):
        g = m @ np.array([float(x) for x in fields[k].split()])
        n = np.linalg.norm(g)
        grads.append(g / n if n > 1e-6 else np.zeros(3))
    return np.array(grads)


def mrtrix_gradients(nifti, bvecs, bvals):
    out = run(["mrinfo", "-quiet", nifti, "-fslgrad", bvecs, bvals, "-dwgrad"], "mrinfo -dwgrad " + nifti)
    rows = [[float(x) for x in line.split()] for line in out.stdout.strip().split("\n") if line.strip()]
    return np.array(rows)


def nrrd_world_ras(fields, index):
    """World RAS positions of voxel indices (i, j, k) of a NRRD file."""
    directions = np.array([vector(v) for v in fields["space directions"].split() if v != "none"]).T
    origin = np.array(vector(fields["space origin"]))
    to_lps = nrrd_space_to_lps(fields)
    return (RAS_TO_LPS @ to_lps @ (directions @ np.asarray(index, float).T + origin[:, None])).T


def tensor_angles(apps, nifti, bvec, bval, out, fibre_ras):
    """The fibre's angle in MRtrix3's tensor and in ours, both from the NIfTI file."""
    dt, ev = os.path.join(out, "dt.mif"), os.path.join(out, "ev.nii")
    run(["dwi2tensor", "-quiet", "-force", "-fslgrad", bvec, bval, nifti, dt], out + ": dwi2tensor")
    run(["tensor2metric", "-quiet", "-force", "-vector", ev, dt], out + ": tensor2metric")
    stem = os.path.join(out, "tensor")
    run([os.path.join(apps, "VornTensorReconstruction"), "-i", nifti, "-o", stem], out + ": VornTensorReconstruction")
    theirs = ours = 180.0
    if present(ev, out + ": tensor2metric"):
        img = nib.load(ev)
        theirs = angle(np.asarray(img.dataobj[tuple(s // 2 for s in img.shape[:3])])[:3], fibre_ras)
    if present(stem + ".dti", out + ": VornTensorReconstruction"):
        ours = angle(RAS_TO_LPS @ tensor_direction_lps(stem + ".dti"), fibre_ras)
    return theirs, ours


def forms_differ(apps, manifest, out):
    """A NIfTI file whose qform (code 1) differs from its sform (code 2): nibabel
    and MRtrix3 take the sform, and the bvecs run along its axes; so must we
    (ITK's own NIfTI IO takes the qform here)."""
    layout = manifest["layouts"]["oblique"]
    os.makedirs(out, exist_ok=True)
    img = nib.load(layout["nifti"])
    sform = np.array(layout["affine"])
    qform = sform.copy()
    qform[:3, :3] = rotation(2, 90) @ sform[:3, :3]
    img.set_sform(sform, code=2)
    img.set_qform(qform, code=1)
    nifti = os.path.join(out, "dwi.nii.gz")
    nib.save(img, nifti)
    for side in ("bvec", "bval"):
        shutil.copy(layout[side], os.path.join(out, "dwi." + side))
    theirs, ours = tensor_angles(apps, nifti, os.path.join(out, "dwi.bvec"), os.path.join(out, "dwi.bval"), out,
                                 np.array(manifest["fibre_ras"]))
    check(theirs < ANGLE_DEGREES and ours < ANGLE_DEGREES,
          "sform and qform differ: MRtrix3 (%.3f deg) and we (%.3f deg) place the fibre by the sform" % (theirs, ours))


def real_scan(apps, out):
    """DIPY's small_64D, a real scan stored oblique with permuted axes: our
    tensor's principal direction against MRtrix3's, voxel by voxel."""
    try:
        import dipy.data
        nifti, bval, bvec = dipy.data.get_fnames("small_64D")
    except Exception as e:  # the package ships it; say so if it does not
        check(False, "DIPY's small_64D is there (%s)" % e)
        return
    os.makedirs(out, exist_ok=True)
    # Its bvecs file holds one row per volume and NaN for the baseline, which
    # our reader takes; MRtrix3 gets the same table as three rows, NaN as 0.
    table = np.nan_to_num(np.loadtxt(bvec))
    bvec = os.path.join(out, "small_64D.bvec")
    np.savetxt(bvec, table.T if table.shape[1] == 3 else table)
    dt, ev, fa = os.path.join(out, "dt.mif"), os.path.join(out, "ev.nii"), os.path.join(out, "fa.nii")
    run(["dwi2tensor", "-quiet", "-force", "-ols", "-fslgrad", bvec, bval, nifti, dt], "small_64D: dwi2tensor")
    run(["tensor2metric", "-quiet", "-force", "-vector", ev, "-fa", fa, dt], "small_64D: tensor2metric")
    stem = os.path.join(out, "tensor")
    run([os.path.join(apps, "VornTensorReconstruction"), "-i", nifti, "-o", stem],
        "small_64D: VornTensorReconstruction")
    if not (present(ev, "small_64D: tensor2metric") & present(stem + ".dti", "small_64D: VornTensorReconstruction")):
        return
    peer, peer_fa = nib.load(ev), nib.load(fa)
    data, fields = read_nrrd(stem + ".dti")
    m = nrrd_space_to_lps(fields) @ frame_of(fields)
    cosines = []
    for i, j, k in np.ndindex(*data.shape[1:4]):
        xx, xy, xz, yy, yz, zz = data[:, i, j, k][-6:].astype(float)
        t = m @ np.array([[xx, xy, xz], [xy, yy, yz], [xz, yz, zz]]) @ m.T
        w, v = np.linalg.eigh(t)
        ours_ras = RAS_TO_LPS @ v[:, np.argmax(w)]
        p = np.round(nib.affines.apply_affine(np.linalg.inv(peer.affine), nrrd_world_ras(fields, [(i, j, k)])[0]))
        p = tuple(int(x) for x in p)
        if any(c < 0 or c >= s for c, s in zip(p, peer.shape[:3])) or peer_fa.dataobj[p] < 0.3:
            continue
        theirs = np.asarray(peer.dataobj[p])[:3]
        cosines.append(abs(np.dot(ours_ras, theirs)) / np.linalg.norm(theirs))
    median = float(np.median(cosines)) if cosines else 0.0
    # A frame error shows as a median far below 1; the fits themselves differ
    # a little (the baseline threshold, the jittered b-values).
    check(len(cosines) >= 20 and median > 0.995,
          "small_64D: our principal directions agree with MRtrix3's in %d voxels of FA > 0.3 (median |cos| %.5f)"
          % (len(cosines), median))


def main(argv):
    if len(argv) < 1:
        print(__doc__)
        return 2
    apps = argv[0]
    work = argv[1] if len(argv) > 1 else tempfile.mkdtemp(prefix="vorn_gradients_")
    layouts_dir = os.path.join(work, "layouts")
    make_fibre_layouts.main([layouts_dir])
    with open(os.path.join(layouts_dir, "layouts.json")) as f:
        manifest = json.load(f)
    fibre_ras = np.array(manifest["fibre_ras"])
    fibre_lps = np.array(manifest["fibre_lps"])
    grads_lps = (RAS_TO_LPS @ np.array(manifest["gradients_ras"]).T).T

    for name, layout in manifest["layouts"].items():
        out = os.path.join(work, name)
        os.makedirs(out, exist_ok=True)

        # The control: MRtrix3 reads the FSL files as written.
        dt, ev = os.path.join(out, "dt.mif"), os.path.join(out, "ev.nii")
        run(["dwi2tensor", "-quiet", "-force", "-fslgrad", layout["bvec"], layout["bval"], layout["nifti"], dt],
            name + ": dwi2tensor")
        run(["tensor2metric", "-quiet", "-force", "-vector", ev, dt], name + ": tensor2metric")
        if present(ev, name + ": tensor2metric"):
            img = nib.load(ev)
            centre = tuple(s // 2 for s in img.shape[:3])
            a = angle(np.asarray(img.dataobj[centre])[:3], fibre_ras)
            check(a < ANGLE_DEGREES, "%s: MRtrix3 finds the fibre in the NIfTI files (%.3f deg)" % (name, a))

        # Ours, from either file.
        for kind in ("nifti", "nrrd"):
            stem = os.path.join(out, "tensor_" + kind)
            run([os.path.join(apps, "VornTensorReconstruction"), "-i", layout[kind], "-o", stem],
                name + ": VornTensorReconstruction on " + kind)
            if present(stem + ".dti", name + ": VornTensorReconstruction on " + kind):
                a = angle(tensor_direction_lps(stem + ".dti"), fibre_lps)
                check(a < ANGLE_DEGREES, "%s: our tensor from the %s file runs along the fibre (%.3f deg)"
                      % (name, kind, a))

        # NIfTI -> NRRD -> NIfTI keeps the world gradients.
        middle, last = os.path.join(out, "rt.nrrd"), os.path.join(out, "rt.nii.gz")
        converter = os.path.join(apps, "VornFormatConverter")
        run([converter, "-i", layout["nifti"], "-o", middle], name + ": VornFormatConverter to NRRD")
        run([converter, "-i", middle, "-o", last], name + ": VornFormatConverter back to NIfTI")
        if present(middle, name + ": VornFormatConverter to NRRD"):
            g = nrrd_gradients_lps(middle)
            ok = g.shape == grads_lps.shape and np.abs(g - grads_lps).max() < 1e-4
            check(ok, name + ": the NRRD written holds the world gradients through its measurement frame")
        stem = os.path.join(out, "rt")
        if present(last, name + ": VornFormatConverter back to NIfTI") & \
                present(stem + ".bvecs", name + ": VornFormatConverter back to NIfTI"):
            first = mrtrix_gradients(layout["nifti"], layout["bvec"], layout["bval"])
            again = mrtrix_gradients(last, stem + ".bvecs", stem + ".bvals")
            ok = first.shape == again.shape and np.abs(first - again).max() < 1e-3 * max(1.0, first[:, 3].max())
            check(ok, name + ": MRtrix3 reads the same world gradients before and after the round trip")
            if first.shape == again.shape:
                check(np.abs(first[:, :3] - again[:, :3]).max() < 1e-4, name + ": gradient directions agree to 1e-4")

    forms_differ(apps, manifest, os.path.join(work, "forms-differ"))
    real_scan(apps, os.path.join(work, "small_64D"))

    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
