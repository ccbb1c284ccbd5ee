#!/usr/bin/python3
"""Registration turns the gradients with the head, on plain and oblique grids.

A textured head (S0 varies over an ellipsoid with blobs; every voxel holds one
fibre along one world direction, the tensor of make_fibre_layouts.py) is
written, with numpy and nibabel and by each format's own convention, in the
voxel layouts of make_fibre_layouts.py, once as it lies and once moved by a
known rigid world motion. The moved copy is what a scan of the moved head
gives: the same grid and the same scanner gradients, so its signal shows the
turned fibre. MRtrix3 (dwi2tensor -fslgrad, tensor2metric -vector) is the
judge:
  - on the unmoved data it finds the fibre (the control, within 1 degree);
  - on the uncorrected moved data it finds the fibre turned by the motion
    (so the checks below can fail);
  - VornDwiRigidRegistration (with and without --resample; NIfTI and NRRD
    moving files) registers the moved copy back, and on its output MRtrix3
    finds the direction it finds on the unmoved data, within 4 degrees in the
    median and in 95 % of the head's voxels;
  - head-motion correction (DWIHeadMotionCorrectionFilter, through the test
    driver given as the second argument) of a DWI in which half of the
    weighted volumes are seen under motions of their own (2 to 4 degrees):
    the same within 3 degrees, and the corrected volumes with the gradients as recorded are
    off by at least half as much again.
Directions are compared in RAS (nibabel's and MRtrix3's world), signs ignored.

Usage: vorn_crosstool_registration.py <folder of the built apps> <VornCorrectDwiHeadMotion> [<work folder>]
Exit code 0 when every check holds; each failed check is printed.
"""

import os
import sys
import tempfile

import nibabel as nib
import numpy as np

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from crosstool_checks import Apps, check, summary  # noqa: E402,F401
from crosstool_checks import angle_deg as angle  # noqa: E402
from make_fibre_layouts import L1, L2, LAYOUTS, fsl_bvecs, scheme, write_nifti, write_nrrd  # noqa: E402
from vorn_crosstool_fibre_directions import principal_axis  # noqa: E402

# The registration's finer levels draw a new random share of the voxels at every
# metric evaluation (time-seeded), so its estimate differs from run to run: over
# 120 runs of each test the fibre's 95th percentile lay up to 2.35 degrees off
# (median 0.7). 4 degrees leaves that spread room and still fails a motion that
# is not undone (10 degrees here) or turned the wrong way.
TOLERANCE = 4.0  # degrees
# Head-motion correction registers volumes moved by 2 to 4 degrees: 30 runs gave
# up to 1.8 degrees (95th percentile); the recorded-gradient check below tells a
# correction that does nothing from one that does.
HEAD_MOTION_TOLERANCE = 3.0  # degrees
SHAPE = (26, 26, 26)
# The layouts' voxels made 2.5 times as large: a grid of 26 voxels spans a head
# (130 mm and more). The registration's steps and tolerances are in mm and
# radians, so a head of real size is what tells whether it recovers a rotation.
SCALE = 2.5
CENTRE = np.array([3.0, -5.0, 7.0])  # RAS mm, the head's centre and the grids'
FIBRE = np.array([0.80, 0.50, 0.33]) / np.linalg.norm([0.80, 0.50, 0.33])
MRTRIX = ("dwi2tensor", "tensor2metric")


def affine_of(layout):
    """Voxel index to RAS mm: the layout's axes, the grid's centre on CENTRE."""
    linear = SCALE * LAYOUTS[layout][0]
    affine = np.eye(4)
    affine[:3, :3] = linear
    affine[:3, 3] = CENTRE - linear @ (np.array(SHAPE) - 1) / 2
    return affine


def soft_inside(q, radii, rim):
    """1 inside the ellipsoid of these radii about 0, 0 outside, a soft rim of relative width rim."""
    return 1 / (1 + np.exp((np.sqrt(((q / radii) ** 2).sum(-1)) - 1) / rim))


# Structures of the head (centre and radii in mm from CENTRE, contrast), placed without symmetry.
STRUCTURES = (((15, 8, -5), (12, 8, 10), 0.8), ((-18, -10, 8), (10, 15, 8), -0.5), ((5, -20, 12), (8, 8, 12), 0.6),
              ((-8, 18, -12), (15, 6, 8), 0.7), ((22, -5, 15), (8, 10, 6), -0.4), ((-22, 12, 10), (8, 8, 8), 0.5))


def head_s0(p):
    """S0 of the unmoved head at RAS points p (..., 3): an ellipsoid with
    brighter and darker structures inside, soft rims."""
    q = p - CENTRE
    s0 = soft_inside(q, np.array([47.0, 40.0, 35.0]), 0.03)
    for centre, radii, contrast in STRUCTURES:
        s0 += contrast * soft_inside(q - centre, np.array(radii, float), 0.08)
    return 2000.0 * s0


def turn(axis, degrees):
    """Rotation by degrees about the axis (Rodrigues)."""
    k = np.asarray(axis, float) / np.linalg.norm(axis)
    cross = np.array([[0, -k[2], k[1]], [k[2], 0, -k[0]], [-k[1], k[0], 0]])
    a = np.radians(degrees)
    return np.eye(3) + np.sin(a) * cross + (1 - np.cos(a)) * cross @ cross


def motion(axis, degrees, translation):
    """The rigid motion of the head: p -> Q (p - CENTRE) + CENTRE + t (RAS)."""
    return turn(axis, degrees), np.asarray(translation, float)


# Axes across the fibre: a motion about one turns the fibre by its full angle.
ACROSS = np.cross(FIBRE, [0.3, -0.5, 0.8])


def head_dwi(affine, bvals, grads, motions):
    """The DWI of the head, volume n seen under motions[n] (None: not moved).
    Voxel x shows the tissue at M^-1(x), its fibre turned by Q."""
    index = np.stack(np.meshgrid(*[np.arange(s) for s in SHAPE], indexing="ij"), -1).astype(float)
    world = index @ affine[:3, :3].T + affine[:3, 3]
    data = np.zeros(SHAPE + (len(bvals),))
    for n, (b, g) in enumerate(zip(bvals, grads)):
        q, t = motions[n] if motions[n] is not None else (np.eye(3), np.zeros(3))
        fibre = q @ FIBRE
        along = float(g @ fibre) ** 2
        adc = L1 * along + L2 * (float(g @ g) - along)
        data[..., n] = head_s0((world - CENTRE - t) @ q + CENTRE) * np.exp(-b * adc)
    return np.round(data).astype(np.int16)


def write_dwi(folder, layout, data, bvals, grads):
    """dwi.nii.gz with FSL files and dwi.nrrd, as make_fibre_layouts.py writes them."""
    os.makedirs(folder, exist_ok=True)
    affine = affine_of(layout)
    write_nifti(folder, data, affine, bvals, fsl_bvecs(grads, affine[:3, :3]))
    write_nrrd(folder, data, affine, bvals, grads, LAYOUTS[layout][1])
    return os.path.join(folder, "dwi.nii.gz")


def fsl_files(nifti):
    """The .bval/.bvec (or .bvals/.bvecs) beside a NIfTI file."""
    stem = nifti[:-len(".nii.gz")] if nifti.endswith(".nii.gz") else os.path.splitext(nifti)[0]
    pick = lambda *names: next((stem + n for n in names if os.path.exists(stem + n)), None)
    return pick(".bvec", ".bvecs"), pick(".bval", ".bvals")


class Judge:
    """MRtrix3's tensor direction per voxel, over the head's voxels."""

    def __init__(self, apps, work):
        self.apps, self.work, self.runs = apps, work, 0

    def vectors(self, nifti, bvec=None, bval=None):
        """Unit principal eigenvectors (RAS) of the voxels whose b = 0 signal
        marks the head, one grid layer off the border; None when MRtrix3 failed."""
        found_bvec, found_bval = fsl_files(nifti)
        bvec, bval = bvec or found_bvec, bval or found_bval
        if not check(bvec is not None and bval is not None, f"{os.path.basename(nifti)} has FSL gradient files"):
            return None
        self.runs += 1
        tensor = os.path.join(self.work, f"mrtrix_{self.runs}_dt.nii.gz")
        vector = os.path.join(self.work, f"mrtrix_{self.runs}_v.nii.gz")
        if not (self.apps.run("dwi2tensor", "-force", "-quiet", "-fslgrad", bvec, bval, nifti, tensor) and
                self.apps.run("tensor2metric", "-force", "-quiet", "-vector", vector, tensor)):
            return None
        b0 = np.asarray(nib.load(nifti).dataobj[..., 0], float)
        head = b0 > 800
        head[[0, -1], :, :] = head[:, [0, -1], :] = head[:, :, [0, -1]] = False
        v = np.asarray(nib.load(vector).dataobj, float)[head]
        return v / np.maximum(np.linalg.norm(v, axis=1), 1e-12)[:, None]

    def errors(self, vectors, reference):
        return np.degrees(np.arccos(np.clip(np.abs(vectors @ reference), 0, 1)))


def agree(judge, nifti, reference, what, bvec=None, tolerance=TOLERANCE):
    """MRtrix3 on the file finds the reference direction (median and 95 % within tolerance)."""
    vectors = judge.vectors(nifti, bvec)
    if vectors is None:
        return None
    errors = judge.errors(vectors, reference)
    median, p95 = np.median(errors), np.percentile(errors, 95)
    check(len(errors) > 500 and median < tolerance and p95 < tolerance,
          f"{what}: {len(errors)} voxels, median {median:.2f}, 95 % {p95:.2f}, max {errors.max():.2f} degrees")
    return median


def correlation(a, b):
    a, b = a.ravel() - a.mean(), b.ravel() - b.mean()
    return float(a @ b / np.sqrt((a @ a) * (b @ b)))


# One motion for the rigid registration: 10 degrees about an axis across the
# fibre, and a few millimetres.
RIGID_MOTION = motion(ACROSS, 10.0, (4.0, -3.0, 2.5))
# (layout, file of the moving copy, output name, --resample)
RIGID_CASES = [
    ("RAS", "nifti", "resampled", True),
    ("oblique", "nifti", "resampled", True),
    ("oblique", "nifti", "refined", False),
    ("oblique-mirrored", "nrrd", "resampled", True),
    ("oblique-mirrored", "nrrd", "refined", False),
]


def check_rigid(apps, judge, work, bvals, grads):
    q, _ = RIGID_MOTION
    turned = angle(q @ FIBRE, FIBRE)
    references = {}
    for layout, kind, output, resample in RIGID_CASES:
        folder = os.path.join(work, "rigid", layout)
        if layout not in references:
            still = write_dwi(os.path.join(folder, "still"), layout, head_dwi(affine_of(layout), bvals, grads,
                                                                              [None] * len(bvals)), bvals, grads)
            moved = write_dwi(os.path.join(folder, "moved"), layout,
                              head_dwi(affine_of(layout), bvals, grads, [RIGID_MOTION] * len(bvals)), bvals, grads)
            vectors = judge.vectors(still)
            if vectors is None:
                continue
            reference = principal_axis(vectors)
            references[layout] = reference
            check(angle(reference, FIBRE) < 1.0,
                  f"{layout}: MRtrix3 finds the fibre in the unmoved DWI at {angle(reference, FIBRE):.2f} degrees")
            moved_vectors = judge.vectors(moved)
            if moved_vectors is not None:
                off = angle(principal_axis(moved_vectors), reference)
                check(abs(off - turned) < 1.0,
                      f"{layout}: uncorrected, the moved DWI's fibre is {off:.2f} degrees off (the motion turns it "
                      f"{turned:.2f})")
        if layout not in references:
            continue
        reference = references[layout]
        moving = os.path.join(folder, "moved", "dwi.nii.gz" if kind == "nifti" else "dwi.nrrd")
        result = os.path.join(folder, f"{kind}_{output}.nii.gz")
        what = f"{layout} {kind} {output}"
        if not apps.run("VornDwiRigidRegistration", "-f", os.path.join(folder, "still", "dwi.nii.gz"), "-m", moving,
                        "-o", result, *(["--resample"] if resample else [])):
            continue
        agree(judge, result, reference, f"{what}: MRtrix3 on the registered DWI against the unmoved one")
        if resample:
            fixed = np.asarray(nib.load(os.path.join(folder, "still", "dwi.nii.gz")).dataobj[..., 0], float)
            registered = np.asarray(nib.load(result).dataobj[..., 0], float)
            r = correlation(fixed, registered)
            check(r > 0.97, f"{what}: the registered b = 0 volume matches the unmoved one (correlation {r:.3f})")


# Head motion: every second weighted volume moved its own way, 2 to 4
# degrees about axes near one across the fibre (a slow nod, as heads drift),
# and up to 2 mm.
def hmc_motions(count):
    rng = np.random.default_rng(7)
    motions = [None] * count
    across = ACROSS / np.linalg.norm(ACROSS)
    for n in range(2, count, 2):
        motions[n] = motion(across + 0.4 * rng.normal(size=3), rng.uniform(2, 4), rng.uniform(-2, 2, 3))
    return motions


def check_head_motion(apps, driver, judge, work, bvals, grads):
    motions = hmc_motions(len(bvals))
    for layout, kind in (("oblique", "nifti"), ("oblique-mirrored", "nrrd")):
        folder = os.path.join(work, "head_motion", layout)
        still = write_dwi(os.path.join(folder, "still"), layout,
                          head_dwi(affine_of(layout), bvals, grads, [None] * len(bvals)), bvals, grads)
        moved = write_dwi(os.path.join(folder, "moved"), layout, head_dwi(affine_of(layout), bvals, grads, motions),
                          bvals, grads)
        vectors = judge.vectors(still)
        if vectors is None:
            continue
        reference = principal_axis(vectors)
        what = f"head motion, {layout} {kind}"
        result = os.path.join(folder, "corrected.nii.gz")
        if not apps.run(driver, moved if kind == "nifti" else moved.replace("dwi.nii.gz", "dwi.nrrd"), result):
            continue
        corrected = agree(judge, result, reference, f"{what}: MRtrix3 on the corrected DWI against the unmoved one",
                          tolerance=HEAD_MOTION_TOLERANCE)
        # The same corrected volumes with the gradients as the scanner recorded
        # them: the turn of the gradients must be what brings the fibre back.
        unturned = judge.vectors(result, os.path.join(folder, "moved", "dwi.bvec"),
                                 os.path.join(folder, "moved", "dwi.bval"))
        if unturned is not None and corrected is not None:
            error = np.median(judge.errors(unturned, reference))
            check(error > 1.5 * corrected,
                  f"{what}: with the recorded gradients the corrected volumes give {error:.2f} degrees (median)")


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    apps = Apps(sys.argv[1], on_path=MRTRIX + (sys.argv[2],))
    work = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="vorn_registration_")
    os.makedirs(work, exist_ok=True)
    judge = Judge(apps, work)
    bvals, grads = scheme([1000.0], 30)
    check_rigid(apps, judge, work, bvals, grads)
    check_head_motion(apps, sys.argv[2], judge, work, bvals, grads)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
