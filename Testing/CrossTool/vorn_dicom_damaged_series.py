#!/usr/bin/python3
"""DICOM diffusion series as they arrive from an archive: damaged, edited or
odd files, through VornDiffusionDicomLoader (and a FIFO among the files,
through the loader and VornFormatConverter).

Every case starts from a known-answer series written by pydicom (the series of
vorn_crosstool_dicom.py: 16 x 16 slices, 5 slice positions, a baseline and
twelve b = 1000 directions, as single slices or as Siemens mosaics) and edits
one tag, cuts, breaks, removes or duplicates files (the fuzz: of Siemens,
GE and Philips slices and Siemens mosaics). The data sets the DICOM library
asserts on (pydicom's own single-frame objects without Number of Frames, the
enhanced form of the series with frames that lack orientation or position,
an MR intercept without its slope, a JPEG 2000 stream of other rows than the
header) go through VornFormatConverter and VornDicomImport as well. Each
case either

  - is refused: exit code 1, the last line on standard error names the file
    and the tag (or the reason), nothing is written; or
  - is read: the DWI equals the known answer (and dcm2niix's DWI where
    dcm2niix converts the series): volume count, grid, baseline ramp at every
    voxel and world gradients;

and no case ends in a signal or runs into the time limit.

Usage:
  vorn_dicom_damaged_series.py table <folder of the built apps>
  vorn_dicom_damaged_series.py library <folder of the built apps>   (the library's cases alone)
  vorn_dicom_damaged_series.py fuzz <folder of the built apps> <seed> <mutants>
  vorn_dicom_damaged_series.py threads <folder of the built apps>   (the thread cases alone)
Exit code 0 when every check holds; each failed check is printed.
"""

import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import nibabel as nib
import numpy as np
import pydicom

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vorn_crosstool_dicom as known  # noqa: E402
import vorn_crosstool_dicom_variants as variants  # noqa: E402
from crosstool_checks import check, summary  # noqa: E402

TIME_LIMIT = 120


def edit(path, change):
    ds = pydicom.dcmread(path)
    change(ds)
    ds.save_as(path, write_like_original=False)


def edit_files(files, change):
    for path in files:
        edit(path, change)


def series(folder, vendor="siemens", geometry=None, mosaic=False, **kw):
    return known.Series(folder, vendor, geometry or known.oblique(), known.dti_volumes(), mosaic=mosaic, **kw).write()


def run_loader(tools, folder, target, threads=None):
    """The loader under a time limit (on threads reading threads where given):
    (exit code, stderr), None when it hung."""
    env = None
    if threads is not None:
        env = dict(os.environ, ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS=str(threads), OMP_NUM_THREADS=str(threads))
    try:
        result = subprocess.run([tools.loader, "-i", folder, "-o", target], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, errors="replace", timeout=TIME_LIMIT, env=env)
    except subprocess.TimeoutExpired:
        return None
    return result


def expect_refused(tools, name, folder, words):
    """Exit 1, one line naming words, nothing written."""
    out = os.path.join(tools.work, "refused")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    result = run_loader(tools, folder, os.path.join(out, "dwi.nii.gz"))
    if not check(result is not None, f"{name}: ends within {TIME_LIMIT} s"):
        return
    reason = result.stderr.strip().splitlines()[-1] if result.stderr.strip() else ""
    missing = [w for w in words if w not in reason]
    if not check(result.returncode == 1 and not missing,
                 f"{name}: refused, exit 1, one line naming {', '.join(words)}"):
        print("   exit", result.returncode, "missing", missing, "\n  ", reason[-1500:])
    check(os.listdir(out) == [], f"{name}: nothing written")


def expect_read(tools, name, s, control=True):
    """Read as the known answer (and as dcm2niix reads it)."""
    known.convert_case(tools, name, s, control_expected=control)


def expect_either(tools, name, s, words):
    """Refused as expect_refused says, or read as the known answer."""
    out = os.path.join(tools.work, "either")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    target = os.path.join(out, "dwi.nii.gz")
    result = run_loader(tools, s.folder, target)
    if not check(result is not None and result.returncode in (0, 1), f"{name}: ends within {TIME_LIMIT} s, exit 0 or 1"):
        return
    if result.returncode == 0:
        known.check_result(name + " (read)", known.Result(target), s)
        return
    reason = result.stderr.strip().splitlines()[-1] if result.stderr.strip() else ""
    check(all(w in reason for w in words), f"{name}: refused in one line naming {', '.join(words)}")
    check(os.listdir(out) == [], f"{name}: nothing written")


def base(path):
    return os.path.basename(path)


# ----------------------------------------------------------------------------- the table


def table(tools, data):
    def case(name, **kw):
        return series(os.path.join(data, name.replace(" ", "-")), **kw)

    # 1. files whose pixel description does not match the pixels: refused before decoding
    pixel_cases = [
        ("palette colour", lambda ds: setattr(ds, "PhotometricInterpretation", "PALETTE COLOR"),
         ["Photometric Interpretation"]),
        ("32 bits allocated to 16-bit pixels", lambda ds: setattr(ds, "BitsAllocated", 32), ["Bits Allocated"]),
        ("bits stored beyond bits allocated", lambda ds: setattr(ds, "BitsStored", 24), ["Bits Stored"]),
        ("pixel data cut to half", lambda ds: setattr(ds, "PixelData", ds.PixelData[:len(ds.PixelData) // 2]),
         ["Pixel Data"]),
        ("8 bits allocated to 16-bit data",
         lambda ds: (setattr(ds, "BitsAllocated", 8), setattr(ds, "BitsStored", 8), setattr(ds, "HighBit", 7)),
         ["Pixel Data"]),
        ("RGB", lambda ds: (setattr(ds, "SamplesPerPixel", 3), setattr(ds, "PhotometricInterpretation", "RGB")),
         ["Photometric Interpretation"]),
        ("three samples per pixel", lambda ds: setattr(ds, "SamplesPerPixel", 3), ["Samples per Pixel"]),
        ("High Bit removed", lambda ds: delattr(ds, "HighBit"), ["High Bit (0028,0102)"]),
        ("High Bit 0 for 12 bits stored", lambda ds: (setattr(ds, "BitsStored", 12), setattr(ds, "HighBit", 0)),
         ["High Bit (0028,0102)", "12 bits stored"]),
    ]
    for name, change, words in pixel_cases:
        s = case(name)
        edit(s.files[17], change)
        expect_refused(tools, name, s.folder, [base(s.files[17])] + words)
    # One file whose stored values mean otherwise than its series' (read, its
    # slice alone would be inverted, masked or read signed; dcm2niix takes
    # the first file's description for all): the series refused, naming the
    # file, the element and the first file's value.
    meaning_cases = [
        ("MONOCHROME1 in one file", lambda ds: setattr(ds, "PhotometricInterpretation", "MONOCHROME1"),
         ['Photometric Interpretation (0028,0004) is "MONOCHROME1"', 'gives "MONOCHROME2"']),
        ("12 bits stored in one file", lambda ds: (setattr(ds, "BitsStored", 12), setattr(ds, "HighBit", 11)),
         ["Bits Stored (0028,0101) is 12", "gives 16"]),
        ("signed values in one file", lambda ds: setattr(ds, "PixelRepresentation", 1),
         ["Pixel Representation (0028,0103) is 1", "gives 0"]),
    ]
    for name, change, words in meaning_cases:
        s = case(name)
        edit(s.files[17], change)
        expect_refused(tools, name, s.folder, [base(s.files[17])] + words)
    s = case("mosaic Rows 65535", mosaic=True)
    edit(s.files[4], lambda ds: setattr(ds, "Rows", 65535))
    expect_refused(tools, "a mosaic file with Rows 65535", s.folder, [base(s.files[4]), "Rows (0028,0010)"])

    # 2. one file that differs from its series: the series refused whole, never the file alone
    fragments = [
        ("another Series Instance UID", lambda ds: setattr(ds, "SeriesInstanceUID", pydicom.uid.generate_uid()),
         ["Series Instance UID"]),
        ("Image Orientation deleted in one file", lambda ds: delattr(ds, "ImageOrientationPatient"),
         ["Image Orientation (Patient)"]),
        ("Columns 1", lambda ds: setattr(ds, "Columns", 1), ["Columns (0028,0011)"]),
    ]
    for name, change, words in fragments:
        s = case(name)
        edit(s.files[33], change)
        expect_refused(tools, "one file: " + name, s.folder, [base(s.files[33])] + words)
    # A UID damaged in one file (a letter for a digit, as a flipped byte
    # leaves it): no UID by the standard, as pydicom's validation says too.
    for name, uid in (("Series Instance UID", "series"), ("Study Instance UID", "study")):
        s = case("damaged " + uid + " uid")
        intact = getattr(s, uid)
        damaged = intact[:12] + "x" + intact[13:]
        check(not uid_valid(damaged), f"pydicom's validation refuses the damaged {name} {damaged}")
        replace_bytes(s.files[33], intact.encode(), damaged.encode())
        expect_refused(tools, "one file: a letter in its " + name, s.folder,
                       [base(s.files[33]), name, '"' + damaged + '"'])
    # A flipped group byte puts an element out of tag order: the library's
    # tag scanner stops there and would sort the file into a series of its own.
    s = case("element out of order")
    replace_bytes(s.files[33], b"\x18\x00\x12\x13", b"\xd7\x00\x12\x13")   # (0018,1312) as (00D7,1312)
    expect_refused(tools, "one file: an element out of tag order", s.folder,
                   [base(s.files[33]), "(0018,5100) after (00D7,1312), out of the ascending tag order"])
    s = case("mosaic file cut", mosaic=True)
    with open(s.files[6], "r+b") as f:
        f.truncate(os.path.getsize(s.files[6]) * 2 // 3)
    expect_refused(tools, "a mosaic file cut short", s.folder, [base(s.files[6]), "cannot be read"])
    s = case("mosaic frames 0", mosaic=True)
    edit(s.files[6], lambda ds: setattr(ds, "NumberOfFrames", 0))
    expect_refused(tools, "a mosaic file with Number of Frames 0", s.folder, [base(s.files[6]), "Number of Frames"])
    s = case("mosaic preamble", mosaic=True)
    with open(s.files[6], "r+b") as f:
        f.seek(128)
        f.write(b"XXXX")
    expect_either(tools, "a mosaic file with a broken preamble", s, [base(s.files[6])])

    # 3. series read wrong before: refused with the figure, or read right
    s = case("no orientation")
    edit_files(s.files, lambda ds: delattr(ds, "ImageOrientationPatient"))
    expect_refused(tools, "Image Orientation removed from every file", s.folder,
                   [base(s.files[0]), "Image Orientation (Patient)"])
    s = case("skew orientation")
    edit_files(s.files, lambda ds: setattr(ds, "ImageOrientationPatient", [1, 0, 0, 0.2, 0.98, 0]))
    expect_refused(tools, "a non-orthogonal orientation", s.folder,
                   [base(s.files[0]), "Image Orientation (Patient)", "0.2"])
    s = case("mosaic tile count", mosaic=True)
    with open(s.files[3], "r+b") as f:   # the CSA text "5" of NumberOfImagesInMosaic, in one file
        raw = f.read()
    at = raw.index(b"NumberOfImagesInMosaic")
    at = raw.index(b"5\0", at + 64)
    with open(s.files[3], "r+b") as f:
        f.seek(at)
        f.write(b"9")
    expect_refused(tools, "a wrong NumberOfImagesInMosaic in one file", s.folder,
                   [base(s.files[3]), "NumberOfImagesInMosaic"])
    s = case("mosaic without MOSAIC", mosaic=True)
    edit_files(s.files, lambda ds: setattr(ds, "ImageType", list(ds.ImageType)[:-1]))
    expect_refused(tools, "mosaics without MOSAIC in Image Type", s.folder, [base(s.files[0]), "mosaic"])
    s = case("garbage acquisition number")
    edit(s.files[12], lambda ds: setattr(ds, "AcquisitionNumber", 999))
    expect_either(tools, "a garbage Acquisition Number", s, ["disagree"])
    s = case("duplicated acquisition numbers")
    for path in s.files[10:15]:   # volume 3 takes volume 2's numbers
        edit(path, lambda ds: (setattr(ds, "AcquisitionNumber", 2), setattr(ds, "AcquisitionTime", "120001.000")))
    expect_either(tools, "duplicated Acquisition Numbers and Times", s, ["disagree"])
    s = case("one b-value edited")
    edit(s.files[22], lambda ds: ds.private_block(0x0029, "SIEMENS CSA HEADER").add_new(
        0x10, "OB", known.csa([("B_value", "IS", ["0"])])))
    expect_refused(tools, "one slice's b-value edited", s.folder,
                   ["disagree", base(s.files[22]), base(s.files[20])])
    s = case("same instance twice")
    copy = os.path.join(s.folder, "zz_copy.dcm")
    shutil.copy(s.files[7], copy)
    edit(copy, lambda ds: setattr(ds, "PixelData", bytes(len(ds.PixelData))))
    expect_refused(tools, "two different files of one SOP Instance UID", s.folder,
                   [base(s.files[7]), "zz_copy.dcm", "SOP Instance UID"])
    s = case("same instance copied")
    shutil.copy(s.files[7], os.path.join(s.folder, "zz_copy.dcm"))
    expect_read(tools, "one file copied byte for byte", s)

    # 5. the smaller items
    folder = os.path.join(data, "derived-more")
    original = series(folder, number=4, prefix="a_dwi")
    derived = known.Series(folder, "siemens", known.oblique(), known.dti_volumes(3), number=5, derived=True,
                           description="ep2d_diff_DERIVED", prefix="b_derived", study=original.study).write()
    assert len(derived.volumes) > len(original.volumes)
    expect_read(tools, "beside a derived series of more volumes the original", original)
    # the importer given a file of a refused series: exit 1, not another series of the folder
    folder = os.path.join(data, "import-refused")
    good = series(folder, number=2, prefix="a_good")
    bad = series(folder, number=3, prefix="b_bad", study=good.study)
    edit(bad.files[9], lambda ds: setattr(ds, "PhotometricInterpretation", "PALETTE COLOR"))
    target = os.path.join(tools.work, "import.nii.gz")
    result = subprocess.run([tools.importer, "-i", bad.files[0], "-o", target], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, errors="replace", timeout=TIME_LIMIT)
    reason = result.stderr.strip().splitlines()[-1] if result.stderr.strip() else ""
    check(result.returncode == 1 and base(bad.files[9]) in reason and "Photometric Interpretation" in reason,
          "VornDicomImport on a file of a refused series: exit 1, one line naming the file and the tag")
    check(not os.path.exists(target), "VornDicomImport on a file of a refused series: nothing written")
    result = subprocess.run([tools.importer, "-i", good.files[0], "-o", target], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, errors="replace", timeout=TIME_LIMIT)
    check(result.returncode == 0 and nib.load(target).shape[-1] == 13,
          "VornDicomImport on a file of the sound series beside it: its 13 volumes")

    s = case("one file missing")
    os.remove(s.files[12])
    expect_refused(tools, "one slice file missing", s.folder, ["slice position 3 of 5", "holds 12 files", "13"])

    fifo_cases(tools, case)
    threads_cases(tools, case)
    library_cases(tools, data)


def uid_valid(value):
    """pydicom's verdict on a UI value."""
    try:
        pydicom.valuerep.validate_value("UI", value, pydicom.config.RAISE)
        return True
    except ValueError:
        return False


def replace_bytes(path, old, new):
    """The first run of old in the file replaced by new (of the same length)."""
    with open(path, "rb") as f:
        raw = f.read()
    assert len(old) == len(new) and old in raw
    with open(path, "wb") as f:
        f.write(raw.replace(old, new, 1))


class FifoWatch:
    """The other end of a FIFO: counts the readers that open it, and lets
    each read the end at once (so that none waits on it for ever)."""

    def __init__(self, path):
        self.path, self.opened, self.stop = path, 0, threading.Event()
        self.thread = threading.Thread(target=self.watch)

    def watch(self):
        while not self.stop.is_set():
            try:
                fd = os.open(self.path, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:   # no reader has it open
                time.sleep(0.002)
                continue
            os.close(fd)
            self.opened += 1

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *args):
        self.stop.set()
        self.thread.join()


def fifo_cases(tools, case):
    """A FIFO among the files of a sound series (a pipe left in an export
    folder): left out and named, never opened; the series read as the known
    answer by the loader given the folder and the converter given a file."""
    s = case("fifo among the files")
    fifo = os.path.join(s.folder, "img_500.dcm")
    os.mkfifo(fifo)
    out = os.path.join(tools.work, "fifo-out")
    with FifoWatch(fifo) as watch:
        for app, command in (("VornDiffusionDicomLoader", [tools.loader, "-i", s.folder, "-o"]),
                             ("VornFormatConverter", [tools.converter, "-i", s.files[0], "-o"])):
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            target = os.path.join(out, "dwi.nii.gz")
            try:
                result = subprocess.run(command + [target], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        errors="replace", timeout=TIME_LIMIT)
            except subprocess.TimeoutExpired:
                check(False, f"a FIFO among the files, {app}: ends within {TIME_LIMIT} s")
                continue
            if not check(result.returncode == 0, f"a FIFO among the files, {app}: read"):
                print("  ", result.stderr[-1500:])
                continue
            known.check_result(f"a FIFO among the files, {app}", known.Result(target), s)
            if app == "VornDiffusionDicomLoader":
                check(f"Skipping {fifo}: it is not a regular file (a FIFO)" in result.stderr,
                      "a FIFO among the files: named on standard error")
    check(watch.opened == 0, f"a FIFO among the files: never opened ({watch.opened} times)")


def run_app(command):
    """(exit code, last line of standard error), None when it hung."""
    try:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace",
                                timeout=TIME_LIMIT)
    except subprocess.TimeoutExpired:
        return None
    lines = result.stderr.strip().splitlines()
    return result.returncode, lines[-1] if lines else ""


def refused_by_every_route(tools, name, path, words):
    """VornFormatConverter and VornDicomImport given the file, the loader
    given its folder: each ends within the time limit, exits 1 (not by a
    signal), says why in its last line, naming the file (the loader: the
    file or its folder) and the words, and writes nothing."""
    out = os.path.join(tools.work, "library-out")
    routes = [("VornFormatConverter", [tools.converter, "-i", path, "-o"], path),
              ("VornDicomImport", [tools.importer, "-i", path, "-o"], path),
              ("VornDiffusionDicomLoader", [tools.loader, "-i", os.path.dirname(path), "-o"], os.path.dirname(path))]
    for app, command, named in routes:
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        result = run_app(command + [os.path.join(out, "dwi.nii.gz")])
        if not check(result is not None, f"{name}, {app}: ends within {TIME_LIMIT} s"):
            continue
        code, reason = result
        missing = [w for w in [named] + words if w not in reason]
        if not check(code == 1 and not missing, f"{name}, {app}: exit 1, one line naming {', '.join(words) or 'the file'}"):
            print("   exit", code, "missing", missing, "\n  ", reason[-1500:])
        check(os.listdir(out) == [], f"{name}, {app}: nothing written")


def library_cases(tools, data):
    """What the DICOM library asserts on, refused through every route."""
    # pydicom's single-frame objects without Number of Frames, of no diffusion
    # series: RT dose (with frame offsets), plain MR, RLE, big endian.
    for file in ("rtdose_1frame.dcm", "rtdose_expb_1frame.dcm", "rtdose_rle_1frame.dcm", "MR_small.dcm",
                 "MR_small_RLE.dcm", "MR_small_bigendian.dcm"):
        folder = os.path.join(data, "pydicom-" + file)
        os.makedirs(folder)
        shutil.copy(os.path.join(variants.PYDICOM_FILES, file), folder)
        refused_by_every_route(tools, "pydicom's " + file, os.path.join(folder, file), [])

    # The enhanced form of the series, one file a volume, the first file's
    # frames without orientation or position.
    def shared(ds):
        return ds.SharedFunctionalGroupsSequence[0]

    def frame(ds, k):
        return ds.PerFrameFunctionalGroupsSequence[k]

    enhanced_cases = [
        ("frames without orientation", lambda ds: delattr(shared(ds), "PlaneOrientationSequence"),
         ["Image Orientation (Patient)"]),
        ("an orientation sequence without item",
         lambda ds: setattr(shared(ds), "PlaneOrientationSequence", pydicom.sequence.Sequence([])),
         ["Image Orientation (Patient)"]),
        ("frame 3's position sequence without item",
         lambda ds: setattr(frame(ds, 2), "PlanePositionSequence", pydicom.sequence.Sequence([])),
         ["Plane Position Sequence (0020,9113)", "item 3"]),
        ("a pixel measures sequence without item",
         lambda ds: setattr(shared(ds), "PixelMeasuresSequence", pydicom.sequence.Sequence([])),
         ["Pixel Measures Sequence (0028,9110)"]),
    ]
    for name, change, words in enhanced_cases:
        s = series(os.path.join(data, "library-source"))
        files = variants.enhanced(s, os.path.join(data, "enhanced-" + name.replace(" ", "-")))
        shutil.rmtree(s.folder)
        edit(files[0], change)
        refused_by_every_route(tools, "enhanced, " + name, files[0], words)

    # An MR intercept without its slope in one slice.
    s = series(os.path.join(data, "intercept-without-slope"))
    edit(s.files[6], lambda ds: (setattr(ds, "RescaleIntercept", 0), delattr(ds, "RescaleSlope") if "RescaleSlope" in ds else None))
    refused_by_every_route(tools, "an MR intercept without its slope", s.files[6], ["Rescale Slope (0028,1053)"])

    # JPEG 2000 slices whose code streams hold twice the rows of their
    # headers: the codec would write past the image.
    source = series(os.path.join(data, "j2k-source"))
    folder = variants.gdcmconv(source.folder, os.path.join(data, "j2k-rows"), "--j2k")
    files = [os.path.join(folder, os.path.basename(f)) for f in source.files]
    edit_files(files, lambda ds: setattr(ds, "Rows", ds.Rows // 2))
    refused_by_every_route(tools, "JPEG 2000 streams of twice their Rows", files[0],
                           ["JPEG 2000 code stream", "Rows (0028,0010)"])


def threads_cases(tools, case):
    # Several damaged files, read on one thread and on several: the same
    # lines in the same order, the refusal naming the first damaged file of
    # the series (a cut copy beside it is skipped with a warning).
    s = case("damaged among many")
    shutil.copy(s.files[3], os.path.join(s.folder, "aa_cut.dcm"))
    with open(os.path.join(s.folder, "aa_cut.dcm"), "r+b") as f:
        f.truncate(700)
    edit(s.files[25], lambda ds: setattr(ds, "PhotometricInterpretation", "PALETTE COLOR"))
    edit(s.files[50], lambda ds: setattr(ds, "BitsAllocated", 32))
    edit(s.files[27], lambda ds: setattr(ds, "PixelData", ds.PixelData[:len(ds.PixelData) // 2]))
    lines = {}
    for threads in (1, 8):
        result = run_loader(tools, s.folder, os.path.join(tools.work, "threads.nii.gz"), threads)
        if check(result is not None, f"damaged among many, {threads} threads: ends within {TIME_LIMIT} s"):
            # without the time stamps ("[s]", a warning's "!s!"), the date
            # line and the memory figures
            lines[threads] = (result.returncode, [re.sub(r"^(\[[0-9.]+\]|![0-9.]+!) ?", "", line)
                                                  for line in result.stderr.splitlines()
                                                  if not re.match(r"\[[A-Z][a-z]{2} ", line)
                                                  and "memory usage" not in line])
    if len(lines) == 2:
        code, text = lines[1]
        last = text[-1] if text else ""
        check(code == 1 and base(s.files[25]) in last and "Photometric Interpretation" in last
              and any("aa_cut.dcm" in line and "damaged or cut short" in line for line in text),
              "damaged among many, one thread: the cut copy skipped, refused naming the first damaged file")
        if not check(lines[8] == lines[1], "damaged among many: the same exit and lines on 8 threads as on 1"):
            print("   1 thread:", code, last, "\n   8 threads:", lines[8][0], lines[8][1][-1:] if lines[8][1] else "")
    # A sound series, single-frame and mosaic, read on several threads: the
    # known answer (the per-file work and the decode run on those threads).
    for mosaic in (False, True):
        s = case("sound on threads" + (" mosaic" if mosaic else ""), mosaic=mosaic)
        out = os.path.join(tools.work, "threads-sound")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        target = os.path.join(out, "dwi.nii.gz")
        result = run_loader(tools, s.folder, target, 4)
        if check(result is not None and result.returncode == 0,
                 f"sound series{' (mosaic)' if mosaic else ''} on 4 threads: read"):
            known.check_result(f"sound series on 4 threads{' (mosaic)' if mosaic else ''}", known.Result(target), s)
        elif result is not None:
            print("  ", result.stderr[-1500:])


# ----------------------------------------------------------------------------- the fuzz


TAGS = [
    ("Rows", [0, 1, 15, 65535]), ("Columns", [0, 1, 17, 65535]), ("BitsAllocated", [1, 8, 12, 32, 64]),
    ("BitsStored", [0, 12, 17, 40]), ("HighBit", [0, 11, None]), ("SamplesPerPixel", [0, 2, 3]),
    ("PhotometricInterpretation", ["PALETTE COLOR", "RGB", "YBR_FULL", ""]),
    ("NumberOfFrames", [0, 2, -1, 1000000]), ("ImageOrientationPatient", [[1, 0, 0, 0, 0, 0], [1, 0, 0, 1, 0, 0],
                                                                          [0.5, 0, 0, 0, 2, 0], None]),
    ("ImagePositionPatient", [[0, 0], [1e30, 0, 0], None]), ("PixelSpacing", [[0, 0], [-1, 2], [1e-30, 1], None]),
    ("SliceThickness", [0, -2, 1e9, None]), ("AcquisitionNumber", [0, 1, 999, None]),
    ("SeriesInstanceUID", ["1.2.3", None]), ("ImageType", [["ORIGINAL"], ["DERIVED", "MOSAIC"], None]),
    ("Manufacturer", ["", "GE", "Philips", "ACME", None]),
]


def mutate(rng, s):
    """One random damage to the series' files; returns its description."""
    kind = rng.choice(["tag", "tag", "tag", "cut", "remove", "duplicate", "bytes"] + ([] if s.mosaic else ["b"]))
    path = rng.choice(s.files)
    if kind == "b":
        # One slice's diffusion elements edited: a mosaic's would be another
        # measurement no file contradicts, a slice's disagrees with its volume.
        b = rng.choice([0, 5, 3000])
        def change(ds):
            if s.vendor == "ge":
                ds[0x00431039].value = ["%d" % (b + 1000000000 * (b > 0)), "8", "0", "0"]
            elif s.vendor == "philips":
                ds.private_block(0x2001, "Philips Imaging DD 001").add_new(0x03, "FL", float(b))
            else:
                ds.private_block(0x0029, "SIEMENS CSA HEADER").add_new(0x10, "OB", known.csa([("B_value", "IS", ["%d" % b])]))
        edit(path, change)
        return f"{base(path)}: b-value {b}"
    if kind == "tag":
        tag, values = rng.choice(TAGS)
        value = rng.choice(values)
        def change(ds):
            if value is None:
                if tag in ds:
                    delattr(ds, tag)
            else:
                setattr(ds, tag, value)
        try:
            edit(path, change)
        except Exception:   # pydicom refuses to write some values: the file stays as it was
            return f"{base(path)}: {tag} = {value} not written by pydicom"
        return f"{base(path)}: {tag} = {value}"
    if kind == "cut":
        size = os.path.getsize(path)
        cut = rng.randrange(0, size)
        with open(path, "r+b") as f:
            f.truncate(cut)
            f.seek(0)
            kept = f.read()
        if s.mosaic and s.series.encode() not in kept:
            # Cut before its Series Instance UID, the mosaic is as good as removed.
            drop_mosaic(s, path)
        return f"{base(path)} cut to {cut} bytes"
    if kind == "remove":
        os.remove(path)
        if s.mosaic:
            drop_mosaic(s, path)
        return f"{base(path)} removed"
    if kind == "duplicate":
        copy = os.path.join(s.folder, "zz_" + base(path))
        shutil.copy(path, copy)
        if rng.random() < 0.5:
            edit(copy, lambda ds: setattr(ds, "PixelData", bytes(len(ds.PixelData))))
            return f"{base(path)} duplicated with other pixels"
        return f"{base(path)} duplicated"
    with open(path, "r+b") as f:
        raw = bytearray(f.read())
        for _ in range(rng.randrange(1, 8)):
            raw[rng.randrange(0, min(len(raw), 1200))] = rng.randrange(256)
        f.seek(0)
        f.write(raw)
    if s.mosaic and s.series.encode() not in raw:
        # Its Series Instance UID damaged, the mosaic is as good as removed.
        drop_mosaic(s, path)
    return f"{base(path)}: header bytes flipped"


def drop_mosaic(s, path):
    """A mosaic gone (a whole volume) leaves a shorter series that neither
    the geometry nor any element tells from a complete one (the standard asks
    no run of Instance Numbers): the other twelve volumes are the answer."""
    del s.volumes[s.files.index(path)]


def fuzz(tools, data, seed, mutants):
    rng = random.Random(seed)
    read = refused = 0
    for m in range(mutants):
        # Siemens slices, Siemens mosaics, GE and Philips slices in turn
        kind = ("siemens", "mosaic", "ge", "philips")[m % 4]
        mosaic = kind == "mosaic"
        folder = os.path.join(data, "mutant")
        shutil.rmtree(folder, ignore_errors=True)
        s = series(folder, vendor="siemens" if mosaic else kind, mosaic=mosaic,
                   geometry=known.sagittal(True) if mosaic else known.oblique())
        what = kind + " " + mutate(rng, s)
        out = os.path.join(tools.work, "fuzz-out")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        target = os.path.join(out, "dwi.nii.gz")
        result = run_loader(tools, folder, target)
        name = f"mutant {m} ({what})"
        if not check(result is not None, f"{name}: ends within {TIME_LIMIT} s"):
            continue
        if not check(result.returncode in (0, 1), f"{name}: exit 0 or 1, no crash (exit {result.returncode})"):
            print(result.stderr[-2000:])
            continue
        # A file copied byte for byte leaves a sound series: it must be read.
        sound = what.endswith(" duplicated")
        if result.returncode == 1:
            refused += 1
            check(os.listdir(out) == [], f"{name}: refused, nothing written")
            if sound:
                check(False, f"{name}: refused, though the series is sound")
                print("  ", result.stderr.strip()[-1500:])
            continue
        read += 1
        r = known.Result(target)
        volumes = len(s.volumes)
        check(r.data.shape == (known.COLUMNS, known.ROWS, known.SLICES, volumes),
              f"{name}: written with the answer's grid and {volumes} volumes ({r.data.shape})")
        known.check_result(name, r, s)
    print(f"{mutants} mutants: {read} read, {refused} refused")
    check(refused > 0, "the mutations reach the reader (some mutant is refused)")


def main():
    mode, apps = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="vorn-dicom-damage-")
    try:
        tools = known.Tools(apps, work)
        data = os.path.join(work, "series")
        os.makedirs(data)
        if mode == "table":
            table(tools, data)
        elif mode == "threads":
            threads_cases(tools, lambda name, **kw: series(os.path.join(data, name.replace(" ", "-")), **kw))
        elif mode == "library":
            library_cases(tools, data)
        else:
            fuzz(tools, data, int(sys.argv[3]), int(sys.argv[4]))
        return summary()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
