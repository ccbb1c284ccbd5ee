#!/usr/bin/python3
"""NIfTI DWIs whose names hold more dots than the extension's, against nibabel and MRtrix3.

nibabel writes sub.v2.nii.gz (oblique, int16, a baseline stored at b = 5, two
shells) with sub.v2.bval and sub.v2.bvec, and a 4-D float series
sub.qball.nii.gz without gradient files. VornFormatConverter turns the DWI into
dotted NIfTI and NRRD names and back; each NIfTI it writes must hold the voxels
and affine nibabel wrote, beside exactly its own stem's .bvals and .bvecs, and
MRtrix3 (mrinfo -dwgrad) must read the gradients it read from the input. The
series stays a plain image: converted without gradient files, refused by the
tensor app naming the gradient files it looked for.

Usage: vorn_crosstool_dotted_names.py <folder of the built apps> <Testing/CrossTool folder>
Exit code 0 when every check holds; each failed check is printed.
"""

import os
import subprocess
import sys
import tempfile

import nibabel as nib
import numpy as np

sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[2])
from crosstool_checks import Apps, check, failures, rotation  # noqa: E402


def mrtrix_gradients(image, bvecs, bvals):
    out = subprocess.run(["mrinfo", image, "-fslgrad", bvecs, bvals, "-dwgrad", "-quiet"], stdout=subprocess.PIPE,
                         text=True, check=True).stdout
    table = np.array([[float(x) for x in line.split()] for line in out.strip().split("\n")])
    table[table[:, 3] <= 20, :] = 0  # a baseline's direction is nobody's (MRtrix3 zeroes b for a zero vector)
    return table


def main():
    apps = Apps(sys.argv[1])
    work = tempfile.mkdtemp(prefix="vorn-dotted-")
    os.chdir(work)
    rng = np.random.RandomState(3)
    directions = rng.normal(size=(3, 13))
    directions /= np.linalg.norm(directions, axis=0)
    directions[:, 0] = 0
    bvals = np.array([5] + [1000] * 6 + [2000] * 6)
    affine = np.eye(4)
    affine[:3, :3] = rotation(2, 17) @ np.diag([-2.0, 2.0, 2.5])
    affine[:3, 3] = [30, -20, 10]
    voxels = rng.randint(50, 1500, (4, 3, 2, 13)).astype(np.int16)
    nib.save(nib.Nifti1Image(voxels, affine), "sub.v2.nii.gz")
    np.savetxt("sub.v2.bvec", directions, fmt="%.6f")
    np.savetxt("sub.v2.bval", bvals[None], fmt="%d")
    expected = mrtrix_gradients("sub.v2.nii.gz", "sub.v2.bvec", "sub.v2.bval")

    def written_as(name, stem):
        folder = os.path.dirname(name)
        base = os.path.basename(stem)
        files = sorted(f for f in os.listdir(folder) if f.split(".")[0] == base.split(".")[0])
        check(files == sorted([os.path.basename(name), base + ".bvals", base + ".bvecs"]),
              f"{name}: beside it exactly {base}.bvals and {base}.bvecs ({files})")
        image = nib.load(name)
        check(np.array_equal(np.asarray(image.dataobj), voxels) and np.allclose(image.affine, affine, atol=1e-4),
              f"{name}: nibabel reads the voxels and affine nibabel wrote")
        got = mrtrix_gradients(name, stem + ".bvecs", stem + ".bvals")
        weighted = expected[:, 3] > 0
        cosines = np.abs(np.sum(got[weighted, :3] * expected[weighted, :3], axis=1))
        check(got.shape == expected.shape and np.max(np.abs(cosines - 1)) < 1e-6
              and np.max(np.abs(got[:, 3] - expected[:, 3])) < 0.5,
              f"{name}: MRtrix3 reads the gradients of the input")

    for name, stem in [("a/out.v2.nii.gz", "a/out.v2"), ("b/out.v2.nii", "b/out.v2"),
                       ("c/x.dwi.nii.gz", "c/x.dwi")]:
        os.makedirs(os.path.dirname(name))
        if apps.run("VornFormatConverter", "-i", "sub.v2.nii.gz", "-o", name):
            written_as(name, stem)
    os.makedirs("d")
    if apps.run("VornFormatConverter", "-i", "sub.v2.nii.gz", "-o", "d/out.v2.nrrd") and \
            apps.run("VornFormatConverter", "-i", "d/out.v2.nrrd", "-o", "d/back.v2.nii.gz"):
        written_as("d/back.v2.nii.gz", "d/back.v2")

    series = rng.rand(4, 3, 2, 15).astype(np.float32)
    nib.save(nib.Nifti1Image(series, affine), "sub.qball.nii.gz")
    os.makedirs("e")
    if apps.run("VornFormatConverter", "-i", "sub.qball.nii.gz", "-o", "e/q.v2.nii.gz"):
        check(sorted(os.listdir("e")) == ["q.v2.nii.gz"], "sub.qball.nii.gz: converted without gradient files")
        # 15 volumes make it an SH image: its coefficients pass through the SH conventions and back.
        check(np.allclose(np.asarray(nib.load("e/q.v2.nii.gz").dataobj), series, rtol=1e-6, atol=0),
              "sub.qball.nii.gz: its values kept")
    refusal = subprocess.run([os.path.join(sys.argv[1], "VornTensorReconstruction"), "-i", "sub.qball.nii.gz",
                              "-o", "t.dti"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    check(refusal.returncode == 1 and "sub.qball.bval" in refusal.stderr and not os.path.exists("t.dti"),
          "sub.qball.nii.gz: no DWI to the tensor app, the gradient files it looked for named")
    if not failures:
        subprocess.run(["rm", "-rf", work])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
