#!/usr/bin/python3
"""Damaged .tck and .trk files through the apps that read tractograms.

First a table of damage classes (cut files, counts that differ (read where the
end marker shows the data whole), datatypes that
do not fit, coordinates that are NaN, infinite or huge, a voxel size of 0,
scalars and properties that a conversion drops), then seeded mutants of a
.trk and a .tck file. Every file goes through VornFiberStatistics,
VornTractDensity and VornFormatConverter, each under a time limit:

- no app is ended by a signal or the time limit;
- the three apps agree: all read the file or all refuse it;
- a refusal is exit code 1, one line on standard error naming the file, no
  raw control bytes, and no output file;
- what is read equals the reading of the undamaged file, or nibabel's reading
  of the damaged one (fiber count, point count and lengths; the density map
  sums to the total length; the converted file, read by nibabel, holds the
  same streamlines).

Usage: vorn_crosstool_damaged_tractograms.py <folder of the built apps> [<mutants per format>]
Exit code 0 when every check holds; each failed check is printed.
"""

import math
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import warnings

import nibabel as nib
import numpy as np
from nibabel.streamlines import Tractogram, TrkFile

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crosstool_checks import check, read_nrrd, summary  # noqa: E402

warnings.simplefilter("ignore")  # nibabel's notes on damaged headers are expected here
np.seterr(all="ignore")

APPS = sys.argv[1]
MUTANTS = int(sys.argv[2]) if len(sys.argv) > 2 else 90
TIME_LIMIT = 30  # seconds per run: far beyond what these small files take
WORK = tempfile.mkdtemp(prefix="vorn-damaged-tractograms-")

STREAMLINES = [np.array([[10, 12, 14], [14, 12, 15], [18, 13, 17], [22, 16, 18]], dtype="f4"),
               np.array([[30, 20, 10], [28, 24, 12], [27, 29, 15]], dtype="f4"),
               np.array([[15, 30, 20], [16, 30, 24]], dtype="f4"),
               np.array([[5, 5, 5], [9, 7, 6], [12, 10, 8], [15, 12, 9], [19, 13, 11]], dtype="f4")]
TRK_AFFINE = np.array([[2.0, 0, 0, -20], [0, 2.0, 0, -30], [0, 0, 2.5, -12], [0, 0, 0, 1]])


def write_tck(path, streamlines, count=None, datatype="Float32LE", offset=None):
    """The layout nibabel and MRtrix write: a text header, float32 triples,
    (NaN, NaN, NaN) after each streamline, (inf, inf, inf) at the end."""
    triples = []
    for s in streamlines:
        triples.extend(s.tolist())
        triples.append([np.nan] * 3)
    triples.append([np.inf] * 3)
    data = np.array(triples, dtype=">f4" if datatype.endswith("BE") else "<f4").tobytes()
    header = "mrtrix tracks\ndatatype: %s\ncount: %s\nfile: . %s\nEND\n" % (
        datatype, len(streamlines) if count is None else count, 128 if offset is None else offset)
    with open(path, "wb") as f:
        f.write(header.encode().ljust(128, b"\0") + data)


def write_trk(path, streamlines, scalars=0, properties=0):
    """A TrackVis file written by nibabel, with per-point scalars and
    per-streamline properties when asked."""
    per_point = {"sc%d" % k: [np.full((len(s), 1), k + 0.5, "f4") for s in streamlines] for k in range(scalars)}
    per_streamline = {"pr%d" % k: np.arange(len(streamlines), dtype="f4")[:, None] + k for k in range(properties)}
    tractogram = Tractogram(streamlines, data_per_point=per_point, data_per_streamline=per_streamline,
                            affine_to_rasmm=np.eye(4))
    TrkFile(tractogram, header={"voxel_to_rasmm": TRK_AFFINE, "voxel_sizes": (2, 2, 2.5),
                                "dimensions": (40, 40, 30)}).save(path)


def nibabel_reading(path):
    """The streamlines nibabel reads (None where it refuses the file or gives
    points that are no place: NaN, infinite or beyond 1 km). The names of a
    TrackVis file's scalars and properties place no point: nibabel's reading
    of the points is that of the file with its names cleared."""
    try:
        streamlines = [np.asarray(s, dtype="f8") for s in nib.streamlines.load(path).streamlines]
    except nib.streamlines.tractogram_file.HeaderError as error:
        if "scalar_name or property_name" not in str(error):
            return None
        raw = bytearray(open(path, "rb").read())
        raw[38:238] = bytes(200)
        raw[240:440] = bytes(200)
        cleared = os.path.join(WORK, "names_cleared.trk")
        open(cleared, "wb").write(bytes(raw))
        return nibabel_reading(cleared)
    except Exception:  # noqa: BLE001 - any refusal of nibabel's counts
        return None
    for s in streamlines:
        if not np.all(np.isfinite(s)) or np.any(np.abs(s) > 1e6):
            return None
    return streamlines


def reading_of(streamlines):
    """What the statistics report of streamlines: fibers, points, total length."""
    lengths = [float(np.sum(np.linalg.norm(np.diff(s, axis=0), axis=1))) for s in streamlines]
    return len(streamlines), sum(len(s) for s in streamlines), sum(lengths)


def same(a, b):
    return a is not None and b is not None and a[0] == b[0] and a[1] == b[1] and \
        math.isclose(a[2], b[2], rel_tol=2e-4, abs_tol=1e-3)


def run(program, args):
    """Exit code (None for a signal or the time limit), standard output and error."""
    try:
        result = subprocess.run([os.path.join(APPS, program)] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=TIME_LIMIT)
    except subprocess.TimeoutExpired:
        return "hang", b"", b""
    code = result.returncode
    return (code if 0 <= code < 128 else "signal %d" % code), result.stdout, result.stderr


STATISTICS = re.compile(rb"Number of fibers: (\d+)\n.*?Mean fiber length: (\S+)\n.*?Number of points: (\d+)\n", re.S)


def through_apps(path, what, reference):
    """Runs the three apps on a file; checks what they all must do and gives
    the reading when they read it (None when they refuse it)."""
    outputs = {"stats": os.path.join(WORK, "stats.txt"), "density": os.path.join(WORK, "density.nrrd"),
               "density_ref": os.path.join(WORK, "density_ref.nrrd"), "converted": os.path.join(WORK, "converted.trk")}
    for out in outputs.values():
        if os.path.exists(out):
            os.remove(out)
    runs = {"stats": run("VornFiberStatistics", ["-i", path, "-o", outputs["stats"]]),
            "density": run("VornTractDensity", ["-i", path, "-o", outputs["density"]]),
            "density_ref": run("VornTractDensity", ["-i", path, "-o", outputs["density_ref"],
                                                    "--reference_image", reference]),
            "converted": run("VornFormatConverter", ["-i", path, "-o", outputs["converted"]])}
    codes = {name: r[0] for name, r in runs.items()}
    # A tractogram that lies in one plane gives no grid of its own (no voxels
    # across the plane): without a reference image there is no density map.
    flat = codes["density"] == 1 and b"the output grid would have 0 voxels" in runs["density"][2]
    if flat and codes["stats"] == 0:
        codes["density"] = 0
        runs["density"] = None
    if not check(all(c in (0, 1) for c in codes.values()), f"{what}: every app exits with 0 or 1 {codes}"):
        return "failed"
    if not check(len(set(codes.values())) == 1, f"{what}: the apps agree on reading or refusing {codes}"):
        return "failed"
    if codes["stats"] == 1:
        for name, (code, out, err) in runs.items():  # noqa: B007
            lines = [line for line in err.splitlines() if line.strip()]
            named = bool(lines) and os.path.basename(path).encode() in lines[-1]
            clean = not re.search(rb"[\x00-\x08\x0b-\x1f\x7f]", out + err) and b".cxx, line" not in out + err
            check(named and clean and not os.path.exists(outputs[name]),
                  f"{what}: {name} refuses in a line naming the file, writes nothing"
                  + ("" if named and clean else f" ({lines[-1:]!r})"))
        return None
    text = open(outputs["stats"], "rb").read()
    found = STATISTICS.search(text)
    if not check(found is not None, f"{what}: the statistics are written"):
        return "failed"
    fibers, mean, points = int(found.group(1)), float(found.group(2)), int(found.group(3))
    reading = (fibers, points, mean * fibers)
    density, _ = read_nrrd(outputs["density"]) if runs["density"] else (np.array([reading[2]]), None)
    check(math.isclose(float(np.sum(density, dtype="f8")), reading[2], rel_tol=1e-3, abs_tol=1e-3),
          f"{what}: the density map sums to the total length {reading[2]:.4g}")
    converted = nibabel_reading(outputs["converted"])
    check(converted is not None and same(reading_of(converted), reading),
          f"{what}: the converted file holds the same streamlines, read by nibabel")
    return reading


def reference_image():
    path = os.path.join(WORK, "reference.nii.gz")
    nib.save(nib.Nifti1Image(np.zeros((20, 20, 12), "f4"), TRK_AFFINE), path)
    return path


def table(reference):
    """Each damage class, made here: refused where nibabel gives no reading
    of points (or where the file contradicts itself), read as nibabel reads
    it otherwise."""
    tck = lambda name: os.path.join(WORK, name + ".tck")  # noqa: E731
    trk = lambda name: os.path.join(WORK, name + ".trk")  # noqa: E731
    write_tck(tck("whole"), STREAMLINES)
    whole = open(tck("whole"), "rb").read()
    cases = []  # (path, what, expected: "refused" or "nibabel")

    cases.append((tck("whole"), "tck undamaged", "nibabel"))
    write_tck(tck("big_endian"), STREAMLINES, datatype="Float32BE")
    cases.append((tck("big_endian"), "tck Float32BE", "nibabel"))
    write_tck(tck("padded_count"), STREAMLINES, count="0000000004")
    cases.append((tck("padded_count"), "tck count padded with zeros", "nibabel"))
    for cut in (128 + 12 * 3, 128 + 12 * 6 + 5, len(whole) - 12, len(whole) - 1):
        open(tck("cut_%d" % cut), "wb").write(whole[:cut])
        cases.append((tck("cut_%d" % cut), "tck cut at byte %d" % cut, "refused"))
    # With the end marker the data are whole: a count that differs is read
    # as nibabel reads it (every streamline), the count warned about.
    for count in (3, 5, 1792, 615000):
        write_tck(tck("count_%d" % count), STREAMLINES, count=count)
        cases.append((tck("count_%d" % count), "tck count: %d for 4 streamlines" % count, "nibabel"))
    # As nibabel's matlab_nan.tck: one streamline of 108 points under "count: 615000".
    long_one = [np.stack([np.linspace(10, 60, 108), np.linspace(12, 30, 108), np.full(108, 20.0)], 1).astype("f4")]
    write_tck(tck("matlab_nan_like"), long_one, count=615000)
    cases.append((tck("matlab_nan_like"), "tck count: 615000 for 1 streamline of 108 points", "nibabel"))
    # Without it they are not: refused whatever the count.
    write_tck(tck("count_5_no_end"), STREAMLINES, count=5)
    open(tck("count_5_no_end"), "wb").write(open(tck("count_5_no_end"), "rb").read()[:-12])
    cases.append((tck("count_5_no_end"), "tck count: 5, no end marker", "refused"))
    open(tck("float64_label"), "wb").write(whole.replace(b"Float32LE", b"Float64LE"))
    cases.append((tck("float64_label"), "tck Float64LE label on float32 data", "refused"))
    open(tck("float32be_label"), "wb").write(whole.replace(b"Float32LE", b"Float32BE"))
    cases.append((tck("float32be_label"), "tck Float32BE label on little-endian data", "refused"))
    for name, value in (("nan", np.nan), ("inf", np.inf), ("huge", 1e30), ("negative_huge", -1e38)):
        damaged = [s.copy() for s in STREAMLINES]
        damaged[1][1, 0] = value
        write_tck(tck("point_" + name), damaged)
        cases.append((tck("point_" + name), "tck coordinate %s" % name, "refused"))
        write_trk(trk("point_" + name), STREAMLINES)
        raw = bytearray(open(trk("point_" + name), "rb").read())
        raw[1000 + 4 + 4:1000 + 4 + 8] = struct.pack("<f", value)  # y of the first point
        open(trk("point_" + name), "wb").write(bytes(raw))
        cases.append((trk("point_" + name), "trk coordinate %s" % name, "refused"))

    write_trk(trk("whole"), STREAMLINES)
    cases.append((trk("whole"), "trk undamaged", "nibabel"))
    raw = open(trk("whole"), "rb").read()
    for cut in (999, 1002, len(raw) - 6):
        open(trk("cut_%d" % cut), "wb").write(raw[:cut])
        cases.append((trk("cut_%d" % cut), "trk cut at byte %d" % cut, "refused"))
    for axis in range(3):
        zero = bytearray(raw)
        zero[12 + 4 * axis:16 + 4 * axis] = struct.pack("<f", 0.0)
        open(trk("voxel_size_0_%d" % axis), "wb").write(bytes(zero))
        cases.append((trk("voxel_size_0_%d" % axis), "trk voxel_size 0 on axis %d" % axis, "refused"))
    # The format's versions: 1 and 2 (nibabel reads 3 as 2); others refused as nibabel refuses them.
    for version, expected in ((0, "refused"), (3, "nibabel"), (4, "refused"), (-1, "refused")):
        changed = bytearray(raw)
        changed[992:996] = struct.pack("<i", version)
        open(trk("version_%d" % version), "wb").write(bytes(changed))
        cases.append((trk("version_%d" % version), "trk version %d" % version, expected))
    write_trk(trk("scalars"), STREAMLINES, scalars=2, properties=1)
    cases.append((trk("scalars"), "trk with 2 scalars and 1 property", "nibabel"))

    for path, what, expected in cases:
        nibabel = nibabel_reading(path)
        if expected == "nibabel":
            check(nibabel is not None, f"{what}: nibabel reads it")
        reading = through_apps(path, what, reference)
        if reading == "failed":
            continue
        if expected == "refused":
            check(reading is None, f"{what}: refused")
        else:
            check(reading is not None and same(reading, reading_of(nibabel)), f"{what}: read as nibabel reads it")

    # What the conversion cannot carry is named, in one warning.
    converted = os.path.join(WORK, "scalars.fib")
    code, out, err = run("VornFormatConverter", ["-i", trk("scalars"), "-o", converted])
    warning = [line for line in (out + err).splitlines() if b"dropped" in line]
    check(code == 0 and len(warning) == 1 and all(n in warning[0] for n in (b"sc0", b"sc1", b"pr0")),
          f"trk with scalars and properties to .fib: one warning names what is dropped {warning!r}")
    code, out, err = run("VornFormatConverter", ["-i", tck("whole"), "-o", converted])
    check(code == 0 and b"dropped" not in out + err, "tck to .fib: nothing dropped, no warning")


class Mutator:
    """Seeded damage of one file: cuts, byte flips, and values set at the
    places where a reader takes its counts, sizes and coordinates."""

    SPECIAL = [0.0, -1.0, 1.0, 3.0, 1e30, -1e38, float("nan"), float("inf"), -float("inf"), 1e6 + 1, 65535.0]

    def __init__(self, seed, data, fields, floats_from, text_edits=()):
        self.random = random.Random(seed)
        self.data = data
        self.fields = fields  # (offset, struct format)
        self.floats_from = floats_from
        self.text_edits = text_edits  # (text of the header, what may stand there), the header keeping its size

    def mutant(self):
        data = bytearray(self.data)
        kind = self.random.randrange(5)
        if kind == 0:
            return bytes(data[:self.random.randrange(len(data))])
        if kind == 1:
            for _ in range(self.random.randint(1, 4)):
                data[self.random.randrange(len(data))] ^= 1 << self.random.randrange(8)
            return bytes(data)
        if kind == 2 and self.text_edits:
            old, choices = self.random.choice(self.text_edits)
            header = bytes(data[:self.floats_from]).replace(old, self.random.choice(choices), 1)
            data[:self.floats_from] = header[:self.floats_from].ljust(self.floats_from, b"\0")
            return bytes(data)
        if kind == 2 and self.fields:
            offset, fmt = self.random.choice(self.fields)
            value = self.random.choice(self.SPECIAL + [self.random.uniform(-5, 50)])
            if fmt in ("<h", "<i"):
                value = int(max(-2 ** 15, min(2 ** 15 - 1, value))) if math.isfinite(value) else 0
                value = self.random.choice([value, self.random.randint(-2, 12)])
            data[offset:offset + struct.calcsize(fmt)] = struct.pack(fmt, value)
            return bytes(data)
        offset = self.random.randrange(self.floats_from, len(data) - 3, 4)
        data[offset:offset + 4] = struct.pack("<f", self.random.choice(self.SPECIAL))
        return bytes(data)


def fuzz(name, seed_path, mutator, reference):
    original = through_apps(seed_path, f"{name} seed", reference)
    check(original not in (None, "failed"), f"{name} seed is read")
    read = refused = 0
    for k in range(MUTANTS):
        path = os.path.join(WORK, "mutant" + os.path.splitext(seed_path)[1])
        data = mutator.mutant()
        open(path, "wb").write(data)
        what = f"{name} mutant {k}"
        reading = through_apps(path, what, reference)
        if reading == "failed":
            open(os.path.join(WORK, "failed_%s_%d%s" % (name, k, os.path.splitext(seed_path)[1])), "wb").write(data)
            continue
        if reading is None:
            refused += 1
            continue
        read += 1
        nibabel = nibabel_reading(path)
        check(same(reading, original) or (nibabel is not None and same(reading, reading_of(nibabel))),
              f"{what}: read as the seed, or as nibabel reads the mutant ({reading} against {original})")
    check(read > 0 and refused > 0, f"{name}: mutants both read ({read}) and refused ({refused})")


def main():
    reference = reference_image()
    table(reference)

    trk_seed = os.path.join(WORK, "seed.trk")
    write_trk(trk_seed, STREAMLINES, scalars=1, properties=1)
    trk_fields = [(988, "<i"), (36, "<h"), (238, "<h"), (996, "<i"), (992, "<i"), (1000, "<i")]
    trk_fields += [(12 + 4 * k, "<f") for k in range(3)] + [(440 + 4 * k, "<f") for k in range(16)]
    fuzz("trk", trk_seed, Mutator(8901, open(trk_seed, "rb").read(), trk_fields, 1000), reference)

    tck_seed = os.path.join(WORK, "seed.tck")
    write_tck(tck_seed, STREAMLINES)
    tck_edits = [(b"count: 4", [b"count: 3", b"count: 5", b"count: 0", b"count: -4", b"count: 4x", b"count: "]),
                 (b"Float32LE", [b"Float32BE", b"Float64LE", b"Float64BE", b"Float32", b"Float64", b"Int16LE", b""]),
                 (b"file: . 128", [b"file: . 0", b"file: . 124", b"file: . 140", b"file: . 99999", b"file: x 128"])]
    fuzz("tck", tck_seed, Mutator(8902, open(tck_seed, "rb").read(), [], 128, tck_edits), reference)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
