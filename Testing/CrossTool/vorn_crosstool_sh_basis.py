#!/usr/bin/python3
"""The toolkit's SH basis against DIPY's and MRtrix3's, orders 2 to 12.

Inside the toolkit directions are world LPS; DIPY and MRtrix3 work in world
RAS, the same physical direction with x and y negated (phi + pi), which
multiplies each basis function of order m by (-1)^m. So, for a direction d
in LPS and d' the same direction in RAS:

  basis   the FSL-style basis at d is DIPY's descoteaux07 at d'; the
          MRtrix-style basis at d is DIPY's tournier07 without sqrt(2)
          (legacy=True) at d'. Both forms the toolkit evaluates (the float
          basis matrices, the double series of the peak refinement and the
          simulation) are checked on 300 directions.
  sh2amp  SH files in MRtrix3's layout (world RAS, its orthonormal basis)
          with random coefficients, written by nibabel: the toolkit's series
          of the file (VornShBasisTable amplitudes, read as the apps read it)
          equals sh2amp's amplitudes, and so does sh2amp on the file the
          toolkit writes again (VornFormatConverter to .shi and back to
          NIfTI). DIPY's tournier07 of the file's coefficients is the control.

Usage: vorn_crosstool_sh_basis.py <folder of the built apps> <VornShBasisTable> [<work folder>]
Exit code 0 when every check holds; each failed check is printed.
"""

import os
import sys
import tempfile
import warnings

import nibabel as nib
import numpy as np

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crosstool_checks import Apps, check, summary  # noqa: E402

warnings.simplefilter("ignore")  # DIPY's notes on its legacy bases are expected here
from dipy.reconst.shm import real_sh_descoteaux, real_sh_tournier  # noqa: E402

ORDERS = (2, 4, 6, 8, 10, 12)
LPS_TO_RAS = np.diag([-1.0, -1.0, 1.0])


def random_directions(n, seed):
    d = np.random.default_rng(seed).normal(size=(n, 3))
    return d / np.linalg.norm(d, axis=1, keepdims=True)


def angles(d):
    """theta (polar), phi (azimuth) of unit directions d (n x 3)."""
    return np.arccos(np.clip(d[:, 2], -1, 1)), np.arctan2(d[:, 1], d[:, 0])


def save_directions(d, path):
    np.savetxt(path, d, fmt="%.17g")


def dipy_basis(order, d_ras, mrtrix_style):
    theta, phi = angles(d_ras)
    if mrtrix_style:
        b, m, _ = real_sh_tournier(order, theta, phi, full_basis=False, legacy=True)
    else:
        b, m, _ = real_sh_descoteaux(order, theta, phi, full_basis=False, legacy=False)
    return b, m


def check_basis(apps, work):
    d = random_directions(300, 5)
    save_directions(d, os.path.join(work, "directions_lps.txt"))
    d_ras = d @ LPS_TO_RAS.T
    for order in ORDERS:
        for style in ("mrtrix", "fsl"):
            expected, m = dipy_basis(order, d_ras, style == "mrtrix")
            # The float form takes the angles as float first (about 1e-7 rad, times a
            # derivative of up to about 20 at order 12).
            for form, tolerance in (("float", 5e-6), ("double", 1e-11)):
                out = os.path.join(work, f"basis_{order}_{style}_{form}.txt")
                if not apps.run(TABLE, "basis", order, style, form,
                                os.path.join(work, "directions_lps.txt"), out):
                    continue
                ours = np.loadtxt(out, ndmin=2)
                if not check(ours.shape == expected.shape, f"order {order} {style} {form}: "
                             f"{expected.shape[1]} functions on {expected.shape[0]} directions"):
                    continue
                worst = float(np.max(np.abs(ours - expected)))
                check(worst <= tolerance, f"order {order} {style}-style basis ({form}) equals DIPY's "
                      f"{'tournier07 (legacy)' if style == 'mrtrix' else 'descoteaux07'} at the RAS "
                      f"direction: worst {worst:.1e} (limit {tolerance:.0e})")


def check_sh2amp(apps, work):
    d = random_directions(200, 9)
    d_ras = d @ LPS_TO_RAS.T
    save_directions(d, os.path.join(work, "amp_lps.txt"))
    save_directions(d_ras, os.path.join(work, "amp_ras.txt"))
    rng = np.random.default_rng(12)
    affine = np.diag([2.0, 2.0, 2.0, 1.0])
    for order in ORDERS:
        k = (order + 1) * (order + 2) // 2
        f = lambda name: os.path.join(work, f"o{order}_{name}")  # noqa: E731
        # Two voxels: a lobe-like series and plain random coefficients.
        c = rng.normal(0, 0.2, size=(2, 1, 1, k)).astype(np.float32)
        c[0, 0, 0, 0] = 1.0
        image = nib.Nifti1Image(c, affine)
        image.header.set_qform(affine, 1)
        image.header.set_sform(affine, 1)
        nib.save(image, f("sh.nii.gz"))

        if not apps.run("sh2amp", "-quiet", "-force", f("sh.nii.gz"), os.path.join(work, "amp_ras.txt"),
                        f("mrtrix_amp.nii")):
            continue
        mrtrix = np.asarray(nib.load(f("mrtrix_amp.nii")).dataobj, dtype=np.float64).reshape(2, -1)
        scale = float(np.max(np.abs(mrtrix)))

        theta, phi = angles(d_ras)
        dipy3, _, _ = real_sh_tournier(order, theta, phi, full_basis=False, legacy=False)
        control = c.reshape(2, k).astype(np.float64) @ dipy3.T
        worst = float(np.max(np.abs(control - mrtrix))) / scale
        check(worst <= 1e-5, f"order {order}: DIPY's tournier07 of the file equals sh2amp "
              f"(control): worst {worst:.1e} of the largest amplitude")

        if apps.run(TABLE, "amplitudes", f("sh.nii.gz"), os.path.join(work, "amp_lps.txt"),
                    f("ours.txt")):
            ours = np.loadtxt(f("ours.txt"), ndmin=2)
            worst = float(np.max(np.abs(ours - mrtrix))) / scale if ours.shape == mrtrix.shape else np.inf
            check(worst <= 2e-5, f"order {order}: the toolkit's series of the file equals sh2amp's amplitudes: "
                  f"worst {worst:.1e} of the largest amplitude")

        if apps.run("VornFormatConverter", "-i", f("sh.nii.gz"), "-o", f("ours.shi")) and \
                apps.run("VornFormatConverter", "-i", f("ours.shi"), "-o", f("written.nii.gz")) and \
                apps.run("sh2amp", "-quiet", "-force", f("written.nii.gz"), os.path.join(work, "amp_ras.txt"),
                         f("written_amp.nii")):
            again = np.asarray(nib.load(f("written_amp.nii")).dataobj, dtype=np.float64).reshape(2, -1)
            worst = float(np.max(np.abs(again - mrtrix))) / scale
            check(worst <= 2e-5, f"order {order}: sh2amp on the SH file the toolkit writes gives the same "
                  f"amplitudes: worst {worst:.1e} of the largest amplitude")


def main():
    global TABLE
    apps = Apps(sys.argv[1], on_path=("sh2amp",))
    TABLE = sys.argv[2]  # the test-only program that prints the toolkit's numbers
    work = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="vorn-sh-basis-")
    os.makedirs(work, exist_ok=True)
    print(f"work folder: {work}")
    check_basis(apps, work)
    check_sh2amp(apps, work)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
