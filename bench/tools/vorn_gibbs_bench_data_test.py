"""The global tractography benchmark's phantom as MRtrix3 reads it: the tensor
that dwi2tensor fits to dwi.nii.gz with its FSL side files must run along the
direction that dirs.nii.gz gives each single-bundle voxel, on the straight
bundles and all along the curved one (whose middle runs diagonally, so that a
gradient table mirrored in x turns its directions across the bundle there).

    vorn_gibbs_bench_data_test.py <VornGibbsBenchData> <folder of the cross-tool checks>
"""

import os
import sys
import tempfile

import nibabel as nib
import numpy as np

sys.path.insert(0, sys.argv[2])
from crosstool_checks import check, run, summary  # noqa: E402


def main():
    generator = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        data = os.path.join(work, "data")
        os.mkdir(data)
        if not run([generator, "phantom", data], "VornGibbsBenchData phantom"):
            return summary()
        tensor, vector = os.path.join(work, "tensor.mif"), os.path.join(work, "v1.nii")
        if not (run(["dwi2tensor", os.path.join(data, "dwi.nii.gz"), tensor, "-fslgrad",
                     os.path.join(data, "dwi.bvecs"), os.path.join(data, "dwi.bvals"),
                     "-mask", os.path.join(data, "single.nii.gz"), "-nthreads", "1", "-quiet"])
                and run(["tensor2metric", tensor, "-vector", vector, "-modulate", "none", "-nthreads", "1",
                         "-quiet"])):
            return summary()

        # MRtrix3's vectors are scanner (RAS) directions; dirs.nii.gz holds voxel-axis ones.
        image = nib.load(vector)
        axes = image.affine[:3, :3] / np.linalg.norm(image.affine[:3, :3], axis=0)
        v1 = np.asarray(image.dataobj, dtype=float) @ np.linalg.inv(axes).T
        dirs = np.asarray(nib.load(os.path.join(data, "dirs.nii.gz")).dataobj, dtype=float)
        single = np.asarray(nib.load(os.path.join(data, "single.nii.gz")).dataobj) != 0
        cosines = np.abs(np.sum(v1 * dirs, axis=-1))
        for b in (1, 2, 3):
            bundle = single & (np.asarray(nib.load(os.path.join(data, f"bundle{b}.nii.gz")).dataobj) != 0)
            c = cosines[bundle]
            check(bundle.sum() > 100 and np.percentile(c, 5) > 0.95,
                  f"bundle {b}: the fitted tensor follows dirs.nii.gz in its {bundle.sum()} single voxels "
                  f"(5th percentile |cos| {np.percentile(c, 5):.3f}, median {np.median(c):.3f})")
        # The curved bundle's middle (a quarter ring around voxel (38, 38)): tangent at 45 degrees.
        x, y, _ = np.indices(single.shape)
        phi = np.degrees(np.arctan2(y - 38, x - 38))
        middle = single & (np.asarray(nib.load(os.path.join(data, "bundle3.nii.gz")).dataobj) != 0) & \
            (np.abs(phi + 135) < 10)
        check(middle.sum() > 20 and cosines[middle].min() > 0.95,
              f"curved bundle's middle ({middle.sum()} voxels): smallest |cos| {cosines[middle].min():.3f}")
    return summary()


if __name__ == "__main__":
    sys.exit(main())
