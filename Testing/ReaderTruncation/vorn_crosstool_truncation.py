#!/usr/bin/python3
"""Compressed images made by nibabel and MRtrix3, whole and cut short, through
the apps that read them. Whole files are read and give the voxels nibabel reads;
files cut short are refused with a message naming them, and no output is left.

Usage: vorn_crosstool_truncation.py <folder of the apps>
"""
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

import nibabel as nib
import numpy as np

APPS = sys.argv[1]
ANATOMICAL = os.path.join(os.path.dirname(nib.__file__), "tests", "data", "anatomical.nii")
failures = []


def run(app, *args):
    result = subprocess.run([os.path.join(APPS, app), *args], capture_output=True, text=True, timeout=300)
    return result.returncode, result.stdout + result.stderr


def check(condition, text):
    print(("ok   " if condition else "FAIL ") + text)
    if not condition:
        failures.append(text)


def cut(source, target, fraction):
    with open(source, "rb") as f:
        data = f.read()
    with open(target, "wb") as f:
        f.write(data[: int(len(data) * fraction)])


def expect_refused(app, path, out, *args):
    code, text = run(app, "-i", path, "-o", out, *args)
    check(code != 0, f"{app} refuses {os.path.basename(path)} (exit {code})")
    check(path in text, f"{app} names {os.path.basename(path)} in its message: {text.strip()[-300:]!r}")
    check(not os.path.exists(out), f"{app} leaves no {os.path.basename(out)}")


def expect_voxels(app, path, out, expected, *args):
    code, text = run(app, "-i", path, "-o", out, *args)
    check(code == 0, f"{app} reads {os.path.basename(path)} (exit {code}) {text.strip()[-300:]!r}")
    if code == 0:
        got = np.asanyarray(nib.load(out).dataobj)
        check(got.shape == expected.shape and np.array_equal(got, expected),
              f"{os.path.basename(out)} holds the voxels nibabel reads from {os.path.basename(path)}")


def main():
    folder = tempfile.mkdtemp(prefix="vorn-truncation-")
    try:
        f = lambda name: os.path.join(folder, name)
        anatomical = nib.load(ANATOMICAL)
        voxels = np.asanyarray(anatomical.dataobj)
        nib.save(anatomical, f("anat.nii.gz"))
        subprocess.run(["mrconvert", "-quiet", ANATOMICAL, f("mrtrix.nii.gz")], check=True)
        # Two gzip members one after the other: a valid gzip file, as
        # concatenating or block-compressing tools write it.
        raw = gzip.decompress(open(f("anat.nii.gz"), "rb").read())
        with open(f("members.nii.gz"), "wb") as out:
            out.write(gzip.compress(raw[: len(raw) // 3]) + gzip.compress(raw[len(raw) // 3:]))

        for name in ("anat.nii.gz", "mrtrix.nii.gz", "members.nii.gz"):
            expect_voxels("VornFormatConverter", f(name), f("whole-" + name.replace(".nii.gz", ".nii")), voxels)

        for fraction in (0.21, 0.5, 0.6):
            name = f"anat-{int(fraction * 100)}.nii.gz"
            cut(f("anat.nii.gz"), f(name), fraction)
            expect_refused("VornFormatConverter", f(name), f(name + ".nrrd"))
            expect_refused("VornImageResampler", f(name), f(name + "-resampled.nii.gz"), "--spacing", "1,1,1")
        cut(f("mrtrix.nii.gz"), f("mrtrix-90.nii.gz"), 0.9)
        expect_refused("VornFormatConverter", f("mrtrix-90.nii.gz"), f("mrtrix-90.nrrd"))

        # Spherical harmonics of order 4 (15 coefficients) as nibabel writes them.
        rng = np.random.default_rng(4)
        coefficients = rng.normal(0, 0.1, (8, 7, 6, 15)).astype(np.float32)
        coefficients[..., 0] = 1
        nib.save(nib.Nifti1Image(coefficients, np.diag([2.0, 2.0, 2.0, 1.0])), f("sh.nii.gz"))
        code, text = run("VornDiffusionIndices", "-i", f("sh.nii.gz"), "-o", f("gfa.nii.gz"), "--index", "gfa")
        check(code == 0 and os.path.exists(f("gfa.nii.gz")), f"VornDiffusionIndices maps the whole SH image {text[-200:]!r}")
        cut(f("sh.nii.gz"), f("sh-60.nii.gz"), 0.6)
        expect_refused("VornDiffusionIndices", f("sh-60.nii.gz"), f("gfa-60.nii.gz"), "--index", "gfa")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print(f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
