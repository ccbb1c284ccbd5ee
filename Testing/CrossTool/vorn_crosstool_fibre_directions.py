#!/usr/bin/python3
"""One straight fibre through every consumer of model vectors.

make_fibre_layouts.py writes a uniform single-fibre DWI in many voxel layouts
(NIfTI with FSL side files, and NRRD). For each, the toolkit's apps must find
the fibre's world direction within 1 degree:
  - tensor, ODF (from the SH file and from the ODF file) and peak streamline
    tracking and global tracking, the .trk files read by nibabel;
  - VornFiberDirectionExtraction on the tensor tracks (its NIfTI peak file
    read by nibabel).
(The peak and SH files themselves are checked by vorn_crosstool_model_files.py.)
Then a straight bundle simulated by VornNerosim on an oblique output grid:
MRtrix3 (dwi2tensor -fslgrad, tensor2metric -vector) finds the bundle's
direction in the simulated DWI and its gradient files.

Directions are compared in RAS (nibabel's and MRtrix3's world), signs ignored.

Usage: vorn_crosstool_fibre_directions.py <folder of the built apps> [<work folder>]
Exit code 0 when every check holds; each failed check is printed.
"""

import json
import os
import sys
import tempfile
import warnings

sys.dont_write_bytecode = True  # nothing written into the source tree

import nibabel as nib
import numpy as np

warnings.simplefilter("ignore")  # nibabel's header notes are expected here

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from crosstool_checks import angle_deg as angle  # noqa: E402
from crosstool_checks import check, present, rotation, run, summary  # noqa: E402,F401

TOLERANCE = 1.0  # degrees


def principal_axis(vectors, weights=None):
    """The principal axis of the (weighted) orientation tensor of the vectors."""
    vectors = np.asarray(vectors, float)
    if len(vectors) == 0:
        return np.zeros(3)
    lengths = np.linalg.norm(vectors, axis=1)
    keep = lengths > 0
    units = vectors[keep] / lengths[keep, None]
    w = lengths[keep] if weights is None else np.asarray(weights, float)[keep]
    tensor = (units * w[:, None]).T @ units
    values, axes = np.linalg.eigh(tensor)
    return axes[:, -1]


def track_axis(trk):
    """Streamline count and the length-weighted principal axis (RAS) of all their segments."""
    streamlines = nib.streamlines.load(trk).streamlines
    segments = [np.diff(s, axis=0) for s in streamlines if len(s) > 1]
    if not segments:
        return 0, np.zeros(3)
    return len(streamlines), principal_axis(np.concatenate(segments))


def check_tracks(trk, fibre, what, minimum=1):
    if not present(trk, what):
        return
    count, axis = track_axis(trk)
    error = angle(axis, fibre)
    check(count >= minimum and error < TOLERANCE, f"{what}: {count} streamlines at {error:.2f} degrees")


def centre_vector(path, component=0):
    """The first 3-vector (peak) of the centre voxel of a 4-D image, as stored."""
    data = np.asarray(nib.load(path).dataobj, dtype=float)
    centre = tuple(s // 2 for s in data.shape[:3])
    return data[centre][3 * component:3 * component + 3]


def write_ones(path, like):
    image = nib.load(like)
    nib.save(nib.Nifti1Image(np.ones(image.shape[:3], dtype=np.uint8), image.affine), path)


# The global tracker's seed is fixed (VORN_GLOBAL_TRACKING_SEED), so a run
# repeats. The iterations are the fewest at which every layout's fibres lay
# within the tolerance with margin at each of eight seeds (1 to 8, worst
# layout 0.40 to 0.80 degrees; seed 7: 0.56). The anisotropic layout's large,
# unequal voxels hold fewer fibres and need more steps: its worst seed was
# 1.59 degrees off at 1 M, 0.99 at 1.5 M and 0.65 at 2 M; the other layouts'
# 0.80 at 1 M.
GLOBAL_TRACKING_SEED = 7
GLOBAL_TRACKING_ITERATIONS = {"anisotropic": 2000000}
GLOBAL_TRACKING_DEFAULT_ITERATIONS = 1000000
GTP = """<global_tracking_parameter_file>
  <parameter_set iterations="{iterations}" particle_length="0" particle_width="0" particle_weight="0.001"
    temp_start="0.1" temp_end="0.001" inexbalance="0" fiber_length="5" curvature_threshold="45"/>
</global_tracking_parameter_file>
"""


def check_layout(app, name, layout, fibre, folder):
    """Every consumer on the NIfTI file; the tensor path on the NRRD file too."""
    f = lambda file: os.path.join(folder, file)
    write_ones(f("mask.nii.gz"), layout["nifti"])

    for kind in ("nifti", "nrrd"):
        tensors = f(f"{kind}.dti")
        if run([app("VornTensorReconstruction"), "-i", layout[kind], "-o", tensors], f"{name} {kind}: tensors"):
            if run([app("VornStreamlineTractography"), "-i", tensors, "-o", f(f"{kind}_tensor.trk"), "--type", "Tensor",
                    "--min_tract_length", 4, "--fix_seed", "--seed_image", f("mask.nii.gz")],
                   f"{name} {kind}: tensor tracking"):
                check_tracks(f(f"{kind}_tensor.trk"), fibre, f"{name} {kind}: tensor streamlines")

    tracks = f("nifti_tensor.trk")
    if present(tracks, f"{name} nifti: tensor tracking") and run([app("VornFiberDirectionExtraction"), "-i", tracks, "-o", f("fde"),
                                       "--mask", f("mask.nii.gz"), "--only_mask_geometry"],
                                      f"{name}: fibre direction extraction"):
        # Peak NIfTI files hold RAS vectors (MRtrix3's convention).
        error = angle(centre_vector(f("fde_DIRECTIONS.nii.gz")), fibre)
        check(error < TOLERANCE, f"{name}: fibre direction extraction at {error:.2f} degrees")

    sh = f("qball.nii.gz")
    if not run([app("VornQballReconstruction"), "-i", layout["nifti"], "-o", f("qball"), "--sh_order", 6,
                "--output_sampled"], f"{name}: Q-ball"):
        return
    if run([app("VornStreamlineTractography"), "-i", sh, "-o", f("sh.trk"), "--type", "ODF", "--min_tract_length", 4,
            "--fix_seed", "--seed_image", f("mask.nii.gz")], f"{name}: SH tracking"):
        check_tracks(f("sh.trk"), fibre, f"{name}: ODF streamlines from the SH file")
    if present(f("qball.odf"), f"{name}: the Q-ball app with --output_sampled") and run(
            [app("VornStreamlineTractography"), "-i", f("qball.odf"), "-o", f("odf.trk"), "--type", "ODF",
             "--min_tract_length", 4, "--fix_seed", "--seed_image", f("mask.nii.gz")], f"{name}: ODF tracking"):
        check_tracks(f("odf.trk"), fibre, f"{name}: ODF streamlines from the ODF file")

    if run([app("VornOdfPeakExtraction"), "-i", sh, "-o", f("peaks"), "--shOrder", 6, "--numpeaks", 1],
           f"{name}: peak extraction") and \
            run([app("VornStreamlineTractography"), "-i", f("peaks_PEAKS.nrrd"), "-o", f("peaks.trk"), "--type",
                 "Peaks", "--min_tract_length", 4, "--fix_seed", "--seed_image", f("mask.nii.gz")],
                f"{name}: peak tracking"):
        check_tracks(f("peaks.trk"), fibre, f"{name}: peak streamlines")

    with open(f("run.gtp"), "w") as gtp:
        gtp.write(GTP.format(iterations=GLOBAL_TRACKING_ITERATIONS.get(name, GLOBAL_TRACKING_DEFAULT_ITERATIONS)))
    if run([app("VornGlobalTractography"), "-i", sh, "-o", f("gibbs.trk"), "--parameters", f("run.gtp"), "--mask",
            f("mask.nii.gz")], f"{name}: global tracking"):
        check_tracks(f("gibbs.trk"), fibre, f"{name}: global tracking", minimum=5)


# --- simulation ----------------------------------------------------------------

NSX = """<?xml version="1.0" encoding="utf-8"?>
<nerosim>
  <image>
    <basic>
      <size><x>{size}</x><y>{size}</y><z>{size}</z></size>
      <spacing><x>2</x><y>2</y><z>2</z></spacing>
      <origin><x>{origin[0]}</x><y>{origin[1]}</y><z>{origin[2]}</z></origin>
      <direction>{direction}</direction>
    </basic>
    <signalScale>300</signalScale>
    <artifacts><addnoise>false</addnoise></artifacts>
    <bvalue>1000</bvalue>
    <gradients>{gradients}</gradients>
    <compartments>
      <compartment><type>fiber</type><model>stick</model><d>0.0017</d><t2>100</t2><ID>1</ID></compartment>
      <compartment><type>non-fiber</type><model>ball</model><d>0.001</d><t2>100</t2><ID>3</ID></compartment>
    </compartments>
  </image>
</nerosim>
"""


def check_simulation(app, work, fibre_ras):
    """A bundle along a world direction, simulated on an oblique, permuted and
    mirrored grid: MRtrix3 finds the direction in the DWI the app writes."""
    folder = os.path.join(work, "nerosim")
    os.makedirs(folder, exist_ok=True)
    f = lambda file: os.path.join(folder, file)
    size = 9
    # The grid in LPS, as the toolkit's parameter file holds it: columns are the voxel axes.
    axes = rotation(0, 20) @ rotation(2, -35) @ np.array([[0, 0, 1.0], [-1.0, 0, 0], [0, 1.0, 0]])
    axes[:, 1] *= -1
    centre_lps = np.array([4.0, -6.0, 10.0])
    origin = centre_lps - axes @ (2.0 * np.full(3, (size - 1) / 2))
    golden = np.pi * (3 - 5 ** 0.5)
    scheme = ["<g0><x>0</x><y>0</y><z>0</z></g0>"]
    for k in range(30):
        z = 1 - (k + 0.5) / 30
        r = (1 - z * z) ** 0.5
        scheme.append(f"<g{k + 1}><x>{r * np.cos(golden * k)!r}</x><y>{r * np.sin(golden * k)!r}</y>"
                      f"<z>{z!r}</z></g{k + 1}>")
    direction = "".join(f"<d{i + 1}>{axes[i // 3, i % 3]!r}</d{i + 1}>" for i in range(9))
    with open(f("run.nsx"), "w") as nsx:
        nsx.write(NSX.format(size=size, origin=origin.tolist(), direction=direction, gradients="".join(scheme)))

    # Straight lines along the fibre through the grid's centre, written as a
    # .trk by nibabel (RAS mm).
    fibre = np.asarray(fibre_ras, float) / np.linalg.norm(fibre_ras)
    centre_ras = centre_lps * np.array([-1.0, -1.0, 1.0])
    u = np.cross(fibre, [0.0, 0.0, 1.0])
    u /= np.linalg.norm(u)
    v = np.cross(fibre, u)
    lines = []
    for a in np.arange(-6, 6.01, 1.0):
        for b in np.arange(-6, 6.01, 1.0):
            t = np.arange(-20, 20.01, 1.0)[:, None]
            lines.append((centre_ras + a * u + b * v + t * fibre).astype(np.float32))
    reference = nib.Nifti1Image(np.zeros((40, 40, 40), np.uint8), np.diag([1.0, 1.0, 1.0, 1.0]))
    header = {"dimensions": (40, 40, 40), "voxel_sizes": (1.0, 1.0, 1.0), "voxel_to_rasmm": reference.affine,
              "voxel_order": "RAS"}
    tractogram = nib.streamlines.Tractogram(lines, affine_to_rasmm=np.eye(4))
    nib.streamlines.save(tractogram, f("bundle.trk"), header=header)

    if not run([app("VornNerosim"), "-i", f("bundle.trk"), "-p", f("run.nsx"), "-o", f("sim.nii.gz"), "--fix_seed"],
               "Nerosim on an oblique grid"):
        return
    stem = f("sim")
    bvec = [p for p in (stem + ".bvec", stem + ".bvecs") if os.path.exists(p)]
    bval = [p for p in (stem + ".bval", stem + ".bvals") if os.path.exists(p)]
    if not check(bool(bvec) and bool(bval), "Nerosim wrote FSL gradient files beside its DWI"):
        return
    if run(["dwi2tensor", "-force", "-quiet", "-fslgrad", bvec[0], bval[0], f("sim.nii.gz"), f("sim_dt.nii.gz")],
           "dwi2tensor on the simulated DWI") and \
            run(["tensor2metric", "-force", "-quiet", "-vector", f("sim_v.nii.gz"), f("sim_dt.nii.gz")],
                "tensor2metric -vector"):
        error = angle(centre_vector(f("sim_v.nii.gz")), fibre)
        check(error < TOLERANCE, f"MRtrix3 finds the simulated bundle at {error:.2f} degrees")


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    apps = sys.argv[1]
    os.environ["VORN_GLOBAL_TRACKING_SEED"] = str(GLOBAL_TRACKING_SEED)
    app = lambda name: os.path.join(apps, name)
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="vorn_fibre_directions_")
    layouts_folder = os.path.join(work, "layouts")
    if not run([sys.executable, os.path.join(HERE, "make_fibre_layouts.py"), layouts_folder, "--shape", "12,12,12",
                "--directions", 90],
               "make_fibre_layouts.py"):
        return 1
    with open(os.path.join(layouts_folder, "layouts.json")) as manifest_file:
        manifest = json.load(manifest_file)
    fibre = np.asarray(manifest["fibre_ras"], float)
    for name, layout in manifest["layouts"].items():
        folder = os.path.join(work, "runs", name)
        os.makedirs(folder, exist_ok=True)
        check_layout(app, name, layout, fibre, folder)
    check_simulation(app, work, fibre)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
