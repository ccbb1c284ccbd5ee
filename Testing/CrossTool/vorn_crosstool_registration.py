#!/usr/bin/python3
"""Registration turns the gradients with the head, on plain and oblique grids.

A textured head (S0 varies over an ellipsoid with blobs; every voxel holds one
fibre along one world direction, the tensor of make_fibre_layouts.py) is
written, with numpy and nibabel and by each format's own convention, in the
voxel layouts of make_fibre_layouts.py, once as it lies and once moved by a
known rigid world motion. The moved copy is what a scan of the moved head
gives: the same grid and the same scanner gradients, so its signal shows the
turned fibre. Every registration runs with its sampling seed fixed
(VORN_REGISTRATION_SEED), so a run repeats. MRtrix3 (dwi2tensor -fslgrad,
tensor2metric -vector) is the judge of the fibre:
  - on the unmoved data it finds the fibre (the control, within 1 degree);
  - on the uncorrected moved data it finds the fibre turned by the motion;
  - VornDwiRigidRegistration (with and without --resample; NIfTI and NRRD
    moving files) registers the moved copy back, and on its output MRtrix3
    finds the direction it finds on the unmoved data, within 2 degrees in the
    median and in 95 % of the head's voxels. A motion about the fibre leaves
    the fibre where it was, and a wrong translation turns nothing: so the
    resampled b = 0 volume must match the unmoved one (correlation), and the
    refined output's geometry must place the head's voxels where they lie in
    the unmoved head (within 1.25 mm on average);
  - head-motion correction (DWIHeadMotionCorrectionFilter, through the test
    driver given as the second argument) of a DWI in which half of the
    weighted volumes are seen under motions of their own (2 to 4 degrees,
    up to 2 mm): the fibre the same within 2 degrees, every moved volume
    matching its unmoved twin, and the corrected volumes with the gradients
    as recorded off by at least half as much again.
Each check is shown to fail: the same check on the head left as it was moved
(the motion not undone), moved twice (undone the wrong way) and with a third
of the motion left must reject it.
Directions are compared in RAS (nibabel's and MRtrix3's world), signs ignored.

Usage: vorn_crosstool_registration.py <folder of the built apps> <VornCorrectDwiHeadMotion> [<work folder>]
Exit code 0 when every check holds; each failed check is printed.
"""

import os
import sys
import tempfile

import nibabel as nib
import numpy as np
from scipy.ndimage import map_coordinates

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from crosstool_checks import Apps, check, summary  # noqa: E402,F401
from crosstool_checks import angle_deg as angle  # noqa: E402
from make_fibre_layouts import L1, L2, LAYOUTS, fsl_bvecs, scheme, write_nifti, write_nrrd  # noqa: E402
from vorn_crosstool_fibre_directions import principal_axis  # noqa: E402

# Every registration below runs with this sampling seed: the finer levels draw
# a random share of the voxels, and drawn from the clock the estimate differs a
# little from run to run (four runs of one case: 0.20 to 0.92 degrees). Seeds
# 1, 2, 7 and 123 gave at worst: the fibre 1.45 degrees (95 %), the b = 0 match
# 0.99984, the refined geometry 0.81 mm, head motion's median match 0.9968.
SEED = "1"
# A third of a 10-degree motion left turns the fibre by 3.3 degrees.
TOLERANCE = 2.0  # degrees
# The head's voxels in the refined output's geometry, against where they lie
# in the unmoved head: a third of either motion left puts them 2.05 mm off on
# average, a turn about the fibre and the translation included.
PLACE_TOLERANCE = 1.25  # mm, mean over the head's voxels (half a voxel)
# A registered volume against what a registration on the mark writes (the moved
# volume resampled through the true motion, linearly as the apps resample): the
# registrations here give 0.9998 and more, a third of either rigid motion left
# 0.9954 at most.
CORRELATION = 0.999
# Head-motion correction, the median of the moved volumes: 0.998 and 0.9988
# here, the motions not undone 0.990, undone the wrong way 0.973. (A third of
# these 2- to 4-degree motions left, 0.9989, is within what the correction
# reaches: no check here can tell it.)
HEAD_MOTION_CORRELATION = 0.995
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


def fibre_verdict(judge, nifti, reference, what, bvec=None, bval=None):
    """Whether MRtrix3 on the file finds the reference direction (median and 95 %
    of the head's voxels within TOLERANCE), and the figures; (None, what) when
    MRtrix3 failed."""
    vectors = judge.vectors(nifti, bvec, bval)
    if vectors is None:
        return None, what
    errors = judge.errors(vectors, reference)
    median, p95 = np.median(errors), np.percentile(errors, 95)
    return (len(errors) > 500 and median < TOLERANCE and p95 < TOLERANCE,
            f"{what}: {len(errors)} voxels, median {median:.2f}, 95 % {p95:.2f}, max {errors.max():.2f} degrees")


def correlation(a, b):
    a, b = a.ravel() - a.mean(), b.ravel() - b.mean()
    return float(a @ b / np.sqrt((a @ a) * (b @ b)))


def match_verdict(expected, registered, what, threshold=CORRELATION):
    """Whether a registered volume matches the one a registration on the mark writes."""
    r = correlation(expected, registered)
    return r > threshold, f"{what}: correlation {r:.5f} with the volume on the mark (more than {threshold})"


def world_map(m):
    """The 4 x 4 RAS map of a motion (q, t): p -> q (p - CENTRE) + CENTRE + t."""
    q, t = m
    out = np.eye(4)
    out[:3, :3] = q
    out[:3, 3] = CENTRE - q @ CENTRE + t
    return out


def resampled(volume, affine, world):
    """The volume (on the grid affine) resampled onto the same grid through the
    RAS map world (the fixed point p shows the moving point world(p)), by
    linear interpolation, 0 outside."""
    index = np.stack(np.meshgrid(*[np.arange(n) for n in volume.shape], indexing="ij"), -1).reshape(-1, 3)
    full = np.linalg.inv(affine) @ world @ affine
    source = index @ full[:3, :3].T + full[:3, 3]
    return map_coordinates(volume, source.T, order=1, mode="constant", cval=0.0).reshape(volume.shape)


def place_verdict(found, expected, voxels, what):
    """Whether a refined geometry (voxel to RAS) puts the head's voxels where the
    expected one does, within PLACE_TOLERANCE on average (the turn between the
    two is reported)."""
    turned = found[:3, :3] @ np.linalg.inv(expected[:3, :3])
    degrees = np.degrees(np.arccos(np.clip((np.trace(turned) - 1) / 2, -1, 1)))
    apart = np.linalg.norm(voxels @ (found[:3, :3] - expected[:3, :3]).T + found[:3, 3] - expected[:3, 3], axis=1)
    return (apart.mean() < PLACE_TOLERANCE,
            f"{what}: geometry turned {degrees:.2f} degrees, the head's voxels {apart.mean():.2f} mm off "
            f"(max {apart.max():.2f})")


def refute(verdict, control):
    """A control: the check must reject what is given to it."""
    holds, what = verdict
    check(holds is not None and not holds, f"control, {control}: the check rejects it ({what})")


# The rigid motions: 10 degrees about an axis across the fibre (the fibre
# turns with the head) or about the fibre itself (the fibre stays: only the
# images' match and the geometry tell), and a few millimetres.
RIGID_MOTIONS = {"across": (ACROSS, 10.0, (4.0, -3.0, 2.5)), "along": (FIBRE, 10.0, (-3.0, 3.5, 2.0))}


def rigid(name, fraction=1.0):
    axis, degrees, translation = RIGID_MOTIONS[name]
    return motion(axis, fraction * degrees, fraction * np.asarray(translation, float))


RIGID_MOTION = rigid("across")  # (also the co-registration check's motion)
# What the controls give each check in place of a registered head, as the map
# a registration found (fixed to moving world; the truth is the motion): the
# motion not undone, undone the wrong way (the head moved twice), or a third of
# it left.
CONTROLS = (("not undone", lambda name: np.eye(4)),
            ("moved twice", lambda name: np.linalg.inv(world_map(rigid(name)))),
            ("a third left", lambda name: world_map(rigid(name, 2 / 3))))
# (layout, file of the moving copy, output name, --resample, motion)
RIGID_CASES = [
    ("RAS", "nifti", "resampled", True, "across"),
    ("oblique", "nifti", "resampled", True, "across"),
    ("oblique", "nifti", "refined", False, "across"),
    ("oblique-mirrored", "nrrd", "resampled", True, "across"),
    ("oblique-mirrored", "nrrd", "refined", False, "across"),
    ("oblique", "nifti", "resampled", True, "along"),
    ("oblique-mirrored", "nrrd", "refined", False, "along"),
]


def head_voxels(nifti):
    """Voxel indices of the head (b = 0 signal) of a DWI file."""
    return np.argwhere(np.asarray(nib.load(nifti).dataobj[..., 0], float) > 800).astype(float)


def check_rigid(apps, judge, work, bvals, grads):
    references = {}
    for layout, kind, output, resample, name in RIGID_CASES:
        folder = os.path.join(work, "rigid", f"{layout}_{name}")
        affine = affine_of(layout)
        if layout not in references:
            still = write_dwi(os.path.join(work, "rigid", layout, "still"), layout,
                              head_dwi(affine, bvals, grads, [None] * len(bvals)), bvals, grads)
            vectors = judge.vectors(still)
            if vectors is None:
                continue
            references[layout] = principal_axis(vectors)
            check(angle(references[layout], FIBRE) < 1.0, f"{layout}: MRtrix3 finds the fibre in the unmoved DWI at "
                                                           f"{angle(references[layout], FIBRE):.2f} degrees")
        if layout not in references:
            continue
        reference = references[layout]
        m = rigid(name)
        moved = os.path.join(folder, "moved", "dwi.nii.gz")
        if not os.path.exists(moved):
            write_dwi(os.path.dirname(moved), layout, head_dwi(affine, bvals, grads, [m] * len(bvals)), bvals, grads)
            moved_vectors = judge.vectors(moved)
            turned = angle(m[0] @ FIBRE, FIBRE)
            if moved_vectors is not None:
                off = angle(principal_axis(moved_vectors), reference)
                check(abs(off - turned) < 1.0, f"{layout}, {name} the fibre: uncorrected, the moved DWI's fibre is "
                                               f"{off:.2f} degrees off (the motion turns it {turned:.2f})")
        moving = moved if kind == "nifti" else moved.replace("dwi.nii.gz", "dwi.nrrd")
        result = os.path.join(folder, f"{kind}_{output}.nii.gz")
        what = f"{layout} {kind} {output}, {name} the fibre"
        still = os.path.join(work, "rigid", layout, "still", "dwi.nii.gz")
        if not apps.run("VornDwiRigidRegistration", "-f", still, "-m", moving, "-o", result,
                        *(["--resample"] if resample else [])):
            continue
        verdict = fibre_verdict(judge, result, reference, f"{what}: MRtrix3 on the registered DWI")
        if verdict[0] is not None:
            check(*verdict)
        if resample:
            b0 = np.asarray(nib.load(moved).dataobj[..., 0], float)
            registered = np.asarray(nib.load(result).dataobj[..., 0], float)
            check(*match_verdict(resampled(b0, affine, world_map(m)), registered, f"{what}: the registered b = 0 volume"))
        else:
            expected = np.linalg.inv(world_map(m)) @ affine
            check(*place_verdict(nib.load(result).affine, expected, head_voxels(moved),
                                 f"{what}: the refined geometry"))


def check_rigid_controls(judge, work, bvals, grads):
    """Each rigid check given heads that no registration undid."""
    layout = "oblique"
    affine = affine_of(layout)
    vectors = judge.vectors(os.path.join(work, "rigid", layout, "still", "dwi.nii.gz"))
    if vectors is None:
        return
    reference = principal_axis(vectors)
    for name in RIGID_MOTIONS:
        m = rigid(name)
        moved = os.path.join(work, "rigid", f"{layout}_{name}", "moved", "dwi.nii.gz")
        b0 = np.asarray(nib.load(moved).dataobj[..., 0], float)
        on_the_mark = resampled(b0, affine, world_map(m))
        truth = np.linalg.inv(world_map(m)) @ affine
        for label, found in CONTROLS:
            control = f"{layout}, {name} the fibre, {label}"
            refute(match_verdict(on_the_mark, resampled(b0, affine, found(name)), "b = 0 volume"), control)
            # The refined geometry of that registration: its map's inverse on the moved grid.
            refute(place_verdict(np.linalg.inv(found(name)) @ affine, truth, head_voxels(moved), "refined geometry"),
                   control)
            if name == "across":  # about the fibre, the fibre cannot tell
                folder = os.path.join(work, "controls", f"{layout}_{name}_{label.replace(' ', '_')}")
                seen = np.linalg.inv(found(name)) @ world_map(m)  # what the head is seen under, to the fixed grid
                residual = (seen[:3, :3], seen[:3, 3] - CENTRE + seen[:3, :3] @ CENTRE)
                dwi = write_dwi(folder, layout, head_dwi(affine, bvals, grads, [residual] * len(bvals)), bvals, grads)
                verdict = fibre_verdict(judge, dwi, reference, "MRtrix3's fibre")
                if verdict[0] is not None:
                    refute(verdict, control)


# Head motion: every second weighted volume moved its own way, 2 to 4
# degrees about axes near one across the fibre (a slow nod, as heads drift),
# and up to 2 mm.
def hmc_motions(count, fraction=1.0):
    """The volumes' motions (None: not moved); with a fraction, that share of each."""
    rng = np.random.default_rng(7)
    motions = [None] * count
    across = ACROSS / np.linalg.norm(ACROSS)
    for n in range(2, count, 2):
        axis, degrees, translation = across + 0.4 * rng.normal(size=3), rng.uniform(2, 4), rng.uniform(-2, 2, 3)
        motions[n] = motion(axis, fraction * degrees, fraction * translation)
    return motions


def volumes_verdict(moved, corrected, affine, motions, what):
    """Whether the moved volumes match what a correction on the mark writes (the median)."""
    r = [correlation(resampled(moved[..., n], affine, world_map(m)), corrected[..., n])
         for n, m in enumerate(motions) if m is not None]
    median = float(np.median(r))
    return (median > HEAD_MOTION_CORRELATION,
            f"{what}: the moved volumes' correlation with the volumes on the mark {median:.5f} in the median "
            f"(more than {HEAD_MOTION_CORRELATION}), {min(r):.5f} at worst")


def check_head_motion(apps, driver, judge, work, bvals, grads):
    motions = hmc_motions(len(bvals))
    for layout, kind in (("oblique", "nifti"), ("oblique-mirrored", "nrrd")):
        folder = os.path.join(work, "head_motion", layout)
        affine = affine_of(layout)
        still = write_dwi(os.path.join(folder, "still"), layout,
                          head_dwi(affine, bvals, grads, [None] * len(bvals)), bvals, grads)
        moved = write_dwi(os.path.join(folder, "moved"), layout, head_dwi(affine, bvals, grads, motions),
                          bvals, grads)
        vectors = judge.vectors(still)
        if vectors is None:
            continue
        reference = principal_axis(vectors)
        what = f"head motion, {layout} {kind}"
        result = os.path.join(folder, "corrected.nii.gz")
        if not apps.run(driver, moved if kind == "nifti" else moved.replace("dwi.nii.gz", "dwi.nrrd"), result):
            continue
        verdict = fibre_verdict(judge, result, reference, f"{what}: MRtrix3 on the corrected DWI")
        if verdict[0] is not None:
            check(*verdict)
        moved_data = np.asarray(nib.load(moved).dataobj, float)
        check(*volumes_verdict(moved_data, np.asarray(nib.load(result).dataobj, float), affine, motions, what))
        # The same corrected volumes with the gradients as the scanner recorded
        # them: the turn of the gradients must be what brings the fibre back.
        unturned = judge.vectors(result, os.path.join(folder, "moved", "dwi.bvec"),
                                 os.path.join(folder, "moved", "dwi.bval"))
        corrected = judge.vectors(result)
        if unturned is not None and corrected is not None:
            error, done = np.median(judge.errors(unturned, reference)), np.median(judge.errors(corrected, reference))
            check(error > 1.5 * done, f"{what}: with the recorded gradients the corrected volumes give {error:.2f} "
                                      f"degrees (median), with the turned ones {done:.2f}")
        if layout != "oblique":
            continue
        # Controls: the volumes as moved, and moved once more (undone the wrong way).
        wrong = [m and (m[0].T, -m[0].T @ m[1]) for m in motions]
        for label, found in (("not undone", [None] * len(motions)), ("moved twice", wrong)):
            data = np.stack([moved_data[..., n] if f is None else resampled(moved_data[..., n], affine, world_map(f))
                             for n, f in enumerate(found)], -1)
            refute(volumes_verdict(moved_data, data, affine, motions, "volumes"), f"{what}, {label}")


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    apps = Apps(sys.argv[1], on_path=MRTRIX + (sys.argv[2],))
    work = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="vorn_registration_")
    os.makedirs(work, exist_ok=True)
    os.environ["VORN_REGISTRATION_SEED"] = SEED  # for every registration run below
    judge = Judge(apps, work)
    bvals, grads = scheme([1000.0], 30)
    check_rigid(apps, judge, work, bvals, grads)
    check_rigid_controls(judge, work, bvals, grads)
    check_head_motion(apps, sys.argv[2], judge, work, bvals, grads)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
