#!/usr/bin/python3
"""SH and peak files against MRtrix3, for one straight fibre in many layouts.

Every voxel holds one fibre along the world direction FIBRE (RAS); the same
physical object is stored in voxel layouts of either handedness, permuted,
oblique and with unequal voxels. The toolkit's world is LPS inside; its SH and
peak NIfTI files follow MRtrix3 (world RAS), its NRRD peak files hold LPS.

  files   MRtrix3's amp2sh writes the SH image (sh2peaks confirms the fibre):
          VornOdfPeakExtraction on it must find the fibre, in its NRRD peak
          file (read here) and in that file converted to NIfTI (read by
          nibabel); the SH file read by the toolkit and written again as NIfTI
          must still give the fibre to sh2peaks; sh2peaks' peak file read by
          the toolkit must hold the fibre and nothing else.
  dwi     the single-fibre DWI of make_fibre_layouts.py (its nine layouts,
          NIfTI + FSL and NRRD): VornQballReconstruction's SH file must give
          the fibre to sh2peaks, and VornOdfPeakExtraction on that file must
          find it.

Usage: vorn_crosstool_model_files.py <folder of the built apps> files|dwi [<work folder>]
Exit code 0 when every check holds; each failed check is printed.
"""

import json
import os
import subprocess
import sys
import tempfile
import warnings

import nibabel as nib
import numpy as np

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crosstool_checks import Apps, angle_deg, check, read_nrrd_image, rotation, summary  # noqa: E402

warnings.simplefilter("ignore")  # nibabel's header notes are expected here

FIBRE = np.array([0.80, 0.50, 0.33]) / np.linalg.norm([0.80, 0.50, 0.33])
SHAPE = (3, 3, 2)
TOLERANCE_DEG = 1.0


def affine(linear, offset=(3.0, -7.0, 11.0)):
    """A NIfTI affine, voxel index to RAS mm."""
    a = np.eye(4)
    a[:3, :3] = linear
    a[:3, 3] = offset
    return a


# Voxel index to RAS mm.
LAYOUTS = {
    "RAS": affine(np.diag([2.0, 2.0, 2.0])),
    "LAS": affine(np.diag([-2.0, 2.0, 2.0])),
    "LPS anisotropic": affine(np.diag([-1.5, -2.0, 3.0])),
    "permuted": affine(np.array([[0.0, 0.0, 2.0], [2.0, 0.0, 0.0], [0.0, -2.5, 0.0]])),
    "oblique": affine(rotation(2, 25) @ rotation(0, 15) @ np.diag([2.0, 2.2, 2.5])),
    "oblique left-handed": affine(rotation(1, 20) @ rotation(0, -30) @ np.diag([-2.0, 2.0, 2.0])),
}


def save_nifti(data, aff, path):
    image = nib.Nifti1Image(data, aff)
    image.header.set_qform(aff, 1)
    image.header.set_sform(aff, 1)
    nib.save(image, path)


def sphere(n):
    """n near-uniform unit directions (a spiral)."""
    k = np.arange(n) + 0.5
    polar = np.arccos(1 - 2 * k / n)
    azimuth = np.pi * (1 + 5 ** 0.5) * k
    return np.stack([np.sin(polar) * np.cos(azimuth), np.sin(polar) * np.sin(azimuth), np.cos(polar)], 1)


MRTRIX = ("amp2sh", "sh2peaks")  # found on the PATH


def first_peak_ras_of_nifti(path):
    """The first peak of the middle voxel of a NIfTI peak image (RAS)."""
    return np.asarray(nib.load(path).dataobj)[1, 1, 1, :3]


def check_our_peaks(apps, sh, order, root, what):
    """VornOdfPeakExtraction on an SH file: its NRRD peak file (LPS) and that
    file as NIfTI (RAS, read by nibabel) hold the fibre."""
    if not apps.run("VornOdfPeakExtraction", "-i", sh, "-o", root, "--shOrder", order, "--numpeaks", 1):
        return
    peaks, grid, fields = read_nrrd_image(root + "_PEAKS.nrrd")
    lps = peaks[1, 1, 1, :3]
    ras = lps * [-1, -1, 1]
    check(angle_deg(ras, FIBRE) < TOLERANCE_DEG,
          f"{what}: peak of the NRRD peak file {np.round(ras, 3)} (RAS) along the fibre ({angle_deg(ras, FIBRE):.2f} deg)")
    # Placed by its "space" fields, the NRRD grid is the SH file's.
    sh_lps = np.diag([-1.0, -1.0, 1.0, 1.0]) @ nib.load(sh).affine
    check(np.allclose(grid, sh_lps, atol=1e-3),
          f"{what}: the NRRD peak file ({fields['space']}) lies on the SH file's grid")
    if apps.run("VornFormatConverter", "-i", root + "_PEAKS.nrrd", "-o", root + "_peaks.nii.gz"):
        p = first_peak_ras_of_nifti(root + "_peaks.nii.gz")
        check(angle_deg(p, FIBRE) < TOLERANCE_DEG,
              f"{what}: peak of the NIfTI peak file read by nibabel {np.round(p, 3)} along the fibre "
              f"({angle_deg(p, FIBRE):.2f} deg)")
    return peaks, grid


def check_sh2peaks(apps, sh, root, what):
    if apps.run("sh2peaks", "-force", "-quiet", "-num", 1, sh, root + "_mrtrix_peaks.nii"):
        p = first_peak_ras_of_nifti(root + "_mrtrix_peaks.nii")
        check(angle_deg(p, FIBRE) < TOLERANCE_DEG,
              f"{what}: sh2peaks finds {np.round(p, 3)} along the fibre ({angle_deg(p, FIBRE):.2f} deg)")


def check_files(apps, work):
    """SH files written by MRtrix3's amp2sh, read by the toolkit."""
    directions = sphere(300)  # RAS
    amplitudes = np.exp(-5 * (1 - (directions @ FIBRE) ** 2))
    np.savetxt(os.path.join(work, "directions.txt"),
               np.c_[np.arctan2(directions[:, 1], directions[:, 0]), np.arccos(directions[:, 2])])
    # Order 6 in every layout; orders 4 and 8 (15 and 45 coefficients, counts a
    # peak file could have too) in two of them.
    runs = [(name, aff, 6) for name, aff in LAYOUTS.items()] + \
           [(name, LAYOUTS[name], order) for order in (4, 8) for name in ("LAS", "oblique left-handed")]
    for layout_name, aff, order in runs:
        name = layout_name if order == 6 else f"{layout_name} order {order}"
        folder = os.path.join(work, "files", name.replace(" ", "_"))
        os.makedirs(folder, exist_ok=True)
        f = lambda file: os.path.join(folder, file)
        save_nifti(np.broadcast_to(amplitudes.astype(np.float32), SHAPE + (len(amplitudes),)).copy(), aff,
                   f("amplitudes.nii"))
        if not apps.run("amp2sh", "-force", "-quiet", "-lmax", order, "-directions",
                        os.path.join(work, "directions.txt"), f("amplitudes.nii"), f("mrtrix_sh.nii.gz")):
            continue
        check_sh2peaks(apps, f("mrtrix_sh.nii.gz"), f("control"), f"{name}: amp2sh's SH file (control)")
        ours = check_our_peaks(apps, f("mrtrix_sh.nii.gz"), order, f("ours"), f"{name}: amp2sh's SH file")
        # sh2peaks' own peak file (NaN for the peaks a voxel lacks) read by the toolkit.
        if apps.run("sh2peaks", "-force", "-quiet", "-num", 3, f("mrtrix_sh.nii.gz"), f("mrtrix_peaks.nii")) and \
                apps.run("VornFormatConverter", "-i", f("mrtrix_peaks.nii"), "-o", f("mrtrix_peaks.peak")):
            peaks, grid, _ = read_nrrd_image(f("mrtrix_peaks.peak"))
            ras = peaks[1, 1, 1, :3] * [-1, -1, 1]
            # Every value as nibabel reads it, in LPS, its NaN (absent peaks) as zero.
            nib_lps = np.nan_to_num(np.asarray(nib.load(f("mrtrix_peaks.nii")).dataobj, float)) * \
                np.tile([-1.0, -1.0, 1.0], 3)
            check(angle_deg(ras, FIBRE) < TOLERANCE_DEG and np.abs(peaks - nib_lps).max() < 1e-5,
                  f"{name}: sh2peaks' peak file read by the toolkit: the fibre {np.round(ras, 3)} "
                  f"({angle_deg(ras, FIBRE):.2f} deg), every other value as nibabel reads it, absent peaks zero")
            # sh2peaks' file read as a peak image and our own peak file, both
            # placed by their headers, hold the same world vectors voxel by voxel.
            if ours is not None:
                mrtrix = np.asarray(nib.load(f("mrtrix_peaks.nii")).dataobj)[..., :3] * [-1, -1, 1]
                worst = max(angle_deg(a, b) for a, b in zip(mrtrix.reshape(-1, 3), ours[0][..., :3].reshape(-1, 3)))
                mrtrix_grid = np.diag([-1.0, -1.0, 1.0, 1.0]) @ nib.load(f("mrtrix_peaks.nii")).affine
                check(worst < TOLERANCE_DEG and np.allclose(ours[1], mrtrix_grid, atol=1e-3) and
                      np.allclose(grid, mrtrix_grid, atol=1e-3),
                      f"{name}: sh2peaks' peaks and our _PEAKS.nrrd give the same world vectors on one grid "
                      f"(worst {worst:.2f} deg)")
        # Read by the toolkit into its own NRRD SH file, and that written as NIfTI again.
        if apps.run("VornFormatConverter", "-i", f("mrtrix_sh.nii.gz"), "-o", f("ours.shi")) and \
                apps.run("VornFormatConverter", "-i", f("ours.shi"), "-o", f("ours_sh.nii.gz")):
            check_sh2peaks(apps, f("ours_sh.nii.gz"), f("again"), f"{name}: amp2sh's SH file written again by us")


def check_dwi(apps, work):
    """The single-fibre DWI of make_fibre_layouts.py, as NIfTI + FSL and as
    NRRD, reconstructed by the toolkit."""
    folder = os.path.join(work, "dwi")
    generator = os.path.join(os.path.dirname(os.path.abspath(__file__)), "make_fibre_layouts.py")
    fibre = ",".join(str(c) for c in FIBRE)
    command = [sys.executable, generator, folder, "--fibre", fibre, "--directions", "90", "--shape", "3,3,2"]
    if not check(subprocess.run(command).returncode == 0, "make_fibre_layouts.py writes the layouts"):
        return
    with open(os.path.join(folder, "layouts.json")) as f:
        layouts = json.load(f)["layouts"]
    for name, layout in layouts.items():
        for kind in ("nifti", "nrrd"):
            root = os.path.join(folder, name, kind)
            what = f"{name} {kind}"
            if apps.run("VornQballReconstruction", "-i", layout[kind], "-o", root + "_qball.nii.gz", "--sh_order", 6):
                check_sh2peaks(apps, root + "_qball.nii.gz", root, f"{what}: the Q-ball SH file")
                check_our_peaks(apps, root + "_qball.nii.gz", 6, root, f"{what}: the Q-ball SH file")


def main():
    if len(sys.argv) < 3 or sys.argv[2] not in ("files", "dwi"):
        print(__doc__)
        return 2
    apps = Apps(sys.argv[1], on_path=MRTRIX)
    work = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="vorn-crosstool-models-")
    os.makedirs(work, exist_ok=True)
    (check_files if sys.argv[2] == "files" else check_dwi)(apps, work)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
