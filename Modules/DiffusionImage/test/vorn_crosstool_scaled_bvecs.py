#!/usr/bin/python3
"""Gradient vectors that carry the b-value, against the truth and MRtrix3.

DIPY's Taiwan DSI table (203 volumes, b = 0 and twelve b-values from 308 to
4000) and DIPY's single-tensor simulator give a noise-free DWI (eigenvalues
1.5e-3, 0.4e-3, 0.3e-3 mm²/s, the principal direction turning from voxel to
voxel), written by nibabel twice:

- "true": unit b-vectors and the true b-values, as dcm2niix writes them;
- "scaled": as DSI exports write them, every weighted b-value 4000 (bmax) and
  |g|^2 = b / 4000 in the b-vectors.

VornTensorReconstruction + VornDiffusionIndices on the scaled files: FA within
1e-4 and MD within 1 % of the truth and of dwi2tensor + tensor2metric's in every
voxel, with exactly one warning line naming the .bvec file and the number of
volumes whose vectors are not unit. On the true files: no such warning and the
same FA and MD (within 1e-5: the two tables differ only by the vectors' six
written decimals). VornQballReconstruction refuses both (thirteen b-values, no
single shell and no three equidistant ones) with exit code 1 and one line on
standard error naming the input file, and writes nothing.

Usage: vorn_crosstool_scaled_bvecs.py <folder of the built apps> <Testing/CrossTool folder>
Exit code 0 when every check holds; each failed check is printed.
"""

import os
import subprocess
import sys
import warnings

import nibabel as nib
import numpy as np

sys.dont_write_bytecode = True
# The shared checks live beside the other cross-tool scripts; the work folder
# is then a temporary one.
if len(sys.argv) > 2:
    sys.path.insert(0, sys.argv.pop(2))
from crosstool_checks import check, present, rotation, run, script_main  # noqa: E402

warnings.simplefilter("ignore")  # DIPY's and nibabel's notes are expected here

EIGENVALUES = np.array([1.5e-3, 0.4e-3, 0.3e-3])
TRUE_MD = EIGENVALUES.mean()
TRUE_FA = np.sqrt(1.5 * np.sum((EIGENVALUES - TRUE_MD) ** 2) / np.sum(EIGENVALUES ** 2))
SHAPE = (5, 4, 3)
BMAX = 4000.0


def evecs_at(voxel):
    return rotation(2, 29 * voxel[0] + 11 * voxel[2]) @ rotation(1, 17 * voxel[1])


def simulate(table):
    """DIPY's single-tensor signal at S0 = 20000 in every voxel, as int16."""
    from dipy.sims.voxel import single_tensor
    data = np.zeros(SHAPE + (len(table.bvals),))
    for voxel in np.ndindex(SHAPE):
        data[voxel] = single_tensor(table, S0=20000.0, evals=EIGENVALUES, evecs=evecs_at(voxel), snr=None)
    return np.round(data).astype(np.int16)


def write(folder, data, bvals, bvecs):
    os.makedirs(folder, exist_ok=True)
    dwi = os.path.join(folder, "dwi.nii.gz")
    nib.save(nib.Nifti1Image(data, np.diag([2.0, 2.0, 2.0, 1.0])), dwi)
    np.savetxt(os.path.join(folder, "dwi.bval"), np.asarray(bvals)[None, :], fmt="%.6g")
    np.savetxt(os.path.join(folder, "dwi.bvec"), np.asarray(bvecs).T, fmt="%.6f")
    return dwi


def volume(path):
    return np.asarray(nib.load(path).dataobj, float).squeeze()


def ours(apps, dwi):
    """FA and MD of the toolkit's tensor, and the tensor app's output."""
    stem = dwi[: -len(".nii.gz")]
    fit = run([apps("VornTensorReconstruction"), "-i", dwi, "-o", stem + ".dti"])
    maps = {}
    for index in ("fa", "md"):
        if run([apps("VornDiffusionIndices"), "-i", stem + ".dti", "-o", f"{stem}_{index}.nii.gz", "--index", index]):
            maps[index] = volume(f"{stem}_{index}.nii.gz")
    return maps, fit.stdout


def peer(dwi):
    stem = dwi[: -len(".nii.gz")]
    run(["dwi2tensor", "-fslgrad", stem + ".bvec", stem + ".bval", dwi, stem + "_dt.nii.gz", "-force", "-quiet",
         "-nthreads", "2"])
    run(["tensor2metric", stem + "_dt.nii.gz", "-fa", stem + "_peer_fa.nii.gz", "-adc", stem + "_peer_md.nii.gz",
         "-force", "-quiet"])
    if present(stem + "_peer_fa.nii.gz", "tensor2metric's FA") and present(stem + "_peer_md.nii.gz", "its MD"):
        return {"fa": volume(stem + "_peer_fa.nii.gz"), "md": volume(stem + "_peer_md.nii.gz")}
    return None


def against(maps, reference, what):
    """FA within 1e-4 and MD within 1 % of reference (numbers or maps) in every voxel."""
    if maps is None or reference is None or set(maps) != {"fa", "md"}:
        return check(False, what + ": maps missing")
    fa = np.max(np.abs(maps["fa"] - reference["fa"]))
    md = np.max(np.abs(maps["md"] - reference["md"]) / reference["md"])
    check(fa <= 1e-4, f"{what}: FA off by at most {fa:.2g} (at most 1e-4)")
    check(md <= 0.01, f"{what}: MD off by at most {100 * md:.3g} % (at most 1 %)")


def scaled_bvecs(apps, work):
    from dipy.data import get_gtab_taiwan_dsi
    table = get_gtab_taiwan_dsi()
    bvals = np.where(table.bvals <= 20, 0, table.bvals)
    weighted = bvals > 20
    data = simulate(table)
    true_dwi = write(os.path.join(work, "true"), data, bvals, table.bvecs)
    lengths = np.sqrt(bvals / BMAX)
    scaled_dwi = write(os.path.join(work, "scaled"), data, np.where(weighted, BMAX, 0),
                       table.bvecs * lengths[:, None])
    scaled_bvec = scaled_dwi[: -len(".nii.gz")] + ".bvec"
    non_unit = int(np.sum(weighted & (np.abs(bvals / BMAX - 1) > 1e-2)))
    check(len(set(np.round(bvals[weighted]))) == 12 and non_unit > 100,
          f"the Taiwan DSI table: 12 weighted b-values, {non_unit} of {int(weighted.sum())} weighted volumes "
          "below bmax")

    truth = {"fa": TRUE_FA, "md": TRUE_MD}
    scaled_maps, said = ours(apps, scaled_dwi)
    notes = [line for line in said.splitlines() if "not of unit length" in line]
    check(len(notes) == 1 and scaled_bvec in notes[0] and f" {non_unit} of {int(weighted.sum())} " in notes[0],
          f"scaled b-vectors: one warning line naming {os.path.basename(scaled_bvec)} and the {non_unit} "
          f"volumes scaled ({notes})")
    against(scaled_maps, truth, "scaled b-vectors against the truth")
    against(scaled_maps, peer(scaled_dwi), "scaled b-vectors against dwi2tensor on the same files")
    peer_true = peer(true_dwi)
    against(peer_true, truth, "control: dwi2tensor on the true b-values against the truth")

    true_maps, said = ours(apps, true_dwi)
    check(not any("not of unit length" in line for line in said.splitlines()),
          "true b-values with unit b-vectors: no warning")
    if set(true_maps) == {"fa", "md"} and set(scaled_maps) == {"fa", "md"}:
        fa = np.max(np.abs(true_maps["fa"] - scaled_maps["fa"]))
        md = np.max(np.abs(true_maps["md"] - scaled_maps["md"]) / TRUE_MD)
        check(fa <= 1e-5 and md <= 1e-5,
              f"true b-values and scaled b-vectors give the same tensors (FA {fa:.2g}, MD {md:.2g} relative)")
    else:
        check(False, "true b-values: maps missing")

    for name, dwi in (("scaled b-vectors", scaled_dwi), ("true b-values", true_dwi)):
        sh = dwi[: -len(".nii.gz")] + "_sh.nii.gz"
        result = subprocess.run([apps("VornQballReconstruction"), "-i", dwi, "-o", sh], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, errors="replace", timeout=600)
        refusals = [line for line in result.stderr.splitlines() if "Only three equidistant shells" in line]
        check(result.returncode == 1 and len(refusals) == 1 and dwi in refusals[0]
              and "Found 13 b-values" in refusals[0],
              f"Q-ball on {name}: exit code 1 ({result.returncode}), refused in one line on standard error "
              f"naming the file ({refusals})")
        check(not os.path.exists(sh), f"Q-ball on {name}: nothing written")


if __name__ == "__main__":
    sys.exit(script_main(__doc__, "vorn-scaledbvecs-", [scaled_bvecs]))
