#!/usr/bin/python3
"""Every volume at its own b-value, baselines stored at a small b-value and
jittered shells, checked against MRtrix3 on a phantom with a known answer and
on DIPY's real scans.

- A single-tensor phantom (eigenvalues 1.5e-3, 0.4e-3, 0.3e-3 mm²/s; b = 1000
  and 3000; an oblique grid whose principal directions turn from voxel to
  voxel): FA and MD of VornTensorReconstruction + VornDiffusionIndices equal
  the truth and dwi2tensor + tensor2metric's within 1 % (median over the
  phantom), with baselines stored at b = 0 and at b = 5 and 15.
- The tensor, Q-ball, kurtosis and IVIM apps accept baselines stored at b = 5
  (zero vector) and b = 15 (unit vector).
- The same phantom stored as voxels that do not fit 16 bits as they stand
  (normalised to S0 = 1 as float and as int16 with a scl_slope; intensities
  up to 60000 as uint16 and float): FA and MD as above; normalised to S0 = 1
  as float, and as float below 3000 with one voxel at 40000 (b = 1000, and
  1000 with 3000): FA and MD equal dwi2tensor's voxel by voxel (MD relative
  to its median): within 1e-4 for S0 = 1; beside the bright voxel, where the
  16 bits' rounding is coarser, the median within 2.5e-4, the largest 4e-4.
- DIPY's small_101D (b = 15 ... 4065): FA and MD within 1 % of MRtrix3's
  (median over a mask of the brain voxels).
- DIPY's small_64D as shipped (b = 987 ... 1003 on one shell) through the Q-ball,
  GFA and peak steps without options: the same GFA as with --round_bvalues 100.

Usage: vorn_crosstool_bvalues.py <folder of the built apps> [<work folder>]
Exit code 0 when every check holds; each failed check is printed.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import warnings

import nibabel as nib
import numpy as np

# The check log, its failure list and the grid helpers of the orientation test.
from vorn_crosstool_orientation import affine, check, failures, rotation

warnings.simplefilter("ignore")  # nibabel's header notes are expected here

DIPY_DATA = "/usr/lib/python3/dist-packages/dipy/data/files"
EIGENVALUES = (1.5e-3, 0.4e-3, 0.3e-3)
TRUE_FA = np.sqrt(0.5) * np.sqrt(
    (EIGENVALUES[0] - EIGENVALUES[1]) ** 2 + (EIGENVALUES[1] - EIGENVALUES[2]) ** 2
    + (EIGENVALUES[2] - EIGENVALUES[0]) ** 2) / np.sqrt(sum(e * e for e in EIGENVALUES))
TRUE_MD = sum(EIGENVALUES) / 3

def run(command, what=None, cwd=None):
    result = subprocess.run([str(c) for c in command], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            errors="replace", timeout=600, cwd=cwd)
    label = what or " ".join(os.path.basename(str(c)) for c in command[:3])
    if not check(result.returncode == 0, f"{label} exits with 0"):
        print(result.stdout[-3000:])
    return result.returncode == 0


def within(value, reference, tolerance, what):
    relative = abs(value - reference) / abs(reference)
    return check(relative <= tolerance, f"{what}: {value:.6g} against {reference:.6g} ({100 * relative:.2f} %)")


def sphere(count, seed):
    """Unit vectors spread over the sphere (a Fibonacci spiral, turned)."""
    k = np.arange(count) + 0.5
    z = 1 - 2 * k / count
    phi = np.pi * (1 + 5 ** 0.5) * k + seed
    r = np.sqrt(1 - z * z)
    return np.stack([r * np.cos(phi), r * np.sin(phi), z], 1)


def write_dwi(folder, name, bvals, bvecs, signal_of, factor=1.0, dtype=np.int16):
    """A phantom DWI as NIfTI on an oblique grid with FSL .bval/.bvec beside it;
    signal_of(b, g, voxel) gives the signal, stored times factor as dtype
    (rounded for integer types; a float dtype given as ("int16", "scaled") is
    stored as int16 with the scl_slope nibabel picks)."""
    shape = (7, 6, 5)
    grid = affine(rotation(2, 20) @ rotation(0, 12) @ np.diag([2.0, 2.2, 2.5]), [-6, 9, -14])
    data = np.zeros(shape + (len(bvals),), float)
    for voxel in np.ndindex(shape):
        for v, (b, g) in enumerate(zip(bvals, bvecs)):
            data[voxel + (v,)] = signal_of(b, g, voxel) * factor
    if isinstance(dtype, tuple):
        image = nib.Nifti1Image(data.astype(np.float32), grid)
        image.set_data_dtype(np.dtype(dtype[0]))
    elif np.issubdtype(np.dtype(dtype), np.integer):
        image = nib.Nifti1Image(np.round(data).astype(dtype), grid)
    else:
        image = nib.Nifti1Image(data.astype(dtype), grid)
    path = os.path.join(folder, name + ".nii.gz")
    nib.save(image, path)
    np.savetxt(os.path.join(folder, name + ".bval"), np.asarray(bvals)[None, :], fmt="%g")
    np.savetxt(os.path.join(folder, name + ".bvec"), np.asarray(bvecs).T, fmt="%.8f")
    return path


def tensor_at(voxel):
    """The phantom's tensor: its principal direction turns with the voxel."""
    axes = rotation(2, 25 * voxel[0] + 10 * voxel[2]) @ rotation(1, 15 * voxel[1])
    return axes @ np.diag(EIGENVALUES) @ axes.T


def tensor_signal(b, g, voxel):
    g = np.asarray(g, float)
    if b <= 20 and not np.any(g):
        return 20000.0 * np.exp(-b * TRUE_MD)
    g = g / np.linalg.norm(g)
    return 20000.0 * np.exp(-b * g @ tensor_at(voxel) @ g)


def scheme(shells, baselines):
    """(b-values, vectors): the baselines (b, vector) first, then 30 directions per shell."""
    bvals = [b for b, _ in baselines]
    bvecs = [v for _, v in baselines]
    for k, b in enumerate(shells):
        for g in sphere(30, seed=0.7 * k):
            bvals.append(b)
            bvecs.append(tuple(g))
    return bvals, bvecs


def median_over(path, mask):
    return float(np.median(np.asarray(nib.load(path).dataobj, float).squeeze()[mask]))


def our_fa_md(apps, folder, dwi, stem):
    ok = run([apps("VornTensorReconstruction"), "-i", dwi, "-o", os.path.join(folder, stem + ".dti")])
    for index in ("fa", "md"):
        ok = run([apps("VornDiffusionIndices"), "-i", os.path.join(folder, stem + ".dti"), "-o",
                  os.path.join(folder, f"{stem}_{index}.nii.gz"), "--index", index]) and ok
    return ok


def peer_fa_md(folder, dwi, bval, bvec, stem):
    ok = run(["dwi2tensor", "-fslgrad", bvec, bval, dwi, os.path.join(folder, stem + "_dt.nii.gz"), "-force",
              "-quiet", "-nthreads", "2"])
    return run(["tensor2metric", os.path.join(folder, stem + "_dt.nii.gz"), "-fa",
                os.path.join(folder, stem + "_fa.nii.gz"), "-adc", os.path.join(folder, stem + "_md.nii.gz"),
                "-force", "-quiet"]) and ok


def compare(folder, ours, peer, mask, what, truth=None):
    for index in ("fa", "md"):
        mine = median_over(os.path.join(folder, f"{ours}_{index}.nii.gz"), mask)
        theirs = median_over(os.path.join(folder, f"{peer}_{index}.nii.gz"), mask)
        within(mine, theirs, 0.01, f"{what}: median {index.upper()} against dwi2tensor")
        if truth is not None:
            within(mine, truth[index], 0.01, f"{what}: median {index.upper()} against the truth")


def phantom_checks(apps, folder):
    shells = (1000, 3000)
    truth = {"fa": TRUE_FA, "md": TRUE_MD}
    layouts = {
        "b0": [(0, (0, 0, 0)), (0, (0, 0, 0))],
        # As scanners and converters write them: b = 5 with a zero vector, b = 15 with a unit one.
        "b5b15": [(5, (0, 0, 0)), (15, (0.6, 0.0, 0.8))],
    }
    mask = np.ones((7, 6, 5), bool)
    for name, baselines in layouts.items():
        bvals, bvecs = scheme(shells, baselines)
        dwi = write_dwi(folder, name, bvals, bvecs, tensor_signal)
        bval, bvec = dwi.replace(".nii.gz", ".bval"), dwi.replace(".nii.gz", ".bvec")
        if our_fa_md(apps, folder, dwi, "vorn_" + name) and peer_fa_md(folder, dwi, bval, bvec, "peer_" + name):
            compare(folder, "vorn_" + name, "peer_" + name, mask, f"phantom, baselines {name}", truth)

    # The other fits take the small-b baselines as baselines: they run and give maps.
    dwi = os.path.join(folder, "b5b15.nii.gz")
    if run([apps("VornDiffusionKurtosisFit"), "-i", dwi, "-o", os.path.join(folder, "dki"), "--output_type",
            "nii.gz"], "VornDiffusionKurtosisFit on b = 5/15 baselines"):
        adc = median_over(os.path.join(folder, "dki_ADC_map.nii.gz"), mask)
        check(0 < adc < 2 * TRUE_MD, f"kurtosis ADC median {adc:.4g} is a diffusivity")
    if run([apps("VornDiffusionIvimFit"), "-i", dwi, "-o", os.path.join(folder, "ivim"), "--output_type",
            "nii.gz"], "VornDiffusionIvimFit on b = 5/15 baselines"):
        d = median_over(os.path.join(folder, "ivim_D_map.nii.gz"), mask)
        check(0 < d < 2 * TRUE_MD, f"IVIM D median {d:.4g} is a diffusivity")

    # Q-ball takes one shell: b = 1000 beside the same baselines.
    bvals, bvecs = scheme((1000, 1000), layouts["b5b15"])
    single = write_dwi(folder, "single", bvals, bvecs, tensor_signal)
    run([apps("VornQballReconstruction"), "-i", single, "-o", os.path.join(folder, "single_sh.nii.gz"),
         "--sh_order", "4"], "VornQballReconstruction on b = 5/15 baselines")
    check(os.path.isfile(os.path.join(folder, "single_sh.nii.gz")), "the Q-ball app wrote its SH image")


def voxel_type_checks(apps, folder):
    """Voxels that do not fit 16 bits as they stand: a DWI normalised to S0 = 1
    (float, and int16 with a scl_slope), and intensities up to 60000 (uint16 and
    float). The toolkit scales them into its 16-bit DWI; the fits must not move."""
    truth = {"fa": TRUE_FA, "md": TRUE_MD}
    mask = np.ones((7, 6, 5), bool)
    bvals, bvecs = scheme((1000, 3000), [(0, (0, 0, 0)), (0, (0, 0, 0))])
    kinds = {
        "float_unit": (1 / 20000.0, np.float32),
        "int16_slope": (1 / 20000.0, ("int16", "scaled")),
        "uint16_high": (3.0, np.uint16),
        "float_high": (3.0, np.float32),
    }
    for name, (factor, dtype) in kinds.items():
        dwi = write_dwi(folder, name, bvals, bvecs, tensor_signal, factor, dtype)
        bval, bvec = dwi.replace(".nii.gz", ".bval"), dwi.replace(".nii.gz", ".bvec")
        if our_fa_md(apps, folder, dwi, "vorn_" + name) and peer_fa_md(folder, dwi, bval, bvec, "peer_" + name):
            compare(folder, "vorn_" + name, "peer_" + name, mask, f"voxels {name}", truth)
            if name == "float_unit":
                compare_voxels(folder, "vorn_" + name, "peer_" + name, mask, f"voxels {name}")

    # Float intensities below 3000 but one bright voxel at 40000: the 16-bit
    # DWI must keep the precision of the rest (one factor to the full range,
    # not a power of ten set by the bright voxel): the baselines keep about
    # 2300 steps of the 16 bits, the b = 3000 signals (1 % of the baseline)
    # about 25. On this noise-free phantom that rounding alone moves FA by
    # 3e-5 to 9e-5 in the median voxel and up to about 2e-4 in single voxels,
    # MD by 1e-4 to 2e-4 of itself (the baselines' rounding over b x MD);
    # a power of ten gave 3e-4 and 1.5e-3.
    def outlier_signal(b, g, voxel):
        return 40000.0 / 0.14 if voxel == (3, 2, 1) and b == 0 else tensor_signal(b, g, voxel)
    rest = mask.copy()
    rest[3, 2, 1] = False
    dti = scheme((1000, 1000), [(0, (0, 0, 0)), (0, (0, 0, 0))])
    for name, (shell_bvals, shell_bvecs) in (("outlier_dti", dti), ("outlier_two_shells", (bvals, bvecs))):
        dwi = write_dwi(folder, name, shell_bvals, shell_bvecs, outlier_signal, 0.14, np.float32)
        bval, bvec = dwi.replace(".nii.gz", ".bval"), dwi.replace(".nii.gz", ".bvec")
        if our_fa_md(apps, folder, dwi, "vorn_" + name) and peer_fa_md(folder, dwi, bval, bvec, "peer_" + name):
            compare_voxels(folder, "vorn_" + name, "peer_" + name, rest,
                           f"voxels float below 3000, one at 40000, {name}", largest=4e-4, typical=2.5e-4)


def compare_voxels(folder, ours, peer, mask, what, largest=1e-4, typical=1e-4):
    """FA and MD voxel by voxel against the peer's: the median difference
    within `typical`, the largest within `largest` (MD relative to the peer's
    median MD)."""
    for index in ("fa", "md"):
        mine = np.asarray(nib.load(os.path.join(folder, f"{ours}_{index}.nii.gz")).dataobj, float).squeeze()[mask]
        theirs = np.asarray(nib.load(os.path.join(folder, f"{peer}_{index}.nii.gz")).dataobj, float).squeeze()[mask]
        difference = np.abs(mine - theirs) / (np.median(theirs) if index == "md" else 1.0)
        unit = " of the median MD" if index == "md" else ""
        check(np.median(difference) <= typical and np.max(difference) <= largest,
              f"{what}: {index.upper()} voxel by voxel against dwi2tensor: median difference "
              f"{np.median(difference):.2e} (at most {typical:.1e}), largest {np.max(difference):.2e} "
              f"(at most {largest:.1e}){unit}")


def small_101d_checks(apps, folder):
    source = os.path.join(DIPY_DATA, "small_101D")
    for ext in (".nii.gz", ".bval", ".bvec"):
        shutil.copy(source + ext, os.path.join(folder, "small101" + ext))
    dwi = os.path.join(folder, "small101.nii.gz")
    data = np.asarray(nib.load(dwi).dataobj, float)
    # The brain: voxels whose baseline (b = 15) is bright.
    mask = data[..., 0] > 0.5 * np.percentile(data[..., 0], 95)
    print(f"small_101D: {int(mask.sum())} mask voxels", flush=True)
    if our_fa_md(apps, folder, dwi, "vorn_101") and peer_fa_md(
            folder, dwi, os.path.join(folder, "small101.bval"), os.path.join(folder, "small101.bvec"), "peer_101"):
        compare(folder, "vorn_101", "peer_101", mask, "small_101D")


def small_64d_checks(apps, folder):
    # As shipped: an uncompressed NIfTI with .bval and .bvec (a "nan" vector for b = 0).
    source = os.path.join(DIPY_DATA, "small_64D")
    for ext in (".nii", ".bval", ".bvec"):
        shutil.copy(source + ext, os.path.join(folder, "small64" + ext))
    dwi = os.path.join(folder, "small64.nii")
    steps = [
        [apps("VornQballReconstruction"), "-i", dwi, "-o", "sh.nii.gz", "--sh_order", "6"],
        [apps("VornDiffusionIndices"), "-i", "sh.nii.gz", "-o", "gfa.nii.gz", "--index", "gfa"],
        [apps("VornOdfPeakExtraction"), "-i", "sh.nii.gz", "-o", "peaks", "--shOrder", "6"],
        [apps("VornQballReconstruction"), "-i", dwi, "-o", "rounded_sh.nii.gz", "--sh_order", "6", "--round_bvalues",
         "100"],
        [apps("VornDiffusionIndices"), "-i", "rounded_sh.nii.gz", "-o", "rounded_gfa.nii.gz", "--index", "gfa"],
    ]
    ok = True
    for step in steps:
        ok = run(step, "small_64D: " + " ".join(os.path.basename(str(c)) for c in step[:1] + step[3:5]),
                 cwd=folder) and ok
    for name in ("sh.nii.gz", "gfa.nii.gz", "peaks_PEAKS.nrrd"):
        ok = check(os.path.isfile(os.path.join(folder, name)), f"small_64D: {name} written") and ok
    if ok:
        gfa = np.asarray(nib.load(os.path.join(folder, "gfa.nii.gz")).dataobj, float)
        rounded = np.asarray(nib.load(os.path.join(folder, "rounded_gfa.nii.gz")).dataobj, float)
        check(np.median(gfa) > 0.02, f"small_64D: median GFA {np.median(gfa):.4f} is not zero")
        check(np.max(np.abs(gfa - rounded)) < 1e-3,
              f"small_64D: GFA as one shell equals GFA after --round_bvalues 100 (largest difference "
              f"{np.max(np.abs(gfa - rounded)):.2e})")


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    bin_folder = os.path.abspath(sys.argv[1])

    def apps(name):
        return os.path.join(bin_folder, name)

    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="vorn-bvalues-")
    os.makedirs(work, exist_ok=True)
    try:
        for checks in (phantom_checks, voxel_type_checks, small_101d_checks, small_64d_checks):
            folder = os.path.join(work, checks.__name__)
            os.makedirs(folder, exist_ok=True)
            checks(apps, folder)
    finally:
        if len(sys.argv) <= 2:
            shutil.rmtree(work, ignore_errors=True)
    print(f"{len(failures)} failed" if failures else "all checks hold")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
