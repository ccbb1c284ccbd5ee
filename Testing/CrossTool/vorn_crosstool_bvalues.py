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
  (zero vector) and b = 15 (unit vector): the kurtosis fit (b = 1000, 2000,
  3000) and the IVIM fit (b = 50, 100, 1000, 3000) on phantoms of their own
  model give its known D, K and f, D within 1 % (D* within half the step of
  the fit's D* scan); the unregularised Q-ball ODF of the single-tensor
  phantom at b = 1000 peaks (MRtrix3's sh2peaks) where DIPY's CSA Q-ball of
  the same DWI does, within 1 degree in every voxel.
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
  GFA and peak steps without options: the same GFA as with --round_bvalues 100,
  and, unregularised, voxel by voxel DIPY's CSA Q-ball GFA (order 6) within
  DIPY's own spread between two of its spheres (median over the brain voxels).

A check whose input or output is missing fails.

Usage: vorn_crosstool_bvalues.py <folder of the built apps> [<work folder>]
Exit code 0 when every check holds; each failed check is printed.
"""

import os
import shutil
import sys
import warnings

sys.dont_write_bytecode = True  # nothing written into the source tree

import nibabel as nib
import numpy as np

# The check log, the shared runner and the grid helper of the orientation test.
from crosstool_checks import angle_deg, check, present, read_nrrd, rotation, run, script_main
from vorn_crosstool_orientation import affine

warnings.simplefilter("ignore")  # nibabel's header notes are expected here

DIPY_DATA = "/usr/lib/python3/dist-packages/dipy/data/files"
EIGENVALUES = (1.5e-3, 0.4e-3, 0.3e-3)
TRUE_FA = np.sqrt(0.5) * np.sqrt(
    (EIGENVALUES[0] - EIGENVALUES[1]) ** 2 + (EIGENVALUES[1] - EIGENVALUES[2]) ** 2
    + (EIGENVALUES[2] - EIGENVALUES[0]) ** 2) / np.sqrt(sum(e * e for e in EIGENVALUES))
TRUE_MD = sum(EIGENVALUES) / 3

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

    # The other fits take the small-b baselines as baselines, on phantoms of
    # their own model whose answer is known: noise-free, so the tolerances are
    # what the 16-bit storage and the fit's own convergence allow.
    kurtosis_checks(apps, folder, layouts["b5b15"], mask)
    ivim_checks(apps, folder, layouts["b5b15"], mask)
    qball_checks(apps, folder, layouts["b5b15"])


# Known answers of the model phantoms.
KURTOSIS_D, KURTOSIS_K = TRUE_MD, 1.0
# The IVIM app's model: S / S0 = (1 - f) exp(-b D) + f exp(-b (D + D*)).
IVIM_F, IVIM_D, IVIM_DSTAR = 0.1, TRUE_MD, 0.02
# Its default fit (type 2) takes D* from a scan in steps of 0.00149 mm²/s
# after fitting D and f: D* within half a step.
IVIM_DSTAR_TOLERANCE = 0.00149 / 2
# Noise-free phantoms stored as int16 at S0 = 20000: the rounding moves the
# weakest signal (about 1000) by 5e-4 of itself, which moves the fitted D and
# K by well below 1e-3 of themselves; 1 % leaves room for the fits' stopping
# rules and still fails a baseline read as a measurement (D or K off by more
# than 2 %) or a b-value taken from the wrong volume.
MODEL_TOLERANCE = 0.01
# Directions agree within 1 degree.
DIRECTION_TOLERANCE_DEG = 1.0


def isotropic(signal_of_b):
    """A phantom whose signal depends only on b; the baselines (b <= 20) hold S0."""
    def signal(b, g, voxel):
        return 20000.0 if b <= 20 else 20000.0 * signal_of_b(b)
    return signal


def map_median(path, mask, what):
    """The median of a map over the mask; None (a failed check) when the map is missing."""
    return median_over(path, mask) if present(path, what) else None


def maps_against_truth(prefix, what, truths, mask):
    """Each map prefix_<name>_map.nii.gz: there, and its median within MODEL_TOLERANCE of the truth."""
    for name, truth in truths:
        value = map_median(f"{prefix}_{name}_map.nii.gz", mask, f"{what} {name} map")
        if value is not None:
            within(value, truth, MODEL_TOLERANCE, f"{what} phantom: median {name} against the truth "
                                                  f"(at most {100 * MODEL_TOLERANCE:g} %)")


def kurtosis_checks(apps, folder, baselines, mask):
    bvals, bvecs = scheme((1000, 2000, 3000), baselines)
    dwi = write_dwi(folder, "kurtosis", bvals, bvecs, isotropic(
        lambda b: np.exp(-b * KURTOSIS_D + (b * KURTOSIS_D) ** 2 * KURTOSIS_K / 6)))
    run([apps("VornDiffusionKurtosisFit"), "-i", dwi, "-o", os.path.join(folder, "dki"), "--output_type", "nii.gz"],
        "VornDiffusionKurtosisFit on b = 5/15 baselines")
    maps_against_truth(os.path.join(folder, "dki"), "kurtosis", (("ADC", KURTOSIS_D), ("AKC", KURTOSIS_K)), mask)


def ivim_checks(apps, folder, baselines, mask):
    # Two low shells for D* (below the default --b_threshold 170), two high ones for D and f.
    bvals, bvecs = scheme((50, 100, 1000, 3000), baselines)
    dwi = write_dwi(folder, "ivim", bvals, bvecs, isotropic(
        lambda b: IVIM_F * np.exp(-b * (IVIM_D + IVIM_DSTAR)) + (1 - IVIM_F) * np.exp(-b * IVIM_D)))
    run([apps("VornDiffusionIvimFit"), "-i", dwi, "-o", os.path.join(folder, "ivim"), "--output_type", "nii.gz"],
        "VornDiffusionIvimFit on b = 5/15 baselines")
    maps_against_truth(os.path.join(folder, "ivim"), "IVIM", (("f", IVIM_F), ("D", IVIM_D)), mask)
    value = map_median(os.path.join(folder, "ivim_Dstar_map.nii.gz"), mask, "IVIM Dstar map")
    if value is not None:
        check(abs(value - IVIM_DSTAR) <= IVIM_DSTAR_TOLERANCE,
              f"IVIM phantom: median D* {value:.5g} against the truth {IVIM_DSTAR:g} (at most "
              f"{IVIM_DSTAR_TOLERANCE:g} off, half the fit's D* step)")


def fsl_axes(path):
    """The matrix that takes FSL's gradient vectors (along the voxel axes, x
    mirrored where the affine keeps handedness) to world RAS."""
    aff = nib.load(path).affine[:3, :3]
    axes = aff / np.linalg.norm(aff, axis=0)
    return axes @ np.diag([-1.0, 1.0, 1.0]) if np.linalg.det(aff) > 0 else axes


def dipy_csa(dwi, order, smooth):
    """DIPY's constant-solid-angle Q-ball fit of a DWI with FSL side files:
    its model (gradient table with b <= 20 as baselines) and its SH coefficients."""
    from dipy.core.gradients import gradient_table
    from dipy.reconst.shm import CsaOdfModel
    stem = dwi[:-len(".nii.gz")] if dwi.endswith(".nii.gz") else dwi[:-len(".nii")]
    bvals = np.loadtxt(stem + ".bval")
    bvecs = np.nan_to_num(np.loadtxt(stem + ".bvec"))
    table = gradient_table(bvals, bvecs.T, b0_threshold=20)
    data = np.asarray(nib.load(dwi).dataobj, float)
    return CsaOdfModel(table, order, smooth=smooth).fit(data).shm_coeff, data, bvals


def dipy_peak(coefficients, order):
    """The largest maximum of an ODF in DIPY's basis: the best of 724
    directions, refined on the sphere."""
    from dipy.core.geometry import sphere2cart
    from dipy.data import get_sphere
    from dipy.reconst.shm import real_sh_descoteaux
    from scipy.optimize import minimize
    sphere = get_sphere("repulsion724")
    start = np.argmax(real_sh_descoteaux(order, sphere.theta, sphere.phi)[0] @ coefficients)
    def minus(x):
        return -(real_sh_descoteaux(order, np.array([x[0]]), np.array([x[1]]))[0] @ coefficients)[0]
    best = minimize(minus, [sphere.theta[start], sphere.phi[start]], method="Nelder-Mead",
                    options={"xatol": 1e-8, "fatol": 1e-12}).x
    return np.array(sphere2cart(1.0, best[0], best[1]))


def qball_checks(apps, folder, baselines):
    """Q-ball takes one shell: b = 1000 beside the same baselines. Without
    regularisation (--lambda 0) its ODF's largest peak (found by MRtrix3's
    sh2peaks) lies on DIPY's (the same constant-solid-angle fit) in every voxel
    within 1 degree; the fibre itself, which MRtrix3's tensor confirms, is up to
    about 0.9 degrees from both, as an order-4 fit of these 120 directions
    allows."""
    bvals, bvecs = scheme((1000, 1000, 1000, 1000), baselines)
    single = write_dwi(folder, "single", bvals, bvecs, tensor_signal)
    sh = os.path.join(folder, "single_sh.nii.gz")
    run([apps("VornQballReconstruction"), "-i", single, "-o", sh, "--sh_order", "4"],
        "VornQballReconstruction on b = 5/15 baselines")
    present(sh, "the Q-ball app's SH image")
    sh = os.path.join(folder, "single_sh_unregularised.nii.gz")
    run([apps("VornQballReconstruction"), "-i", single, "-o", sh, "--sh_order", "4", "--lambda", "0"],
        "VornQballReconstruction --lambda 0 on b = 5/15 baselines")
    peaks = os.path.join(folder, "single_peaks.nii.gz")
    if present(sh, "the Q-ball app's SH image, --lambda 0"):
        run(["sh2peaks", "-force", "-quiet", "-num", 1, "-nthreads", 2, sh, peaks])
    tensor, vector = os.path.join(folder, "single_dt.nii.gz"), os.path.join(folder, "single_v1.nii.gz")
    run(["dwi2tensor", "-fslgrad", single.replace(".nii.gz", ".bvec"), single.replace(".nii.gz", ".bval"), single,
         tensor, "-force", "-quiet", "-nthreads", "2"])
    run(["tensor2metric", tensor, "-vector", vector, "-modulate", "none", "-force", "-quiet"])
    if not (present(peaks, "sh2peaks on the Q-ball SH image") and present(vector, "tensor2metric's principal axis")):
        return
    found = np.asarray(nib.load(peaks).dataobj, float)[..., :3]
    control = np.asarray(nib.load(vector).dataobj, float)
    to_world = fsl_axes(single)
    voxels = list(np.ndindex(found.shape[:3]))
    fibre = {v: to_world @ np.linalg.eigh(tensor_at(v))[1][:, 2] for v in voxels}
    control_off = max(angle_deg(control[v], fibre[v]) for v in voxels)
    check(control_off < DIRECTION_TOLERANCE_DEG,
          f"Q-ball phantom: MRtrix3's tensor axis on the phantom's fibre in every voxel (largest "
          f"{control_off:.3f} deg, at most {DIRECTION_TOLERANCE_DEG:g})")
    coefficients, _, _ = dipy_csa(single, 4, 0.0)
    off = [angle_deg(found[v], to_world @ dipy_peak(coefficients[v], 4)) for v in voxels]
    fibre_off = max(angle_deg(found[v], fibre[v]) for v in voxels)
    check(max(off) < DIRECTION_TOLERANCE_DEG,
          f"Q-ball phantom, --lambda 0: the ODF's peak on DIPY's CSA Q-ball peak in every voxel (median "
          f"{np.median(off):.3f} deg, largest {max(off):.3f} deg, at most {DIRECTION_TOLERANCE_DEG:g}; "
          f"from the fibre at most {fibre_off:.2f} deg)")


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
    for step in steps:
        run(step, "small_64D: " + " ".join(os.path.basename(str(c)) for c in step[:1] + step[3:5]), cwd=folder)
    paths = {name: os.path.join(folder, name + ".nii.gz") for name in ("sh", "gfa", "rounded_gfa")}
    present(os.path.join(folder, "peaks_PEAKS.nrrd"), "small_64D: the peak file")
    if not all([present(path, "small_64D: " + name) for name, path in paths.items()]):
        return
    gfa = np.asarray(nib.load(paths["gfa"]).dataobj, float)
    rounded = np.asarray(nib.load(paths["rounded_gfa"]).dataobj, float)
    check(np.max(np.abs(gfa - rounded)) < 1e-3,
          f"small_64D: GFA as one shell equals GFA after --round_bvalues 100 (largest difference "
          f"{np.max(np.abs(gfa - rounded)):.2e})")

    # The control: DIPY's constant-solid-angle Q-ball of the same scan (order
    # 6, no regularisation on either side), its GFA of the ODF sampled on the
    # toolkit's 252 directions (GFA depends on the directions it is sampled
    # on: DIPY's own spheres give up to 7e-3 more or less in a voxel than these).
    # The tolerance: how much DIPY's GFA moves between two of its own spheres.
    from dipy.core.geometry import cart2sphere
    from dipy.data import get_sphere
    from dipy.reconst.odf import gfa as dipy_gfa
    from dipy.reconst.shm import real_sh_descoteaux
    unregularised = os.path.join(folder, "unregularised_gfa.nii.gz")
    run([apps("VornQballReconstruction"), "-i", dwi, "-o", "unregularised_sh.nii.gz", "--sh_order", "6", "--lambda",
         "0"], "small_64D: VornQballReconstruction --lambda 0", cwd=folder)
    run([apps("VornDiffusionIndices"), "-i", "unregularised_sh.nii.gz", "-o", unregularised, "--index", "gfa"],
        "small_64D: VornDiffusionIndices of --lambda 0", cwd=folder)
    directions = toolkit_directions(apps, os.path.join(folder, "unregularised_sh.nii.gz"), folder)
    if not present(unregularised, "small_64D: GFA of --lambda 0") or directions is None:
        return
    coefficients, data, bvals = dipy_csa(dwi, 6, 0.0)
    baseline = data[..., bvals <= 20].mean(-1)
    mask = baseline > 0.5 * np.percentile(baseline, 95)

    def peer_gfa(vectors):
        _, theta, phi = cart2sphere(*np.asarray(vectors, float).T)
        return dipy_gfa(coefficients[mask] @ real_sh_descoteaux(6, theta, phi)[0].T)
    spread = np.median(np.abs(peer_gfa(get_sphere("repulsion724").vertices)
                              - peer_gfa(get_sphere("symmetric362").vertices)))
    peer = peer_gfa(directions @ fsl_axes(dwi))  # rows: the directions in FSL's gradient frame
    ours = np.asarray(nib.load(unregularised).dataobj, float)[mask]
    difference = np.median(np.abs(ours - peer))
    check(difference <= spread,
          f"small_64D, --lambda 0: GFA voxel by voxel against DIPY's CSA Q-ball on the same directions over "
          f"{int(mask.sum())} brain voxels: median difference {difference:.2e} (at most {spread:.2e}, DIPY's GFA on "
          f"its 724- against its 362-direction sphere; largest {np.max(np.abs(ours - peer)):.2e})")


def toolkit_directions(apps, sh, folder):
    """The 252 directions the toolkit samples ODFs on (world RAS, rows; each
    axis once or twice, sign free): VornShToOdfImage samples an SH image of
    many voxels on them; each direction's basis values follow from the
    voxels' coefficients by least squares, the direction from its order-2
    values (MRtrix3's basis, DIPY's "tournier07" without legacy)."""
    from dipy.core.geometry import cart2sphere
    from dipy.reconst.shm import real_sh_tournier
    odf = os.path.join(folder, "directions.odf")
    run([apps("VornShToOdfImage"), "-i", sh, "-o", odf], "VornShToOdfImage (the sampling directions)")
    if not present(odf, "the sampled ODFs"):
        return None
    values, _ = read_nrrd(odf)
    coefficients = np.asarray(nib.load(sh).dataobj, float)
    values = values.reshape(values.shape[0], -1).T
    coefficients = coefficients.reshape(-1, coefficients.shape[-1])
    used = np.abs(coefficients).sum(1) > 0
    basis = np.linalg.lstsq(coefficients[used], values[used], rcond=None)[0][:6].T  # orders 0 and 2
    # Orders 0 and 2 of the basis as the quadratic monomials x², y², z², xy, xz, yz.
    vectors = np.random.default_rng(1).normal(size=(2000, 3))
    vectors /= np.linalg.norm(vectors, axis=1)[:, None]
    _, theta, phi = cart2sphere(*vectors.T)
    x, y, z = vectors.T
    monomials = np.linalg.lstsq(real_sh_tournier(2, theta, phi, legacy=False)[0],
                                np.stack([x * x, y * y, z * z, x * y, x * z, y * z], 1), rcond=None)[0]
    directions = []
    for q in basis @ monomials:
        form = np.array([[q[0], q[3], q[4]], [q[3], q[1], q[5]], [q[4], q[5], q[2]]])
        directions.append(np.linalg.eigh(form)[1][:, 2])
    return np.array(directions)


def main():
    return script_main(__doc__, "vorn-bvalues-",
                       (phantom_checks, voxel_type_checks, small_101d_checks, small_64d_checks))


if __name__ == "__main__":
    sys.exit(main())
