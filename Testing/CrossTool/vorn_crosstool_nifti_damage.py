#!/usr/bin/python3
"""Damaged and unusual NIfTI files through the apps, nibabel as the control.

Each damaged file is made here from a small oblique image (or a DWI with its
FSL files): vox_offset below the pixels of a single file (0, negative, NaN,
huge, inside the header), an extent of 0 or below, no magic in a ".nii" or
".nii.gz", a datatype that is none. Each is refused by the image route
(VornFormatConverter) and the DWI route (VornTensorReconstruction): exit 1, one
line naming the file and the reason, no library's location or prefix before
it, no output. nibabel refuses the same files, but for vox_offset 0, where it
reads the header as pixels, and an extent of 0, which it reads as an empty
array.

Files that are sound read as nibabel reads them: vox_offset with a fraction
(nibabel drops it); scl_slope 0 or NaN (no scaling, whatever scl_inter
holds); integer voxels with scl_slope and scl_inter (nibabel's
functional.nii, a DWI so stored, and dcm2niix -z n of a Philips-like series
with a rescale slope): values after scaling. Upper-case names (UP.NII.GZ,
P.NII, X.NRRD, T.DTI, FA.NII.GZ) are read and written with the name kept.

Usage: vorn_crosstool_nifti_damage.py <folder of the built apps> [<work folder>]
Exit code 0 when every check holds; each failed check is printed.
"""

import gzip
import os
import struct
import subprocess
import sys
import tempfile

import nibabel as nib
import numpy as np

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crosstool_checks import check, summary  # noqa: E402
import vorn_crosstool_dicom as dicom  # noqa: E402

FUNCTIONAL = "/usr/lib/python3/dist-packages/nibabel/tests/data/functional.nii"
BVALS = "0 1000 1000 1000 1000 1000 1000\n"
BVECS = "0 1 0 0 0.7071 0 0.7071\n0 0 1 0 0.7071 0.7071 0\n0 0 0 1 0 0.7071 0.7071\n"


def oblique_affine():
    c, s = np.cos(0.3), np.sin(0.3)
    return np.array([[2 * c, -2 * s, 0, -4], [2 * s, 2 * c, 0, 3], [0, 0, 2.5, 10], [0, 0, 0, 1]])


def image_bytes(data, slope=None, inter=None):
    """A single-file NIfTI-1 of data, oblique (sform and qform), as bytes."""
    image = nib.Nifti1Image(data, oblique_affine())
    image.header.set_sform(oblique_affine(), 1)
    image.header.set_qform(oblique_affine(), 1)
    if slope is not None:
        image.header.set_slope_inter(slope, inter)
    return bytearray(image.to_bytes())


def small_image():
    return np.arange(4 * 3 * 2, dtype=np.int16).reshape(4, 3, 2) * 7 + 100


def small_dwi():
    rng = np.random.default_rng(7)
    b0 = 1000 + rng.integers(0, 200, (4, 3, 2))
    decay = np.array([1, 0.5, 0.55, 0.6, 0.52, 0.58, 0.54])
    return (b0[..., None] * decay).astype(np.int16)


def edited(blob, offset, fmt, *values):
    blob = bytearray(blob)
    blob[offset:offset + struct.calcsize(fmt)] = struct.pack(fmt, *values)
    return blob


def write(path, blob, compressed=False):
    with open(path, "wb") as f:
        f.write(gzip.compress(bytes(blob), mtime=0) if compressed else blob)


def write_fsl(stem):
    with open(stem + ".bvals", "w") as f:
        f.write(BVALS)
    with open(stem + ".bvecs", "w") as f:
        f.write(BVECS)


def run(command, timeout=120):
    try:
        result = subprocess.run([str(c) for c in command], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, errors="replace", timeout=timeout)
        return result.returncode, result.stdout, result.stderr
    except subprocess.TimeoutExpired:
        return "timeout", "", ""


def nibabel_reads(path):
    try:
        np.asarray(nib.load(path).dataobj)
        return True
    except Exception:  # nibabel's refusals are of many kinds
        return False


def one_line_refusal(name, code, out, err, path, output):
    """Exit 1, the reason in one line naming the file, nothing written."""
    text = (out + err).strip()
    lines = [line for line in err.strip().splitlines() if line.strip()]
    check(code == 1, f"{name}: exit 1 (got {code})")
    check(len(lines) == 1, f"{name}: one line on stderr: {err.strip()!r}")
    check(path in text, f"{name}: the message names the file")
    check(not any(noise in text for noise in (".cxx", ".cpp:", "(0x", "** ERROR", "WARNING:", "ITK ERROR")),
          f"{name}: no source location or library prefix: {text!r}")
    check(not os.path.exists(output), f"{name}: nothing written")


# name, the edit (offset, format, value), whether nibabel reads the file
DAMAGE = [
    ("vox_offset 0", (108, "<f", 0.0), True),           # nibabel reads the header bytes as pixels
    ("vox_offset -1000", (108, "<f", -1000.0), False),
    ("vox_offset NaN", (108, "<f", float("nan")), False),
    ("vox_offset 1e20", (108, "<f", 1e20), False),
    ("vox_offset 348", (108, "<f", 348.0), False),
    ("dim[1] 0", (42, "<h", 0), True),                  # nibabel reads an empty array
    ("dim[1] -3", (42, "<h", -3), False),
    ("datatype 77", (70, "<h", 77), False),
    ("no magic", (344, "4s", b"n+7\0"), False),
]


def damaged(work, apps):
    converter = os.path.join(apps, "VornFormatConverter")
    tensors = os.path.join(apps, "VornTensorReconstruction")
    for compressed in (False, True):
        ext = ".nii.gz" if compressed else ".nii"
        for number, (name, (offset, fmt, value), nibabel_takes) in enumerate(DAMAGE):
            label = f"{name} ({ext})"
            image = os.path.join(work, f"image{number}{ext}")
            write(image, edited(image_bytes(small_image()), offset, fmt, value), compressed)
            if not compressed:
                check(nibabel_reads(image) == nibabel_takes,
                      f"{label}: nibabel {'reads' if nibabel_takes else 'refuses'} it")
            output = os.path.join(work, f"out{number}.nrrd")
            one_line_refusal(f"{label}, image", *run([converter, "-i", image, "-o", output]), image, output)

            dwi = os.path.join(work, f"dwi{number}{ext}")
            write(dwi, edited(image_bytes(small_dwi()), offset, fmt, value), compressed)
            write_fsl(os.path.join(work, f"dwi{number}"))
            output = os.path.join(work, f"tensors{number}.dti")
            one_line_refusal(f"{label}, DWI", *run([tensors, "-i", dwi, "-o", output]), dwi, output)


def same_reading(name, ours_path, control_path, tolerance, one_factor=False):
    """Our output holds what nibabel reads from the control, within
    tolerance(values); one_factor: times the one factor with which a DWI's
    fractional values are held as short (DiffusionImageShortConversion)."""
    ours, control = nib.load(ours_path), nib.load(control_path)
    a, b = ours.get_fdata(), control.get_fdata()
    check(a.shape == b.shape, f"{name}: shape {a.shape} as nibabel's {b.shape}")
    if a.shape == b.shape:
        if one_factor:
            b = b * (32767.0 / np.max(np.abs(b)))
        difference = float(np.max(np.abs(a - b))) if a.size else 0.0
        check(difference <= tolerance(b), f"{name}: values as nibabel reads them (largest difference {difference})")
    check(np.allclose(ours.affine, control.affine, atol=1e-4), f"{name}: affine as nibabel's")


def sound(work, apps):
    converter = os.path.join(apps, "VornFormatConverter")
    relative = lambda values: 1e-6 * max(1.0, float(np.max(np.abs(values))))  # noqa: E731  (float32 output)

    # vox_offset with a fraction: the pixels begin at its whole part.
    path = os.path.join(work, "fraction.nii")
    write(path, edited(image_bytes(small_image()), 108, "<f", 352.5))
    output = os.path.join(work, "fraction_out.nii.gz")
    if check(run([converter, "-i", path, "-o", output])[0] == 0, "vox_offset 352.5: read"):
        same_reading("vox_offset 352.5", output, path, lambda v: 0)

    # scl_slope 0 or not a number: stored unscaled, whatever scl_inter holds
    # (ITK's IO added scl_inter all the same).
    for slope in (0.0, float("nan")):
        for route in ("image", "dwi"):
            path = os.path.join(work, f"unscaled_{route}_{slope}.nii")
            write(path, edited(edited(image_bytes(small_image() if route == "image" else small_dwi()),
                                      112, "<f", slope), 116, "<f", 5.0))
            if route == "dwi":
                write_fsl(path[:-4])
            output = os.path.join(work, f"unscaled_{route}_{slope}_out.nii.gz")
            if check(run([converter, "-i", path, "-o", output])[0] == 0, f"scl_slope {slope}, {route}: read"):
                same_reading(f"scl_slope {slope}, scl_inter 5, {route}", output, path, lambda v: 0)

    # nibabel's functional.nii: int16, scaled.
    output = os.path.join(work, "functional_out.nii.gz")
    code, out, err = run([converter, "-i", FUNCTIONAL, "-o", output])
    if check(code == 0, f"functional.nii: read ({err.strip()[-300:]})"):
        same_reading("functional.nii", output, FUNCTIONAL, relative)

    # A DWI of scaled int16 voxels through the DWI reader (values held as short).
    path = os.path.join(work, "scaled_dwi.nii")
    write(path, image_bytes(small_dwi(), slope=2.0, inter=10.0))
    write_fsl(os.path.join(work, "scaled_dwi"))
    output = os.path.join(work, "scaled_dwi_out.nii.gz")
    code, out, err = run([converter, "-i", path, "-o", output])
    if check(code == 0, f"scaled int16 DWI: read ({err.strip()[-300:]})"):
        same_reading("scaled int16 DWI", output, path, lambda v: 0)

    # dcm2niix -z n of a Philips-like series with a rescale slope.
    class Rescaled(dicom.Series):
        def base(self, instance, volume):
            ds = super().base(instance, volume)
            ds.RescaleSlope, ds.RescaleIntercept = "2.5", "0"
            return ds

    series = os.path.join(work, "philips")
    Rescaled(series, "philips", dicom.axial(), dicom.dti_volumes()).write()
    converted = os.path.join(work, "dcm2niix")
    os.makedirs(converted, exist_ok=True)
    run(["dcm2niix", "-z", "n", "-f", "dwi", "-o", converted, series], timeout=300)
    nifti = os.path.join(converted, "dwi.nii")
    if check(os.path.exists(nifti), "dcm2niix wrote dwi.nii"):
        stored = nib.load(nifti)
        check(stored.get_data_dtype().kind in "iu" and stored.dataobj.slope == 2.5,
              "dcm2niix's file holds integers with scl_slope 2.5")
        output = os.path.join(work, "philips_out.nii.gz")
        if check(run([converter, "-i", nifti, "-o", output])[0] == 0, "dcm2niix Philips-like DWI: read"):
            same_reading("dcm2niix Philips-like DWI", output, nifti, lambda v: 1.0, one_factor=True)
        plain = os.path.join(work, "philips_image.nii")  # without its FSL files: the image route
        with open(nifti, "rb") as source, open(plain, "wb") as target:
            target.write(source.read())
        output = os.path.join(work, "philips_image_out.nii.gz")
        if check(run([converter, "-i", plain, "-o", output])[0] == 0, "dcm2niix Philips-like image: read"):
            same_reading("dcm2niix Philips-like image", output, plain, relative)


def upper_case(work, apps):
    converter = os.path.join(apps, "VornFormatConverter")
    source = os.path.join(work, "UP.NII.GZ")
    write(source, image_bytes(small_image()), compressed=True)
    for name in ("OUT.NII.GZ", "P.NII", "X.NRRD"):
        output = os.path.join(work, name)
        code, out, err = run([converter, "-i", source, "-o", output])
        check(code == 0 and os.path.exists(output) and sorted(os.listdir(work)).count(name) == 1,
              f"UP.NII.GZ to {name}: written under that name ({err.strip()[-300:]})")
    back = os.path.join(work, "back.nii.gz")
    if check(run([converter, "-i", os.path.join(work, "X.NRRD"), "-o", back])[0] == 0, "X.NRRD: read"):
        same_reading("UP.NII.GZ through X.NRRD", back, source, lambda v: 0)
    for name in ("OUT.NII.GZ", "P.NII"):
        if os.path.exists(os.path.join(work, name)):
            same_reading(f"UP.NII.GZ to {name}", os.path.join(work, name), source, lambda v: 0)

    dwi = os.path.join(work, "DWI.NII.GZ")
    write(dwi, image_bytes(small_dwi()), compressed=True)
    write_fsl(os.path.join(work, "DWI"))
    tensors = os.path.join(work, "T.DTI")
    code, out, err = run([os.path.join(apps, "VornTensorReconstruction"), "-i", dwi, "-o", tensors])
    check(code == 0 and os.path.exists(tensors) and not os.path.exists(os.path.join(work, "T.dti")),
          f"T.DTI: written under that name ({err.strip()[-300:]})")
    fa = os.path.join(work, "FA.NII.GZ")
    code, out, err = run([os.path.join(apps, "VornDiffusionIndices"), "-i", tensors, "-o", fa, "--index", "fa"])
    check(code == 0 and os.path.exists(fa), f"T.DTI read, FA.NII.GZ written ({err.strip()[-300:]})")


def run_all(apps, work):
    for part in (damaged, sound, upper_case):
        folder = os.path.join(work, part.__name__)
        os.makedirs(folder, exist_ok=True)
        part(folder, apps)
    return summary()


def main():
    apps = sys.argv[1]
    if len(sys.argv) > 2:
        os.makedirs(sys.argv[2], exist_ok=True)
        return run_all(apps, sys.argv[2])
    with tempfile.TemporaryDirectory() as work:
        return run_all(apps, work)


if __name__ == "__main__":
    sys.exit(main())
