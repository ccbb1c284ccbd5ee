#!/usr/bin/python3
"""NIfTI files whose sform and qform differ lie where nibabel puts them.

nibabel writes a mask, a 4-D scalar image, an SH image (order 6), a peak
image (3 peaks) and a NIfTI-2 DWI whose sform (code 2: oblique, axes permuted, unequal voxels,
either handedness) differs from their qform (code 1). nibabel's affine, the
sform, is where the voxels lie. The toolkit reads each file and writes it as
NRRD (VornFormatConverter; .shi and .peak for the model images), and resamples
the mask onto itself as the reference (VornImageResampler); each NRRD header
is parsed here and its voxel-to-world matrix must be nibabel's affine, the
resampled mask the same voxels. A file with a sheared sform keeps its qform;
one with a sheared sform and no qform is placed by the nearest rotation when
that moves no corner by more than half a voxel (and warned about, naming the
figure), refused with the figure beyond (DIPY's S0_10slices: about 219 mm).
The NRRD files written back as NIfTI must carry the affine in both forms.

Usage: vorn_crosstool_sform.py <folder of the built apps> [<work folder>]
Exit code 0 when every check holds; each failed check is printed.
"""

import os
import re
import subprocess
import sys
import tempfile
import warnings

import nibabel as nib
import numpy as np

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crosstool_checks import Apps, check, failures, read_nrrd, rotation  # noqa: E402

warnings.simplefilter("ignore")  # nibabel's notes on the odd forms are expected

SHAPE = (4, 3, 5)


def affine(linear, offset):
    a = np.eye(4)
    a[:3, :3] = linear
    a[:3, 3] = offset
    return a


# Voxel index to RAS mm: (sform, qform) pairs that place the image apart.
PERMUTED = np.array([[0.0, 0.0, -2.0], [2.5, 0.0, 0.0], [0.0, 1.5, 0.0]])
LAYOUTS = {
    "oblique": (affine(rotation(2, 25) @ rotation(0, 15) @ np.diag([2.0, 2.2, 2.5]), (3.0, -7.0, 11.0)),
                affine(np.diag([2.0, 2.2, 2.5]), (-40.0, 20.0, 5.0))),
    "oblique left-handed permuted": (affine(rotation(1, 20) @ rotation(0, -30) @ PERMUTED, (-12.0, 30.0, -4.0)),
                                     affine(rotation(2, 90) @ PERMUTED, (0.0, 0.0, 0.0))),
}
SHEARED = affine(np.array([[2.0, 0.8, 0.0], [0.0, 2.0, 0.0], [0.0, 0.0, 2.0]]), (1.0, 2.0, 3.0))


def write_nifti(data, sform, qform, path):
    image = nib.Nifti1Image(data, sform)
    image.header.set_qform(qform, code=1)
    image.header.set_sform(sform, code=2)
    nib.save(image, path)
    again = nib.load(path)
    assert again.header.get_sform(coded=True)[1] == 2 and again.header.get_qform(coded=True)[1] == 1
    return again.affine


def nrrd_affine(fields):
    """Voxel index (of the spatial axes, in their order) to RAS mm, and which axes are spatial."""
    directions = fields["space directions"].split()
    spatial = [i for i, d in enumerate(directions) if d != "none"]
    columns = [np.array([float(v) for v in directions[i].strip("()").split(",")]) for i in spatial]
    origin = np.array([float(v) for v in fields["space origin"].strip("()").split(",")])
    # ITK writes a 4-D image in a 4-D space without a name: its own world (LPS)
    # in the first three coordinates, the fourth axis last.
    space = fields.get("space", "left-posterior-superior" if fields.get("space dimension") == "4" else "")
    space = space.lower()
    columns, origin = [c[:3] for c in columns[:3]], origin[:3]
    spatial = spatial[:3]
    flip = {"left-posterior-superior": np.diag([-1.0, -1.0, 1.0]), "lps": np.diag([-1.0, -1.0, 1.0]),
            "right-anterior-superior": np.eye(3), "ras": np.eye(3)}[space]
    a = np.eye(4)
    a[:3, :3] = flip @ np.stack(columns, 1)
    a[:3, 3] = flip @ origin
    return a, spatial


def same_affine(ours, theirs):
    return np.allclose(ours, theirs, atol=1e-3)


def check_placed(apps, nifti, output, expected, what):
    """nifti converted to output (NRRD) lies where expected (RAS affine) puts it; the NRRD's fields."""
    if not apps.run("VornFormatConverter", "-i", nifti, "-o", output):
        return None
    values, fields = read_nrrd(output)
    ours, spatial = nrrd_affine(fields)
    check(same_affine(ours, expected),
          f"{what}: placed as nibabel places it\n      ours\n{np.round(ours, 3)}\n      nibabel\n{np.round(expected, 3)}")
    return fields, values, spatial


def check_written_back(apps, nrrd, nifti, expected, what):
    """The NRRD written as NIfTI again carries the affine in sform and qform, as nibabel reads them."""
    if not apps.run("VornFormatConverter", "-i", nrrd, "-o", nifti):
        return
    header = nib.load(nifti).header
    sform, scode = header.get_sform(coded=True)
    qform, qcode = header.get_qform(coded=True)
    check(scode > 0 and qcode > 0 and same_affine(sform, expected) and same_affine(qform, expected),
          f"{what}: written as NIfTI, sform (code {scode}) and qform (code {qcode}) both hold the affine")


def main(argv):
    if len(argv) < 1:
        print(__doc__)
        return 2
    apps = Apps(argv[0])
    work = argv[1] if len(argv) > 1 else tempfile.mkdtemp(prefix="vorn_sform_")
    os.makedirs(work, exist_ok=True)
    rng = np.random.default_rng(7)

    for name, (sform, qform) in LAYOUTS.items():
        root = os.path.join(work, name.replace(" ", "_"))
        check(not same_affine(sform, qform), f"{name}: the test file's two forms differ")

        # A mask: the reference image of the apps, the masks of fits and tracking.
        mask = (rng.random(SHAPE) > 0.5).astype(np.uint8)
        expected = write_nifti(mask, sform, qform, root + "_mask.nii.gz")
        check(same_affine(expected, sform), f"{name}: nibabel places the file by its sform")
        placed = check_placed(apps, root + "_mask.nii.gz", root + "_mask.nrrd", expected, f"{name}: mask")
        if placed:
            check(np.array_equal(placed[1], mask), f"{name}: mask voxels kept")
            check_written_back(apps, root + "_mask.nrrd", root + "_mask_again.nii.gz", expected, f"{name}: mask")
        if apps.run("VornImageResampler", "-i", root + "_mask.nii.gz", "-r", root + "_mask.nii.gz",
                    "-o", root + "_resampled.nrrd", "-n"):
            values, fields = read_nrrd(root + "_resampled.nrrd")
            ours, _ = nrrd_affine(fields)
            check(same_affine(ours, expected), f"{name}: resampled onto the reference's sform grid")
            check(np.array_equal(values.astype(np.uint8), mask), f"{name}: resampled onto itself, every voxel kept")

        # A 4-D scalar image (FA-like maps over time, the generic reader's 4-D path).
        series = rng.random(SHAPE + (4,)).astype(np.float32)  # 4 volumes: no peak image
        expected = write_nifti(series, sform, qform, root + "_series.nii.gz")
        placed = check_placed(apps, root + "_series.nii.gz", root + "_series.nrrd", expected, f"{name}: 4-D image")
        if placed:
            check(placed[1].shape == series.shape and np.allclose(placed[1], series),
                  f"{name}: 4-D image values kept")

        # An SH image (order 6, 28 coefficients) and a peak image (3 peaks).
        sh = rng.normal(size=SHAPE + (28,)).astype(np.float32)
        sh[..., 0] = 1.0 + np.abs(sh[..., 0])
        expected = write_nifti(sh, sform, qform, root + "_sh.nii.gz")
        placed = check_placed(apps, root + "_sh.nii.gz", root + "_sh.shi", expected, f"{name}: SH image")
        if placed:
            check_written_back(apps, root + "_sh.shi", root + "_sh_again.nii.gz", expected, f"{name}: SH image")
        peaks = np.zeros(SHAPE + (9,), np.float32)
        peaks[..., 0:3] = [0.8, 0.5, 0.33]
        peaks[..., 3:6] = [-0.2, 0.9, 0.1]
        expected = write_nifti(peaks, sform, qform, root + "_peaks.nii.gz")
        placed = check_placed(apps, root + "_peaks.nii.gz", root + "_peaks.peak", expected, f"{name}: peak image")
        if placed:
            check_written_back(apps, root + "_peaks.peak", root + "_peaks_again.nii.gz", expected,
                               f"{name}: peak image")

    # NIfTI-2 DWIs (with FSL files), which ITK's NIfTI IO does not read: the
    # DWI reader's VTK route; int16 plain, and float32 compressed (whole
    # numbers below 32767: kept as they are).
    sform, qform = LAYOUTS["oblique"]
    for name, dtype, suffix in (("nifti2", np.int16, ".nii"), ("nifti2_float", np.float32, ".nii.gz")):
        root = os.path.join(work, name)
        voxels = np.round(rng.random(SHAPE + (4,)) * 1000).astype(dtype)
        image = nib.Nifti2Image(voxels, sform)
        image.header.set_qform(qform, code=1)
        image.header.set_sform(sform, code=2)
        nib.save(image, root + "_dwi" + suffix)
        np.savetxt(root + "_dwi.bval", [[0, 1000, 1000, 1000]], fmt="%d")
        np.savetxt(root + "_dwi.bvec", np.eye(4, 3, -1).T, fmt="%.6f")
        placed = check_placed(apps, root + "_dwi" + suffix, root + "_dwi.nrrd",
                              nib.load(root + "_dwi" + suffix).affine, f"NIfTI-2 DWI ({np.dtype(dtype).name})")
        if placed:
            # The NRRD's volumes axis comes first, the spatial axes after it.
            values = np.moveaxis(placed[1], 0, -1)
            check(values.shape == voxels.shape and np.array_equal(values, voxels),
                  f"NIfTI-2 DWI ({np.dtype(dtype).name}): every voxel as nibabel reads it")

    # A sheared sform cannot be an image direction: the qform places the image.
    root = os.path.join(work, "sheared")
    qform = affine(np.diag([2.0, 2.0, 2.0]), (1.0, 2.0, 3.0))
    write_nifti(np.ones(SHAPE, np.uint8), SHEARED, qform, root + "_mask.nii.gz")
    check_placed(apps, root + "_mask.nii.gz", root + "_mask.nrrd", qform, "sheared sform: mask by its qform")

    sheared_without_qform_checks(apps, work, rng)

    print(f"{len(failures)} failed" if failures else "all checks hold")
    return 1 if failures else 0


DIPY_DATA = "/usr/lib/python3/dist-packages/dipy/data/files"


def nearest_rotation(sform, shape):
    """The grid the toolkit gives a sheared sform without qform: the nearest
    rotation of the unit columns (polar decomposition), the column lengths as
    spacing, the sform's offset; and the largest displacement of the corners
    against the sform, in mm."""
    linear = sform[:3, :3]
    spacing = np.linalg.norm(linear, axis=0)
    u, _, vt = np.linalg.svd(linear / spacing)
    placed = sform.copy()
    placed[:3, :3] = (u @ vt) * spacing
    corners = np.array([[i, j, k, 1.0] for i in (0, shape[0] - 1) for j in (0, shape[1] - 1)
                        for k in (0, shape[2] - 1)])
    moved = np.max(np.linalg.norm((corners @ (sform - placed).T)[:, :3], axis=1))
    return placed, moved, spacing


def run_output(apps, *args):
    result = subprocess.run([os.path.join(apps.folder, args[0])] + [str(a) for a in args[1:]],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace",
                            timeout=600)
    return result.returncode, result.stdout


def stated_mm(text):
    """The displacement the message states: the number before " mm" after "by up to"."""
    match = re.search(r"by up to ([0-9.e+-]+) mm", text)
    return float(match.group(1)) if match else None


def sheared_without_qform_checks(apps, work, rng):
    """A sheared sform and no qform (ITK's NIfTI IO refuses such a file): the
    nearest rotation places it when no corner moves by more than half the
    smallest voxel spacing, with a warning naming the file and the figure;
    beyond that it is refused with the figure. nibabel's affine (the sform) is
    the control; MRtrix3 keeps the shear, as nibabel does."""
    # A slight shear: x leans by 0.2 % of y; 20 x 30 x 6 voxels of 2 mm.
    shape = (20, 30, 6)
    slight = affine(rotation(2, 20) @ np.array([[2.0, 0.004, 0.0], [0.0, 2.0, 0.0], [0.0, 0.0, 2.0]]),
                    (-20.0, 15.0, 7.0))
    placed, moved, spacing = nearest_rotation(slight, shape)
    check(0.01 < moved <= 0.5 * spacing.min(), f"slight shear: the corners move by {moved:.3f} mm, within half a voxel")
    root = os.path.join(work, "slight_shear")
    mask = (rng.random(shape) > 0.5).astype(np.uint8)
    dwi = (rng.random(shape + (4,)) * 1000).astype(np.int16)
    files = [(nib.Nifti1Image(mask, slight), root + "_mask.nii.gz", root + "_mask.nrrd", "mask"),
             (nib.Nifti1Image(dwi, slight), root + "_dwi.nii.gz", root + "_dwi.nrrd", "DWI"),
             (nib.Nifti1Image(dwi.astype(np.float32) + 0.25, slight), root + "_fdwi.nii.gz", root + "_fdwi.nrrd",
              "float DWI"),
             (nib.Nifti2Image(dwi, slight), root + "_dwi2.nii", root + "_dwi2.nrrd", "NIfTI-2 DWI (VTK route)")]
    for image, nifti, nrrd, what in files:
        image.header.set_sform(slight, code=2)
        image.header.set_qform(None, code=0)
        nib.save(image, nifti)
        check(np.allclose(nib.load(nifti).affine, slight, atol=1e-4) and nib.load(nifti).header["qform_code"] == 0,
              f"slight shear, {what}: nibabel places the file by its sheared sform")
        if image.ndim == 4:
            stem = nifti[:nifti.index(".nii")]
            np.savetxt(stem + ".bval", [[0, 1000, 1000, 1000]], fmt="%d")
            np.savetxt(stem + ".bvec", np.eye(4, 3, -1).T, fmt="%.6f")
        code, output = run_output(apps, "VornFormatConverter", "-i", nifti, "-o", nrrd)
        if not check(code == 0, f"slight shear, {what}: VornFormatConverter exits with 0"):
            print(output[-2000:])
            continue
        warnings_named = [line for line in output.splitlines() if nifti in line and "nearest rotation" in line]
        check(len(warnings_named) == 1 and abs((stated_mm(warnings_named[0]) or -1) - moved) < 1e-3,
              f"slight shear, {what}: one warning naming the file and the displacement {moved:.4f} mm "
              f"({warnings_named})")
        ours, _ = nrrd_affine(read_nrrd(nrrd)[1])
        corners = np.array([[i, j, k, 1.0] for i in (0, shape[0] - 1) for j in (0, shape[1] - 1)
                            for k in (0, shape[2] - 1)])
        apart = np.max(np.linalg.norm((corners @ (ours - slight).T)[:, :3], axis=1))
        check(np.allclose(ours, placed, atol=1e-3) and apart <= moved + 1e-3,
              f"slight shear, {what}: placed by the nearest rotation, corners {apart:.4f} mm from nibabel's "
              f"(stated: {moved:.4f} mm)")

    # DIPY's S0_10slices: its third axis (53 mm voxels) leans by 53 degrees; the
    # nearest rotation would move its corners by about 219 mm: refused, naming
    # the figure. nibabel and MRtrix3 keep the shear.
    s0 = os.path.join(DIPY_DATA, "S0_10slices.nii.gz")
    reference = nib.load(s0)
    _, moved, _ = nearest_rotation(reference.affine, reference.shape)
    code, output = run_output(apps, "VornFormatConverter", "-i", s0, "-o", os.path.join(work, "s0.nrrd"))
    figure = stated_mm(output)
    check(code != 0 and figure is not None and abs(figure - moved) < 0.01 and s0 in output
          and not os.path.exists(os.path.join(work, "s0.nrrd")),
          f"S0_10slices: refused naming the file and the displacement {moved:.3f} mm (stated: {figure})")
    mrtrix = subprocess.run(["mrinfo", "-transform", s0], stdout=subprocess.PIPE, text=True).stdout.split()
    if len(mrtrix) >= 12:
        transform = np.array([float(v) for v in mrtrix[:12]]).reshape(3, 4)
        unit = reference.affine[:3, :3] / np.linalg.norm(reference.affine[:3, :3], axis=0)
        check(np.allclose(transform[:, :3], unit, atol=1e-4),
              "S0_10slices: MRtrix3 keeps the shear (its transform is nibabel's, columns normalised)")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
