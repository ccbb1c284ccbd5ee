#!/usr/bin/python3
"""Seeded mutants of a NIfTI-1 DWI, and of a NIfTI-2 DWI with qfac -1 (plain
and gzip, with their FSL files) through
VornFormatConverter, each run under a time limit, nibabel as the control.

A mutant is a few flipped bytes of the header or of the pixels, a header field
set to a value of the kind that breaks readers (0, -1, huge, NaN, a wrong
code), the file cut short, or (compressed) its stream damaged. For each:
  - the app ends by itself within the time bound (many times the seed's own
    run: a kill means a hang), with exit code 0 or 1 (no signal);
  - refused (1): nothing is written, and the reason is one line on stderr; a
    mutant that is still a sound DWI (its pixels changed, or a field set to
    the value it had) must not be refused;
  - accepted (0): nibabel reads the mutant too, and the DWI written holds what
    nibabel reads: the same grid (shape and affine) and the same values (held
    as short: whole numbers in range as they are, any other values times the
    one factor that keeps them in range).

Usage: vorn_fuzz_nifti_dwi.py <folder of the built apps> [<mutants>] [<work folder>]
VORN_FUZZ_SEED sets the random choices of the mutants (default: CI's). A
mutant that fails a check is kept (in VORN_FUZZ_KEEP, else a folder that is
named).
Exit code 0 when every check holds; each failed check is printed.
"""

import gzip
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import warnings

import nibabel as nib
import numpy as np

SEED = 89  # of the seed DWI's values
MUTATION_SEED = int(os.environ.get("VORN_FUZZ_SEED", str(SEED)))
BVALS = "0 1000 1000 1000 1000 1000 1000\n"
BVECS = "0 1 0 0 0.7071 0 0.7071\n0 0 1 0 0.7071 0.7071 0\n0 0 0 1 0 0.7071 0.7071\n"

# NIfTI-1 fields: offset, format, values of the kinds that break readers
FIELDS = [
    (0, "<i", [0, 347, 540, -1]),                       # sizeof_hdr
    (40, "<h", [0, -1, 3, 5, 8, 300]),                  # dim[0]
    (42, "<h", [0, -1, 1, 5000]),                       # dim[1]
    (46, "<h", [0, -2, 2]),                             # dim[3]
    (48, "<h", [0, -1, 1, 8, 30000]),                   # dim[4]: the volumes
    (70, "<h", [0, 2, 8, 16, 64, 128, 512, 1536, 77]),  # datatype
    (72, "<h", [0, 8, 64]),                             # bitpix
    (76, "<f", [0.0, -1.0, float("nan")]),              # pixdim[0]: qfac
    (80, "<f", [0.0, -2.0, float("inf"), 1e30]),        # pixdim[1]
    (108, "<f", [0.0, -1000.0, float("nan"), 1e20, 348.0, 352.5, 368.0, 4096.0]),  # vox_offset
    (112, "<f", [0.0, 2.0, 0.001, -1.0, 1e30, float("nan")]),  # scl_slope
    (116, "<f", [5.0, -1e6, float("inf")]),             # scl_inter
    (252, "<h", [0, 1, 7, -1]),                         # qform_code
    (254, "<h", [0, 1, 7, -1]),                         # sform_code
    (256, "<f", [2.0, float("nan"), -0.9]),             # quatern_b
    (280, "<f", [0.0, float("nan"), 1e30]),             # srow_x[0]
    (296, "<f", [0.0, 5.0]),                            # srow_y[0]: a shear
    (344, "4s", [b"n+2\0", b"ni1\0", b"\0\0\0\0"]),     # magic
]

# The same for NIfTI-2 (64-bit extents and offsets, double values).
NAN, INF = float("nan"), float("inf")
FIELDS2 = [
    (0, "<i", [0, 348, 544, -1]),                            # sizeof_hdr
    (4, "8s", [b"n+1\0\r\n\x1a\n", b"ni2\0\r\n\x1a\n", b"\0" * 8]),  # magic
    (12, "<h", [0, 2, 8, 16, 64, 128, 512, 1536, 2304, 77]),  # datatype
    (16, "<q", [0, -1, 3, 5, 8, 300]),                       # dim[0]
    (24, "<q", [0, -1, 1, 5000, 2 ** 40]),                   # dim[1]
    (40, "<q", [0, -2, 2]),                                  # dim[3]
    (48, "<q", [0, -1, 1, 8, 30000, 2 ** 62]),               # dim[4]: the volumes
    (56, "<q", [0, 1, 6, -1]),                               # dim[5]
    (104, "<d", [0.0, -1.0, NAN]),                           # pixdim[0]: qfac
    (112, "<d", [0.0, -2.0, INF, 1e30]),                     # pixdim[1]
    (168, "<q", [0, -1000, 2 ** 62, 352, 544, 545, 4096]),   # vox_offset
    (176, "<d", [0.0, 2.0, 0.001, -1.0, 1e30, NAN, 1e-30]),  # scl_slope
    (184, "<d", [5.0, -1e6, INF]),                           # scl_inter
    (344, "<i", [0, 1, 7, -1]),                              # qform_code
    (348, "<i", [0, 1, 7, -1]),                              # sform_code
    (352, "<d", [2.0, NAN, -0.9]),                           # quatern_b
    (400, "<d", [0.0, NAN, 1e30]),                           # srow_x[0]
    (432, "<d", [0.0, 5.0]),                                 # srow_y[0]: a shear
    (504, "<i", [0, 1005, 1007]),                            # intent_code
]


def seed_dwi(kind=nib.Nifti1Image, negative_qfac=False):
    c, s = np.cos(0.3), np.sin(0.3)
    affine = np.array([[2 * c, -2 * s, 0, -4], [2 * s, 2 * c, 0, 3], [0, 0, 2.5, 10], [0, 0, 0, 1]])
    if negative_qfac:
        affine[:3, 2] *= -1
    rng = np.random.default_rng(SEED)
    b0 = 900 + rng.integers(0, 300, (4, 4, 3))
    decay = np.array([1, 0.5, 0.55, 0.6, 0.52, 0.58, 0.54])
    image = kind((b0[..., None] * decay).astype(np.int16), affine)
    image.header.set_sform(affine, 1)
    image.header.set_qform(affine, 1)
    return bytearray(image.to_bytes())


def mutate(rng, blob, compressed, fields=FIELDS, header=352):
    """A mutant of the file's bytes, what was done to it and whether it is
    still a sound DWI (its pixels changed, or nothing): fields and header
    (its size with the extension flag) are those of NIfTI-1 or of NIfTI-2."""
    original = bytes(blob)
    blob = bytearray(blob)
    kind = rng.choice(["field", "field", "field", "header flips", "pixel flips", "cut"] +
                      (["stream flips", "stream cut"] if compressed else []))
    if kind == "field":
        offset, fmt, values = rng.choice(fields)
        value = rng.choice(values)
        blob[offset:offset + struct.calcsize(fmt)] = struct.pack(fmt, value)
        what = f"field at {offset} = {value!r}"
    elif kind == "header flips":
        spots = [rng.randrange(0, header) for _ in range(rng.randint(1, 4))]
        for spot in spots:
            blob[spot] ^= 1 << rng.randrange(8)
        what = f"header bits flipped at {spots}"
    elif kind == "pixel flips":
        spots = [rng.randrange(header, len(blob)) for _ in range(rng.randint(1, 8))]
        for spot in spots:
            blob[spot] = rng.randrange(256)
        what = f"pixel bytes changed at {spots}"
    elif kind == "cut":
        length = rng.randrange(0, len(blob))
        blob = blob[:length]
        what = f"cut to {length} bytes"
    sound = kind == "pixel flips" or bytes(blob) == original
    data = gzip.compress(bytes(blob), mtime=0) if compressed else bytes(blob)
    if kind == "stream flips":
        data = bytearray(data)
        spots = [rng.randrange(10, len(data)) for _ in range(rng.randint(1, 3))]
        for spot in spots:
            data[spot] ^= 1 << rng.randrange(8)
        data = bytes(data)
        what = f"compressed bits flipped at {spots}"
    elif kind == "stream cut":
        length = rng.randrange(10, len(data))
        data = data[:length]
        what = f"compressed stream cut to {length} bytes"
    if kind.startswith("stream"):
        sound = False
    return data, what, sound


def nibabel_reading(path):
    """nibabel's reading of the file (values, affine), or None where it refuses
    it. Trailing axes of one beyond the fourth are left out (dim[0] = 5 with
    dim[5] = 1 is the same DWI). A sheared s-form, which no image grid can
    hold, gives the q-form where the file has one, as the toolkit places it;
    without a q-form that places it (none, or a quaternion that is no
    rotation) the nearest rotation of the s-form's unit columns, with the
    s-form's voxel sizes and origin, as the toolkit places it (within its
    half-voxel bound, or it refuses the file)."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            image = nib.load(path)
            values = np.asarray(image.get_fdata())
            while values.ndim > 4 and values.shape[-1] == 1:
                values = values[..., 0]
            affine = image.affine
            sform, sform_code = image.header.get_sform(coded=True)
            try:
                qform, qform_code = image.header.get_qform(coded=True)
            except Exception:  # a quaternion that is no rotation: nibabel takes the s-form
                qform, qform_code = None, 0
            if sform_code > 0:
                sizes = np.linalg.norm(sform[:3, :3], axis=0)
                columns = sform[:3, :3] / sizes
                if np.max(np.abs(columns.T @ columns - np.eye(3))) > 1e-4:
                    if qform_code > 0:
                        affine = qform
                    else:
                        u, _, vt = np.linalg.svd(columns)
                        affine = sform.copy()
                        affine[:3, :3] = (u @ vt) * sizes
            return values, affine
    except Exception:  # nibabel's refusals are of many kinds
        return None


def as_short(values):
    """The values as the DWI readers hold them in short."""
    finite = values[np.isfinite(values)]
    if finite.size and np.all(finite == np.round(finite)) and np.all(np.abs(finite) <= 32767):
        return values
    largest = np.max(np.abs(finite)) if finite.size else 0
    return values * (32767.0 / largest) if largest > 0 else values


def main():
    apps = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 160
    with tempfile.TemporaryDirectory() as scratch:
        work = sys.argv[3] if len(sys.argv) > 3 else scratch
        os.makedirs(work, exist_ok=True)
        return fuzz(os.path.join(apps, "VornFormatConverter"), count, work)


def write_case(stem, data, compressed):
    path = stem + (".nii.gz" if compressed else ".nii")
    with open(path, "wb") as f:
        f.write(data)
    with open(stem + ".bvals", "w") as f:
        f.write(BVALS)
    with open(stem + ".bvecs", "w") as f:
        f.write(BVECS)
    return path


def keep(path, kept):
    """Copies the mutant and its gradient files to the folder kept."""
    os.makedirs(kept, exist_ok=True)
    stem = path[:-len(".nii.gz")] if path.endswith(".nii.gz") else path[:-len(".nii")]
    for name in (path, stem + ".bvals", stem + ".bvecs"):
        shutil.copy(name, kept)


def fuzz(converter, count, work):
    """count NIfTI-1 mutants, then half as many of a NIfTI-2 DWI with qfac -1
    (a random sequence of its own, so the NIfTI-1 mutants stay as they were)."""
    rng, rng2 = random.Random(MUTATION_SEED), random.Random(MUTATION_SEED + 2)
    seed, seed2 = seed_dwi(), seed_dwi(nib.Nifti2Image, True)
    failures, accepted = [], 0
    kept = os.environ.get("VORN_FUZZ_KEEP") or os.path.join(tempfile.gettempdir(),
                                                             f"vorn-fuzz-kept-nifti-{MUTATION_SEED}")
    # The seeds themselves are read; the slowest run sets the time bound.
    slowest = 0.0
    for n, (blob, compressed) in enumerate([(seed, False), (seed, True), (seed2, False), (seed2, True)]):
        path = write_case(os.path.join(work, f"seed{n}"), gzip.compress(bytes(blob), mtime=0) if compressed
                          else bytes(blob), compressed)
        start = time.monotonic()
        result = subprocess.run([converter, "-i", path, "-o", os.path.join(work, f"seed{n}-out.nii.gz")],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace",
                                timeout=600)
        slowest = max(slowest, time.monotonic() - start)
        if result.returncode != 0:
            failures.append(f"seed {n} ({os.path.basename(path)}) is not read: exit {result.returncode}\n"
                            f"{result.stderr[-2000:]}")
    time_limit = max(60.0, 30 * slowest)
    total = count + count // 2
    for n in range(total):
        compressed = n % 2 == 1
        if n < count:
            data, what, sound = mutate(rng, seed, compressed)
        else:
            data, what, sound = mutate(rng2, seed2, compressed, FIELDS2, 544)
            what = "NIfTI-2, " + what
        path = write_case(os.path.join(work, f"mutant{n}"), data, compressed)
        output = os.path.join(work, f"out{n}.nii.gz")
        label = f"mutant {n} (VORN_FUZZ_SEED={MUTATION_SEED}; {os.path.basename(path)}, {what})"
        failed = len(failures)
        check(failures, label, converter, path, output, sound, time_limit)
        if len(failures) > failed:
            keep(path, kept)
            failures[-1] += f" (kept in {kept})"
        accepted += os.path.exists(output)
    for failure in failures:
        print("FAIL  " + failure)
    print(f"{total} mutants, {accepted} read, {total - accepted} refused; {len(failures)} failure(s)")
    return 1 if failures else 0


def check(failures, label, converter, path, output, sound, time_limit):
    """Runs the converter on one mutant and adds what fails to failures."""
    try:
        result = subprocess.run([converter, "-i", path, "-o", output], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, errors="replace", timeout=time_limit)
    except subprocess.TimeoutExpired:
        failures.append(f"{label}: killed by the time bound of {time_limit:g} s (a hang)")
        return
    if result.returncode not in (0, 1):
        failures.append(f"{label}: exit code {result.returncode}\n{result.stderr[-2000:]}")
        return
    if result.returncode == 1:
        lines = [line for line in result.stderr.splitlines() if line.strip()]
        if os.path.exists(output):
            failures.append(f"{label}: refused, but {output} was written")
        if len(lines) != 1 or path not in lines[0]:
            failures.append(f"{label}: the refusal is not one line naming the file: {result.stderr!r}")
        if sound:
            failures.append(f"{label}: a sound DWI was refused: {result.stderr.strip()}")
        return
    control = nibabel_reading(path)
    if control is None:
        failures.append(f"{label}: read, but nibabel refuses the file")
        return
    ours = nibabel_reading(output)
    if ours is None:
        failures.append(f"{label}: what it wrote cannot be read")
        return
    values, affine = control
    if ours[0].shape != values.shape:
        failures.append(f"{label}: shape {ours[0].shape}, nibabel reads {values.shape}")
        return
    expected = as_short(values)
    difference = float(np.max(np.abs(ours[0] - np.nan_to_num(expected)))) if values.size else 0.0
    if difference > 1.0:
        failures.append(f"{label}: values differ from nibabel's reading by up to {difference}")
    if not np.allclose(ours[1], affine, atol=1e-3 * max(1.0, float(np.max(np.abs(affine))))):
        failures.append(f"{label}: affine\n{ours[1]}\nnibabel's\n{affine}")


if __name__ == "__main__":
    sys.exit(main())
