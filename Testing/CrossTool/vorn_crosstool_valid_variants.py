#!/usr/bin/python3
"""Valid NIfTI and NRRD files of every layout a user's files hold, read
through the apps and compared with the peer's reading.

NIfTI (made by nibabel, nibabel's reading the answer): NIfTI-1 and NIfTI-2
DWIs with qfac -1 (qform and sform, qform only), big-endian, with header
extensions, qform only, sform only, int16 with scl_slope 1e-30, and nibabel's
own example_nifti2.nii.gz. Each goes through VornFormatConverter to a
NIfTI-1 file, which nibabel reads: the same affine and voxels (a DWI of
scaled values may be rescaled as a whole to fit its short voxels), the same
b-values and b-vectors. The NIfTI-2 DWI gives VornTensorReconstruction the
tensors of its NIfTI-1 copy, a NIfTI-2 SH image VornShToOdfImage the ODFs of
its copy.

NRRD (written here as text, the format definition the answer): DWIs with a
600-character "ITK:History:=" key, comments and CRLF line ends, "byte skip:
-1", "line skip" in a data file, detached headers (".nhdr") with a relative
raw and a gzip data file, the list axis first and last. Each goes through
VornFormatConverter to ".nrrd" (and the detached ones to ".nhdr" and back):
the voxels, the affine and the gradients as written. A device named ".dwi"
and a b-value of 1e30 are refused in one line.

Usage: vorn_crosstool_valid_variants.py <folder of the built apps> [<work folder>]
Exit code 0 when every check holds; each failed check is printed.
"""

import gzip
import os
import shutil
import subprocess
import sys

import nibabel as nib
import numpy as np

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crosstool_checks import check, read_nrrd, read_nrrd_image, script_main  # noqa: E402

EXAMPLE_NIFTI2 = "/usr/lib/python3/dist-packages/nibabel/tests/data/example_nifti2.nii.gz"
DIRECTIONS = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1], [0.7071, 0.7071, 0], [0, 0.7071, 0.7071],
                       [0.7071, 0, 0.7071]])
BVALS = np.array([0] + [1000] * 6)


def convert(apps, source, target):
    result = subprocess.run([apps("VornFormatConverter"), "-i", source, "-o", target], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, errors="replace", timeout=120)
    if not check(result.returncode == 0 and os.path.exists(target),
                 f"{os.path.basename(source)} -> {os.path.basename(target)} exits with 0"):
        print(result.stdout[-2000:])
        return False
    return True


def dwi_signal(shape):
    """A DWI of int16 voxels whose tensor turns with x: every fit type has
    something to find, and a mirrored axis shows."""
    x = np.arange(shape[0])[:, None, None] / max(1, shape[0] - 1)
    angle = np.pi / 2 * x + np.zeros(shape)
    volumes = []
    for g, b in zip(DIRECTIONS, BVALS):
        e1 = np.stack([np.cos(angle), np.sin(angle), 0.3 * np.ones(shape)], -1)
        e1 /= np.linalg.norm(e1, axis=-1, keepdims=True)
        along = (e1 @ g) ** 2
        adc = 0.0003 + 0.0014 * along
        volumes.append(1000 * np.exp(-b * adc))
    return np.round(np.stack(volumes, -1)).astype(np.int16)


def oblique(negative_qfac):
    c, s = np.cos(0.4), np.sin(0.4)
    affine = np.array([[2 * c, -2 * s, 0, -10], [2 * s, 2 * c, 0, 7], [0, 0, 2.5, 12], [0, 0, 0, 1.0]])
    if negative_qfac:
        affine[:3, 2] *= -1  # a left-handed voxel grid: qfac -1
    return affine


def write_fsl(stem):
    np.savetxt(stem + ".bval", BVALS[None], fmt="%d")
    np.savetxt(stem + ".bvec", DIRECTIONS.T, fmt="%.4f")


def nifti_variants(work):
    """(name, path, is a DWI): the NIfTI files of the table."""
    data = dwi_signal((6, 5, 4))
    made = []

    def save(name, image, dwi, extension=".nii"):
        path = os.path.join(work, name + extension)
        nib.save(image, path)
        if dwi:
            write_fsl(os.path.join(work, name))
        made.append((name, path, dwi))

    for cls, version in ((nib.Nifti1Image, 1), (nib.Nifti2Image, 2)):
        image = cls(data, oblique(True))
        image.header.set_qform(oblique(True), 1)
        image.header.set_sform(oblique(True), 1)
        check(image.header["pixdim"][0] == -1, f"NIfTI-{version} DWI made with qfac -1")
        save(f"nifti{version}_qfac", image, True)
        image = cls(data, oblique(True))
        image.header.set_qform(oblique(True), 1)
        image.header.set_sform(None, 0)
        save(f"nifti{version}_qform_only_qfac", image, True)
    # Big-endian (a NIfTI-1 DWI, compressed; a NIfTI-2 image).
    header = nib.Nifti1Header(endianness=">")
    image = nib.Nifti1Image(data, oblique(False), header)
    image.set_data_dtype(np.int16)
    image.header.set_qform(oblique(False), 1)
    save("nifti1_big_endian", image, True, ".nii.gz")
    header = nib.Nifti2Header(endianness=">")
    image = nib.Nifti2Image(data[..., 1].astype(np.float32) / 7, oblique(False), header)
    save("nifti2_big_endian_image", image, False)
    # Header extensions before the pixels.
    image = nib.Nifti1Image(data, oblique(False))
    image.header.extensions.append(nib.nifti1.Nifti1Extension("comment", b"acquired on a Tuesday" * 5))
    image.header.extensions.append(nib.nifti1.Nifti1Extension(6, b"<xml>an extension of its own</xml>"))
    save("nifti1_extensions", image, True)
    # qform only, sform only (different affines: each is the one that counts).
    image = nib.Nifti1Image(data[..., 0], None)
    image.header.set_qform(oblique(False), 2)
    image.header.set_sform(None, 0)
    save("nifti1_qform_only", image, False)
    image = nib.Nifti1Image(data[..., 0], None)
    image.header.set_sform(oblique(True), 2)
    image.header.set_qform(None, 0)
    save("nifti1_sform_only", image, False)
    image = nib.Nifti2Image(data[..., 0], None)
    image.header.set_sform(oblique(False), 2)
    image.header.set_qform(None, 0)
    save("nifti2_sform_only", image, False, ".nii.gz")
    # int16 scaled by a tiny scl_slope: an image and a DWI.
    for name, values, dwi in (("tiny_slope_image", data[..., 1], False), ("tiny_slope_dwi", data, True)):
        image = nib.Nifti1Image(values, oblique(False))
        image.set_data_dtype(np.int16)
        image.header.set_slope_inter(1e-30, 0)
        path = os.path.join(work, name + ".nii")
        nib.save(image, path)
        # nibabel writes the slope it is given into the header: the file holds it.
        check(abs(nib.load(path).dataobj.slope - 1e-30) < 1e-36, f"{name} made with scl_slope 1e-30")
        os.remove(path)
        save(name, image, dwi)
    shutil.copy(EXAMPLE_NIFTI2, os.path.join(work, "example_nifti2.nii.gz"))
    made.append(("example_nifti2", os.path.join(work, "example_nifti2.nii.gz"), False))
    return made


def nifti(apps, work):
    for name, path, dwi in nifti_variants(work):
        target = os.path.join(work, name + "-out.nii")
        if not convert(apps, path, target):
            continue
        control, ours = nib.load(path), nib.load(target)
        expected, got = control.get_fdata(), ours.get_fdata()
        check(np.allclose(ours.affine, control.affine, atol=1e-4),
              f"{name}: the affine is nibabel's ({np.round(ours.affine[:3], 3).tolist()})")
        if not check(expected.shape == got.shape, f"{name}: extents {got.shape} are nibabel's {expected.shape}"):
            continue
        if np.issubdtype(control.get_data_dtype(), np.integer) and control.dataobj.slope == 1:
            check(np.array_equal(expected, got), f"{name}: every voxel is nibabel's")
        elif dwi:
            # Scaled values in short voxels: rescaled as a whole, never mirrored.
            factor = np.sum(got * expected) / np.sum(expected * expected)
            check(np.allclose(got, factor * expected, rtol=0, atol=abs(factor) * np.abs(expected).max() * 1e-4 + 0.5),
                  f"{name}: the voxels are nibabel's scaled by one factor ({factor:.4g})")
        else:
            check(np.allclose(got, expected, rtol=1e-6, atol=0), f"{name}: every voxel is nibabel's")
        if dwi:
            stem = target[: -len(".nii")]
            check(np.allclose(np.loadtxt(stem + ".bvals"), BVALS), f"{name}: the b-values as stored")
            check(np.allclose(np.loadtxt(stem + ".bvecs"), DIRECTIONS.T, atol=1e-4), f"{name}: the b-vectors as stored")

    # The NIfTI-2 DWI gives the tensors of its NIfTI-1 copy.
    tensors = {}
    for version in (1, 2):
        source = os.path.join(work, f"nifti{version}_qfac.nii")
        target = os.path.join(work, f"tensors{version}.dti")
        result = subprocess.run([apps("VornTensorReconstruction"), "-i", source, "-o", target],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
        if check(result.returncode == 0 and os.path.exists(target), f"tensors of the NIfTI-{version} DWI"):
            tensors[version] = read_nrrd(target)[0]
        else:
            print(result.stdout[-2000:])
    if len(tensors) == 2:
        check(np.allclose(tensors[1], tensors[2], rtol=1e-5, atol=1e-9),
              "the NIfTI-2 DWI's tensors are its NIfTI-1 copy's")

    # SH coefficients (the model readers' route): NIfTI-2 gives the ODFs of its NIfTI-1 copy.
    coefficients = np.random.default_rng(4).random((3, 3, 2, 15)).astype(np.float32)
    coefficients[..., 0] = 1
    odfs = []
    for cls, version in ((nib.Nifti1Image, 1), (nib.Nifti2Image, 2)):
        source = os.path.join(work, f"sh{version}.nii")
        nib.save(cls(coefficients, oblique(False)), source)
        target = os.path.join(work, f"odf{version}.odf")
        result = subprocess.run([apps("VornShToOdfImage"), "-i", source, "-o", target], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=300)
        if check(result.returncode == 0 and os.path.exists(target), f"ODFs of the NIfTI-{version} SH image"):
            odfs.append(read_nrrd(target)[0])
        else:
            print(result.stdout[-2000:])
    if len(odfs) == 2:
        check(np.array_equal(odfs[0], odfs[1]), "the NIfTI-2 SH image's ODFs are its NIfTI-1 copy's")


NRRD_SHAPE = (5, 4, 3)
NRRD_GRADIENTS = DIRECTIONS[:4]


def nrrd_header(lines, newline="\n"):
    return (newline.join(["NRRD0005"] + lines) + newline + newline).encode()


def nrrd_lines(list_axis_last, data_file=None, encoding="raw", extra=()):
    sizes = list(NRRD_SHAPE) + [4] if list_axis_last else [4] + list(NRRD_SHAPE)
    directions = ["(1.5,0,0)", "(0,-2,0.1)", "(0,0.125,2.5)"]
    directions = directions + ["none"] if list_axis_last else ["none"] + directions
    kinds = "space space space list" if list_axis_last else "list space space space"
    lines = ["# made by hand, as the format definition has it", "type: short", "dimension: 4",
             "space: left-posterior-superior", "sizes: " + " ".join(map(str, sizes)),
             "space directions: " + " ".join(directions), "kinds: " + kinds, "endian: little",
             "encoding: " + encoding, "space origin: (3,-4,5)"]
    lines += list(extra)
    if data_file:
        lines.append("data file: " + data_file)
    lines += ["modality:=DWMRI", "DWMRI_b-value:=1000"]
    lines += ["DWMRI_gradient_%04d:=%g %g %g" % ((i,) + tuple(g)) for i, g in enumerate(NRRD_GRADIENTS)]
    return lines


def nrrd_values(list_axis_last):
    """The voxels, x fastest, in file order, and as (x, y, z, volume)."""
    grid = np.arange(np.prod(NRRD_SHAPE) * 4, dtype="<i2").reshape((4,) + NRRD_SHAPE[::-1]) * 3 - 100
    voxels = grid.transpose(3, 2, 1, 0)  # x, y, z, volume
    stored = voxels.transpose(3, 2, 1, 0) if list_axis_last else voxels.transpose(2, 1, 0, 3)
    return np.ascontiguousarray(stored).tobytes(), voxels


def nrrd_variants(work):
    """(name, header path, voxels as x, y, z, volume)."""
    made = []

    def write(name, blob, files=()):
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(blob)
        for file_name, content in files:
            os.makedirs(os.path.dirname(os.path.join(work, file_name)), exist_ok=True)
            with open(os.path.join(work, file_name), "wb") as f:
                f.write(content)
        return path

    for last in (False, True):
        data, voxels = nrrd_values(last)
        order = "last" if last else "first"
        made.append((f"list axis {order}", write(f"list_{order}.nrrd", nrrd_header(nrrd_lines(last)) + data), voxels))
    data, voxels = nrrd_values(True)
    history = "ITK:History:=" + "resampled with care; " * 30
    made.append(("a 600-character ITK:History key",
                 write("history.dwi", nrrd_header(nrrd_lines(True, extra=[history])) + data), voxels))
    made.append(("comments and CRLF line ends",
                 write("crlf.nrrd", nrrd_header(nrrd_lines(True, extra=["# a comment", "#"]), "\r\n") + data),
                 voxels))
    made.append(("byte skip -1",
                 write("skip.nrrd", nrrd_header(nrrd_lines(True, extra=["byte skip: -1"])) + b"junk\n" * 9 + data),
                 voxels))
    made.append(("line skip in a data file",
                 write("lines.nhdr", nrrd_header(nrrd_lines(True, "lines.raw", extra=["line skip: 2"])),
                       [("lines.raw", b"a first text line\nand a second\n" + data)]), voxels))
    made.append(("a detached header, relative raw data",
                 write("detached.nhdr", nrrd_header(nrrd_lines(True, "data/detached.raw")),
                       [("data/detached.raw", data)]), voxels))
    made.append(("a detached header, gzip data",
                 write("zipped.nhdr", nrrd_header(nrrd_lines(False, "zipped.raw.gz", "gzip")),
                       [("zipped.raw.gz", gzip.compress(nrrd_values(False)[0]))]), voxels))
    return made


def expected_affine():
    directions = np.array([[1.5, 0, 0], [0, -2, 0.1], [0, 0.125, 2.5]]).T
    affine = np.eye(4)
    affine[:3, :3] = directions
    affine[:3, 3] = [3, -4, 5]
    return affine


def gradients(fields):
    keys = sorted(k for k in fields if k.startswith("DWMRI_gradient_"))
    return np.array([[float(v) for v in fields[k].split()] for k in keys])


def nrrd(apps, work):
    for what, path, voxels in nrrd_variants(work):
        target = os.path.join(work, os.path.basename(path).split(".")[0] + "-out.nrrd")
        if not convert(apps, path, target):
            continue
        values, affine, fields = read_nrrd_image(target)
        check(values.shape == voxels.shape and np.array_equal(values, voxels), f"{what}: every voxel as written")
        check(np.allclose(affine, expected_affine(), atol=1e-6), f"{what}: the affine as written")
        check(fields.get("modality") == "DWMRI" and np.allclose(gradients(fields), NRRD_GRADIENTS, atol=1e-6)
              and abs(float(fields.get("DWMRI_b-value", "nan")) - 1000) < 1e-3,
              f"{what}: read as a DWI, its gradients and b-value as written")

    # A DWI written as a detached header keeps its gradients, and reads back.
    source = os.path.join(work, "list_last-out.nrrd")
    detached = os.path.join(work, "written.nhdr")
    again = os.path.join(work, "written-again.nrrd")
    if convert(apps, source, detached) and convert(apps, detached, again):
        with open(detached, errors="replace") as f:
            header = f.read()
        check("modality:=DWMRI" in header and header.count("DWMRI_gradient_") == 4,
              "a DWI written as .nhdr keeps its DWMRI_ keys")
        expected_values, expected_grid, _ = read_nrrd_image(source)
        values, affine, fields = read_nrrd_image(again)
        check(np.array_equal(values, expected_values) and np.allclose(affine, expected_grid)
              and np.allclose(gradients(fields), NRRD_GRADIENTS, atol=1e-6),
              "the .nhdr DWI reads back as the DWI it was written from")


def refused(apps, work):
    """What the format forbids, refused in one line naming the file: a device
    that never ends (no regular file; under a memory limit, so that a reader
    that grows without end fails the check rather than the machine) and a
    b-value no DWI can hold."""
    endless = os.path.join(work, "zero.dwi")
    os.symlink("/dev/zero", endless)
    data, _ = nrrd_values(True)
    huge = os.path.join(work, "huge-b.nrrd")
    with open(huge, "wb") as f:
        f.write(nrrd_header([line.replace("DWMRI_b-value:=1000", "DWMRI_b-value:=1e30")
                             for line in nrrd_lines(True)]) + data)

    def limited():
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))

    for path, reason in ((endless, "is not a regular file"), (huge, "the largest a DWI holds")):
        target = os.path.join(work, os.path.basename(path) + "-out.nrrd")
        try:
            result = subprocess.run([apps("VornFormatConverter"), "-i", path, "-o", target], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True, errors="replace", timeout=60,
                                    preexec_fn=limited)
            lines = [line for line in result.stderr.splitlines() if line.strip()]
            check(result.returncode == 1 and len(lines) == 1 and path in lines[0] and reason in lines[0]
                  and not os.path.exists(target), f"{os.path.basename(path)} refused in one line: {lines}")
        except subprocess.TimeoutExpired:
            check(False, f"{os.path.basename(path)} refused within 60 s")


def main():
    return script_main(__doc__, "vorn-valid-variants-", [nifti, nrrd, refused])


if __name__ == "__main__":
    sys.exit(main())
