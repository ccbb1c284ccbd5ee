#!/usr/bin/python3
"""Tractograms and images the toolkit writes, read by other tools.

nibabel (and DIPY on top of it) must place every streamline point and every
voxel where the toolkit placed it, for images whose direction matrix is the
identity, flipped (RAS, LAS) or oblique. Points are compared in RAS mm; the
toolkit's world is LPS, so a toolkit point (x, y, z) is RAS (-x, -y, z).

Usage: vorn_crosstool_orientation.py <folder of the built apps> [<work folder>]
Exit code 0 when every check holds; each failed check is printed.
"""

import os
import struct
import sys
import tempfile
import warnings

import nibabel as nib
import numpy as np
from nibabel.streamlines import Tractogram

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crosstool_checks import Apps, check, failures, rotation, summary  # noqa: E402,F401

warnings.simplefilter("ignore")  # nibabel's header notes are expected here

NIBABEL_DATA = os.path.join(os.path.dirname(nib.__file__), "tests", "data")
SHAPE = (12, 12, 12)
MASK_BOX = (slice(2, 7), slice(4, 10), slice(1, 9))  # off-centre: a mirrored grid misses it



def affine(linear, offset):
    a = np.eye(4)
    a[:3, :3] = linear
    a[:3, 3] = offset
    return a


# NIfTI affines (voxel index to RAS mm). "LPS": the identity direction matrix of
# the toolkit's world; "RAS" and "LAS": flipped; "oblique": rotated and sheared by
# nothing but the rotations, with unequal voxel sizes.
GEOMETRIES = {
    "LPS": affine(np.diag([-2.0, -2.0, 2.0]), [30, 25, -10]),
    "RAS": affine(np.diag([2.0, 2.0, 2.0]), [-12, -14, -10]),
    "LAS": affine(np.diag([-2.0, 2.0, 2.0]), [14, -11, 3]),
    "oblique": affine(rotation(2, 25) @ rotation(0, 15) @ np.diag([2.0, 2.2, 2.5]), [-7, 12, -20]),
}


def to_voxels(points_ras, aff):
    return nib.affines.apply_affine(np.linalg.inv(aff), points_ras)


def fraction_in_mask(points_ras, aff, mask, tolerance=1e-3):
    """The share of points that lie in a mask voxel, its faces included: a
    tracker may stop right on the border between a mask voxel and the next."""
    voxels = to_voxels(points_ras, aff)
    hit = np.zeros(len(voxels), dtype=bool)
    for shift in np.array(np.meshgrid([-1, 1], [-1, 1], [-1, 1])).T.reshape(-1, 3):
        index = np.floor(voxels + 0.5 + shift * tolerance).astype(int)
        inside = np.all((index >= 0) & (index < np.array(mask.shape)), axis=1)
        hit[inside] |= mask[tuple(index[inside].T)] > 0
    return hit.mean() if len(hit) else 0.0


def same_grid(path, aff, what):
    image = nib.load(path)
    centres = np.array([[0, 0, 0], [11, 0, 0], [0, 11, 0], [0, 0, 11], [5, 7, 3]], dtype=float)
    written = nib.affines.apply_affine(image.affine, centres)
    expected = nib.affines.apply_affine(aff, centres)
    error = np.abs(written - expected).max()
    check(image.shape[:3] == SHAPE and error < 1e-3,
          f"{what}: voxel centres at the input's RAS positions (largest error {error:.2g} mm)")


def all_points(tractogram_path):
    streamlines = nib.streamlines.load(tractogram_path).streamlines
    return streamlines, (np.concatenate(list(streamlines)) if len(streamlines) else np.zeros((0, 3)))


def check_dipy(trk, reference, what):
    from dipy.io.streamline import load_tractogram
    from dipy.io.utils import is_header_compatible
    try:
        # DIPY refuses a file with False (header against reference) or an exception.
        loaded = load_tractogram(trk, reference, bbox_valid_check=True) is not False
    except Exception as error:
        print(f"      DIPY: {error}")
        loaded = False
    check(loaded, f"{what}: DIPY's load_tractogram reads it against {os.path.basename(reference)}")
    check(is_header_compatible(trk, reference), f"{what}: DIPY finds its header compatible with the image")


def check_tracked(trk, reference, aff, mask, what):
    """A tractogram tracked inside the mask: every point in a mask voxel, and
    DIPY reads it against the reference image."""
    streamlines, points = all_points(trk)
    inside = fraction_in_mask(points, aff, mask)
    check(len(streamlines) > 0 and inside == 1.0,
          f"{what}: {len(streamlines)} streamlines, {100 * inside:.1f} % of the points in mask voxels")
    check_dipy(trk, reference, f"{what} .trk")


# --- inputs ------------------------------------------------------------------

def gradient_table():
    """b=0 twice, then 30 directions of b=1000 spread on the sphere."""
    n = 30
    k = np.arange(n) + 0.5
    polar = np.arccos(1 - k / n)  # half sphere
    azimuth = np.pi * (1 + 5 ** 0.5) * k
    directions = np.stack([np.sin(polar) * np.cos(azimuth), np.sin(polar) * np.sin(azimuth), np.cos(polar)], 1)
    bvecs = np.vstack([np.zeros((2, 3)), directions])
    bvals = np.array([0, 0] + [1000] * n)
    return bvals, bvecs


def write_phantom(folder, aff):
    """A DWI in which every voxel holds one fiber along voxel axis k, a mask box
    in its middle, each as NIfTI with FSL bval/bvec files."""
    bvals, bvecs = gradient_table()
    # FSL gradients are in voxel axes, x mirrored when the affine keeps handedness.
    voxel_gradients = bvecs.copy()
    if np.linalg.det(aff[:3, :3]) > 0:
        voxel_gradients[:, 0] *= -1
    tensor = np.diag([0.3e-3, 0.3e-3, 1.7e-3])
    signal = 1000 * np.exp(-bvals * np.einsum("ni,ij,nj->n", voxel_gradients, tensor, voxel_gradients))
    dwi = np.broadcast_to(np.rint(signal).astype(np.int16), SHAPE + (len(bvals),)).copy()
    image = nib.Nifti1Image(dwi, aff)
    image.header.set_qform(aff, 1)
    image.header.set_sform(aff, 1)
    nib.save(image, os.path.join(folder, "dwi.nii.gz"))
    np.savetxt(os.path.join(folder, "dwi.bval"), bvals[None], fmt="%d")
    np.savetxt(os.path.join(folder, "dwi.bvec"), bvecs.T, fmt="%.6f")
    mask = np.zeros(SHAPE, dtype=np.uint8)
    mask[MASK_BOX] = 1
    mask_image = nib.Nifti1Image(mask, aff)
    mask_image.header.set_qform(aff, 1)
    mask_image.header.set_sform(aff, 1)
    nib.save(mask_image, os.path.join(folder, "mask.nii.gz"))
    return mask


GTP = """<global_tracking_parameter_file>
  <parameter_set iterations="200000" particle_length="0" particle_width="0" particle_weight="0.001"
    temp_start="0.1" temp_end="0.001" inexbalance="0" fiber_length="5" curvature_threshold="45"/>
</global_tracking_parameter_file>
"""


# --- checks ------------------------------------------------------------------

def check_apps(apps, work):
    for name, aff in GEOMETRIES.items():
        folder = os.path.join(work, name)
        os.makedirs(folder, exist_ok=True)
        f = lambda file: os.path.join(folder, file)
        mask = write_phantom(folder, aff)

        if apps.run("VornTensorReconstruction", "-i", f("dwi.nii.gz"), "-o", f("tensors.dti")):
            if apps.run("VornDiffusionIndices", "-i", f("tensors.dti"), "-o", f("fa.nii.gz"), "--index", "fa"):
                same_grid(f("fa.nii.gz"), aff, f"{name}: FA of the tensor app")
            if apps.run("VornStreamlineTractography", "-i", f("tensors.dti"), "-o", f("tracks.trk"),
                        "--type", "Tensor", "--seed_image", f("mask.nii.gz"), "--tracking_mask", f("mask.nii.gz"),
                        "--min_tract_length", 4, "--fix_seed"):
                check_tracked(f("tracks.trk"), f("mask.nii.gz"), aff, mask, f"{name}: streamline tractography")
                if apps.run("VornTractDensity", "-i", f("tracks.trk"), "-o", f("density.nii.gz"),
                            "--reference_image", f("mask.nii.gz")):
                    same_grid(f("density.nii.gz"), aff, f"{name}: tract density")
                    density = np.asarray(nib.load(f("density.nii.gz")).dataobj)
                    check(density.max() > 0 and not np.any((density > 0) & (mask == 0)),
                          f"{name}: the toolkit reads its .trk back into the mask's voxels")

        if apps.run("VornQballReconstruction", "-i", f("dwi.nii.gz"), "-o", f("qball")):
            same_grid(f("qball.nii.gz"), aff, f"{name}: Q-ball coefficients")
            with open(f("run.gtp"), "w") as gtp:
                gtp.write(GTP)
            if apps.run("VornGlobalTractography", "-i", f("qball.nii.gz"), "-o", f("gibbs.trk"),
                        "--parameters", f("run.gtp"), "--mask", f("mask.nii.gz")):
                check_tracked(f("gibbs.trk"), f("qball.nii.gz"), aff, mask, f"{name}: global tractography")


def voxel_centre_streamlines(aff):
    """Streamlines through chosen voxel centres, in RAS mm."""
    paths = [[(3, 3, 3), (4, 3, 3), (5, 4, 3), (6, 5, 4)], [(8, 8, 8), (8, 7, 6)], [(0, 11, 5), (11, 0, 6)]]
    return [nib.affines.apply_affine(aff, np.array(p, dtype=float)).astype(np.float32) for p in paths]


def trk_header(aff, voxel_order=None):
    zooms = np.sqrt((aff[:3, :3] ** 2).sum(0))
    return {nib.streamlines.Field.VOXEL_TO_RASMM: aff.astype(np.float32),
            nib.streamlines.Field.VOXEL_SIZES: zooms.astype(np.float32),
            nib.streamlines.Field.DIMENSIONS: np.array(SHAPE, dtype=np.int16),
            nib.streamlines.Field.VOXEL_ORDER: voxel_order or "".join(nib.aff2axcodes(aff))}


def read_vtk_polydata(path):
    """Points and lines of a legacy VTK poly-data file (ASCII or binary)."""
    with open(path, "rb") as f:
        data = f.read()
    lines = data.split(b"\n", 4)
    binary = lines[2].strip().upper() == b"BINARY"
    position = len(b"\n".join(lines[:4])) + 1

    def next_line():
        nonlocal position
        end = data.index(b"\n", position)
        line = data[position:end].decode().split()
        position = end + 1
        return line

    def values(count, kind):
        nonlocal position
        if binary:
            size = struct.calcsize(kind)
            block = struct.unpack(f">{count}{kind}", data[position:position + count * size])
            position += count * size
            if position < len(data) and data[position:position + 1] == b"\n":
                position += 1
            return np.array(block)
        found = []
        while len(found) < count:
            found += next_line()
        return np.array(found, dtype=float)

    kinds = {"float": "f", "double": "d", "vtktypeint64": "q", "int": "i", "vtkidtype": "q"}
    points, offsets, connectivity, legacy_lines = None, None, None, None
    while position < len(data):
        line = next_line()
        if not line:
            continue
        if line[0] == "POINTS":
            points = values(3 * int(line[1]), kinds[line[2].lower()]).reshape(-1, 3)
        elif line[0] == "LINES":
            count, size = int(line[1]), int(line[2])
            if data.startswith(b"OFFSETS", position):  # file version 5: offsets, then connectivity
                offsets = values(count, kinds[next_line()[1].lower()]).astype(int)
                connectivity = values(size, kinds[next_line()[1].lower()]).astype(int)
            else:  # older versions: per line its point count, then its point ids
                legacy_lines = values(size, "i").astype(int)
        elif line[0] in ("CELL_DATA", "POINT_DATA", "METADATA"):
            break
    fibers = []
    if offsets is not None:
        for a, b in zip(offsets[:-1], offsets[1:]):
            fibers.append(points[connectivity[a:b]])
    elif legacy_lines is not None:
        i = 0
        while i < len(legacy_lines):
            n = legacy_lines[i]
            fibers.append(points[legacy_lines[i + 1:i + 1 + n]])
            i += n + 1
    return fibers


def largest_difference(a, b):
    if len(a) != len(b) or any(len(x) != len(y) for x, y in zip(a, b)):
        return np.inf
    return max((np.abs(np.asarray(x, float) - np.asarray(y, float)).max() for x, y in zip(a, b)), default=0.0)


def check_conversions(apps, work):
    folder = os.path.join(work, "conversions")
    os.makedirs(folder, exist_ok=True)
    f = lambda file: os.path.join(folder, file)
    lps = np.diag([-1.0, -1.0, 1.0])

    # Voxel centres of each grid written by nibabel as .tck (RAS mm, no header
    # geometry) and as .trk in the grid's own voxel order and in "LPS" order.
    for name, aff in GEOMETRIES.items():
        expected = voxel_centre_streamlines(aff)
        tractogram = Tractogram(expected, affine_to_rasmm=np.eye(4))
        nib.streamlines.save(tractogram, f(f"{name}.tck"))
        if apps.run("VornFormatConverter", "-i", f(f"{name}.tck"), "-o", f(f"{name}-from-tck.trk")):
            error = largest_difference(nib.streamlines.load(f(f"{name}-from-tck.trk")).streamlines, expected)
            check(error < 1e-3, f"{name}: .tck read and written as .trk, points within 1e-3 mm ({error:.2g})")
        if apps.run("VornFormatConverter", "-i", f(f"{name}.tck"), "-o", f("out.fib")):
            error = largest_difference([p @ lps for p in read_vtk_polydata(f("out.fib"))], expected)
            check(error < 1e-3, f"{name}: .tck read at its RAS positions ({error:.2g})")
        for order in (None, "LPS"):
            source = f(f"{name}-{order or 'own'}.trk")
            nib.streamlines.save(tractogram, source, header=trk_header(aff, order))
            what = f"{name} .trk in {order or 'its own'} voxel order"
            if apps.run("VornFormatConverter", "-i", source, "-o", f("out.trk")):
                error = largest_difference(nib.streamlines.load(f("out.trk")).streamlines, expected)
                check(error < 1e-4, f"{what}: read and written back, points within 1e-4 mm ({error:.2g})")
            if apps.run("VornFormatConverter", "-i", source, "-o", f("out.fib")):
                world = [p @ lps for p in read_vtk_polydata(f("out.fib"))]
                error = largest_difference(world, expected)
                check(error < 1e-4, f"{what}: read at the RAS positions nibabel gives ({error:.2g})")

    # nibabel's own test files.
    for name in ("standard.trk", "standard.LPS.trk", "complex.trk"):
        source = os.path.join(NIBABEL_DATA, name)
        expected = nib.streamlines.load(source).streamlines
        if apps.run("VornFormatConverter", "-i", source, "-o", f("out.trk")):
            error = largest_difference(nib.streamlines.load(f("out.trk")).streamlines, expected)
            check(error < 1e-4, f"nibabel's {name}: read and written back, points within 1e-4 mm ({error:.2g})")
        if apps.run("VornFormatConverter", "-i", source, "-o", f("out.fib")):
            error = largest_difference([p @ lps for p in read_vtk_polydata(f("out.fib"))], expected)
            check(error < 1e-4, f"nibabel's {name}: read at the RAS positions nibabel gives ({error:.2g})")


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    apps = Apps(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="vorn-crosstool-") as temporary:
        work = sys.argv[2] if len(sys.argv) > 2 else temporary
        check_conversions(apps, work)
        check_apps(apps, work)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
