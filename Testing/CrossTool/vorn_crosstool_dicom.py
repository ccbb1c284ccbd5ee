#!/usr/bin/python3
"""DICOM diffusion series with a known answer, dcm2niix as the control.

pydicom writes small series (16 x 16 in-plane, a few slices, 1-2 baselines and
twelve b = 1000 directions) of one tensor along a known patient (LPS)
direction; the baseline intensity ramps with world position, so a misplaced or
mirrored voxel shows. Each series is converted by dcm2niix and by
VornDiffusionDicomLoader (NIfTI with FSL files); for both:
  - the b = 0 ramp at every voxel, placed by the file's affine, within 1 of
    the answer;
  - the world gradients (`mrinfo -dwgrad`) within 0.1 degree of the answer;
  - on our output, MRtrix3's tensor direction (dwi2tensor, tensor2metric
    -vector) within 0.5 degree of the answer;
  - as many volumes as dcm2niix's DWI.
Layouts: single-frame axial, oblique, oblique descending, sagittal, coronal;
Siemens mosaics ascending and descending in two orientations; Philips private
tags; standard tags only (maker SIEMENS without CSA, Philips in the MR
Diffusion Sequence); the makers' spellings (PHILIPS MEDICAL SYSTEMS, PHILIPS,
Philips Healthcare, GE HEALTHCARE, Siemens Healthineers) and Canon-like
series of standard elements only (TOSHIBA_MEC, Hitachi); GE with both phase-encoding directions and a b-value
carrying the 10^9 offset; an appended isotropic volume; a DWI beside its
TRACEW series, in both namings; a duplicated file; per-volume position jitter.
Then nibabel's real Siemens mosaics, and bad inputs: each gives what dcm2niix
gives or exits non-zero with a one-line reason naming the file, writing
nothing.

Usage: vorn_crosstool_dicom.py <folder of the built apps> [<work folder>]
Exit code 0 when every check holds; each failed check is printed.
"""

import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import nibabel as nib
import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crosstool_checks import check, rotation, summary  # noqa: E402

ROWS, COLUMNS = 16, 16
ROW_SPACING, COLUMN_SPACING = 2.2, 2.0   # Pixel Spacing: between rows, between columns
SLICES, SLICE_GAP = 5, 2.5
B = 1000.0
FIBRE = np.array([0.48, -0.36, 0.8])      # LPS
FIBRE /= np.linalg.norm(FIBRE)
EIGENVALUES = (1.7e-3, 0.3e-3, 0.3e-3)
RAS_TO_LPS = np.diag([-1.0, -1.0, 1.0])
NIBABEL = "/usr/lib/python3/dist-packages/nibabel/nicom/tests/data"


def directions():
    """Twelve unit directions, well spread, none along the fibre."""
    golden = np.pi * (3 - np.sqrt(5))
    out = []
    for k in range(12):
        z = 1 - (k + 0.5) / 12
        r = np.sqrt(1 - z * z)
        out.append([r * np.cos(golden * k), r * np.sin(golden * k), z])
    return np.array(out)


DIRECTIONS = directions()


def tensor():
    e1 = FIBRE
    e2 = np.cross(e1, [0, 0, 1.0])
    e2 /= np.linalg.norm(e2)
    e3 = np.cross(e1, e2)
    v = np.stack([e1, e2, e3], axis=1)
    return v @ np.diag(EIGENVALUES) @ v.T


D = tensor()


def ramp(world):
    """The baseline at a world (LPS, mm) position."""
    return 2000.0 + 7.0 * world[..., 0] - 4.0 * world[..., 1] + 11.0 * world[..., 2]


class Geometry:
    """An image plane (row and column directions in LPS) and its slices."""

    def __init__(self, row, column, first, descending=False):
        self.row = np.asarray(row, float) / np.linalg.norm(row)
        self.column = np.asarray(column, float) / np.linalg.norm(column)
        self.normal = np.cross(self.row, self.column)
        self.first = np.asarray(first, float)
        # descending: slice k (in acquisition, file and tile order) lies at -k gap along row x column
        self.step = -SLICE_GAP if descending else SLICE_GAP

    def position(self, k, jitter=0.0):
        return self.first + (k * self.step + jitter) * self.normal

    def world(self, k, jitter=0.0):
        """World positions of the pixels of slice k, indexed [row, column]."""
        i, j = np.meshgrid(np.arange(ROWS), np.arange(COLUMNS), indexing="ij")
        return (self.position(k, jitter)[None, None, :] + j[..., None] * COLUMN_SPACING * self.row
                + i[..., None] * ROW_SPACING * self.column)


def axial():
    return Geometry([1, 0, 0], [0, 1, 0], [-15, -17, -5])


def oblique(descending=False):
    r = rotation(0, 20) @ rotation(2, 15)
    return Geometry(r @ [1, 0, 0], r @ [0, 1, 0], [-14, -18, -4], descending)


def sagittal(descending=False):
    return Geometry([0, 1, 0], [0, 0, -1], [-5, -16, 18], descending)


def coronal():
    return Geometry([1, 0, 0], [0, 0, -1], [-15, 5, 18])


def signal(world, volume):
    """Signal of one volume ((b, direction) or b = 0) at world positions."""
    s0 = ramp(world)
    b, g = volume
    if b == 0:
        return s0
    if g is None or np.linalg.norm(g) == 0:   # isotropic (trace) volume
        return s0 * np.exp(-b * np.trace(D) / 3)
    g = g / np.linalg.norm(g)
    return s0 * np.exp(-b * g @ D @ g)


def dti_volumes(baselines=1):
    return [(0.0, None)] * baselines + [(B, g) for g in DIRECTIONS]


def csa(elements):
    """A Siemens CSA2 ("SV10") block of (name, VR, values)."""
    out = b"SV10" + b"\x04\x03\x02\x01" + struct.pack("<2I", len(elements), 77)
    for name, vr, values in elements:
        out += name.encode().ljust(64, b"\0") + struct.pack("<i", len(values)) + vr.encode().ljust(4, b"\0")
        out += struct.pack("<3i", 3, len(values), 77)
        for value in values:
            text = value.encode() + b"\0"
            out += struct.pack("<4i", len(text), len(text), 77, len(text)) + text + b"\0" * ((4 - len(text) % 4) % 4)
    return out


class Series:
    """Writes one series: the volumes, a geometry and a vendor's way of
    storing the diffusion information."""

    def __init__(self, folder, vendor, geometry, volumes, number=3, description="ep2d_diff", mosaic=False,
                 derived=False, prefix="img", study=None, jitter=None, phase="COL", manufacturer=None):
        self.folder, self.vendor, self.geometry, self.volumes = folder, vendor, geometry, volumes
        self.number, self.description, self.mosaic, self.derived = number, description, mosaic, derived
        self.prefix, self.jitter, self.phase = prefix, jitter or (lambda v: 0.0), phase
        self.manufacturer = manufacturer
        self.study = study or generate_uid()
        self.series = generate_uid()
        self.frame = generate_uid()
        self.files = []
        os.makedirs(folder, exist_ok=True)

    def base(self, instance, volume):
        meta = FileMetaDataset()
        meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.4"
        meta.MediaStorageSOPInstanceUID = generate_uid()
        meta.TransferSyntaxUID = ExplicitVRLittleEndian
        ds = FileDataset(None, {}, file_meta=meta, preamble=b"\0" * 128)
        ds.SOPClassUID = meta.MediaStorageSOPClassUID
        ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
        ds.Modality = "MR"
        ds.Manufacturer = self.manufacturer or {
            "siemens": "SIEMENS", "siemens-std": "SIEMENS", "philips": "Philips Medical Systems",
            "philips-std": "Philips Medical Systems", "ge": "GE MEDICAL SYSTEMS", "canon": "CANON_MEC",
            "canon-std": "CANON_MEC"}[self.vendor]
        kind = "DERIVED" if self.derived else "ORIGINAL"
        ds.ImageType = [kind, "PRIMARY", "DIFFUSION", "TRACEW" if self.derived else "NONE", "ND"] + (
            ["MOSAIC"] if self.mosaic else [])
        ds.PatientName = "Known^Answer"
        ds.PatientID = "KA1"
        ds.PatientPosition = "HFS"
        ds.StudyInstanceUID = self.study
        ds.SeriesInstanceUID = self.series
        ds.FrameOfReferenceUID = self.frame
        ds.StudyDescription = "crosstool"
        ds.SeriesDescription = self.description
        ds.SeriesNumber = self.number
        ds.InstanceNumber = instance
        ds.AcquisitionNumber = volume + 1
        ds.AcquisitionTime = "1200%02d.%03d" % (volume % 60, 0)
        ds.EchoTime = 80
        ds.RepetitionTime = 5000
        ds.MagneticFieldStrength = 3
        ds.ImageOrientationPatient = [round(float(x), 6) for x in list(self.geometry.row) + list(self.geometry.column)]
        ds.PixelSpacing = [ROW_SPACING, COLUMN_SPACING]
        ds.SliceThickness = SLICE_GAP
        ds.SpacingBetweenSlices = SLICE_GAP
        ds.SamplesPerPixel = 1
        ds.PhotometricInterpretation = "MONOCHROME2"
        ds.BitsAllocated = 16
        ds.BitsStored = 16
        ds.HighBit = 15
        ds.PixelRepresentation = 0
        ds.InPlanePhaseEncodingDirection = self.phase
        return ds

    def diffusion(self, ds, volume, tile_count=None):
        b, g = volume
        g = None if g is None else np.asarray(g, float)
        isotropic = b > 0 and (g is None or np.linalg.norm(g) == 0)
        if self.vendor == "siemens":
            elements = [("B_value", "IS", ["%d" % b])]
            if b > 0 and not isotropic:
                elements.append(("DiffusionGradientDirection", "FD", ["%.8f" % x for x in g]))
            if tile_count:
                normal = self.geometry.normal * np.sign(self.geometry.step)
                elements += [("NumberOfImagesInMosaic", "US", ["%d" % tile_count]),
                             ("SliceNormalVector", "FD", ["%.8f" % x for x in normal])]
            ds.private_block(0x0029, "SIEMENS CSA HEADER", create=True).add_new(0x10, "OB", csa(elements))
        elif self.vendor in ("philips", "philips-std"):
            item = ds if self.vendor == "philips" else Dataset()
            if self.vendor == "philips":
                ds.private_block(0x2001, "Philips Imaging DD 001", create=True).add_new(0x03, "FL", float(b))
                ds.private_block(0x2001, "Philips Imaging DD 001").add_new(0x04, "CS", "I" if isotropic else (
                    "0" if b == 0 else "O"))
            item.DiffusionBValue = float(b)
            item.DiffusionDirectionality = "NONE" if b == 0 else ("ISOTROPIC" if isotropic else "DIRECTIONAL")
            if b > 0:
                item.DiffusionGradientOrientation = [0.0, 0.0, 0.0] if isotropic else [float(x) for x in g]
            if self.vendor == "philips-std":
                ds.MRDiffusionSequence = Sequence([item])
        elif self.vendor in ("siemens-std", "canon-std"):
            ds.DiffusionBValue = float(b)
            ds.DiffusionDirectionality = "NONE" if b == 0 else ("ISOTROPIC" if isotropic else "DIRECTIONAL")
            if b > 0 and not isotropic:
                ds.DiffusionGradientOrientation = [float(x) for x in g]
        elif self.vendor == "ge":
            stored = ge_stored(self.geometry, self.phase, g if b > 0 else np.zeros(3))
            offset = 1000000000 if b > 0 else 0
            ds.add_new(0x00430010, "LO", "GEMS_PARM_01")
            ds.add_new(0x00431039, "IS", ["%d" % (b + offset), "8", "0", "0"])
            ds.add_new(0x00190010, "LO", "GEMS_ACQU_01")
            for element, value in zip((0x001910BB, 0x001910BC, 0x001910BD), stored):
                ds.add_new(element, "DS", "%.6f" % value)

    def write(self):
        instance = 1
        for v, volume in enumerate(self.volumes):
            if self.mosaic:
                tiles = int(np.ceil(np.sqrt(SLICES)))
                frame = np.zeros((tiles * ROWS, tiles * COLUMNS), np.uint16)
                for k in range(SLICES):
                    r, c = divmod(k, tiles)
                    frame[r * ROWS:(r + 1) * ROWS, c * COLUMNS:(c + 1) * COLUMNS] = np.round(
                        signal(self.geometry.world(k, self.jitter(v)), volume))
                ds = self.base(instance, v)
                ds.Rows, ds.Columns = frame.shape
                # the position of the whole mosaic frame's first pixel
                shift = (tiles - 1) / 2.0
                position = (self.geometry.position(0, self.jitter(v)) - shift * COLUMNS * COLUMN_SPACING * self.geometry.row
                            - shift * ROWS * ROW_SPACING * self.geometry.column)
                ds.ImagePositionPatient = [round(float(x), 6) for x in position]
                self.diffusion(ds, volume, SLICES)
                ds.PixelData = frame.tobytes()
                self.save(ds, "%s_%03d.dcm" % (self.prefix, instance))
                instance += 1
                continue
            for k in range(SLICES):
                ds = self.base(instance, v)
                ds.Rows, ds.Columns = ROWS, COLUMNS
                ds.ImagePositionPatient = [round(float(x), 6) for x in self.geometry.position(k, self.jitter(v))]
                self.diffusion(ds, volume)
                ds.PixelData = np.round(signal(self.geometry.world(k, self.jitter(v)), volume)).astype(
                    np.uint16).tobytes()
                self.save(ds, "%s_%03d.dcm" % (self.prefix, instance))
                instance += 1
        return self

    def save(self, ds, name):
        path = os.path.join(self.folder, name)
        ds.save_as(path, write_like_original=False)
        self.files.append(path)


def ge_stored(geometry, phase, g):
    """The three GE values (0019,10bb/bc/bd) of a world (LPS) direction, as
    dcm2niix reads them: along (-row, -column, normal) with COL phase
    encoding, along (column, -row, normal) with ROW."""
    g = np.asarray(g, float)
    if np.linalg.norm(g) == 0:
        return np.zeros(3)
    r, c, n = geometry.row, geometry.column, geometry.normal
    if phase == "COL":
        return np.array([-g @ r, -g @ c, g @ n])
    return np.array([g @ c, -g @ r, g @ n])


# ----------------------------------------------------------------------------- reading the results


def run(command, timeout=300):
    result = subprocess.run([str(c) for c in command], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            errors="replace", timeout=timeout)
    return result


def angle(a, b):
    a, b = np.asarray(a, float), np.asarray(b, float)
    c = abs(np.dot(a, b)) / (np.linalg.norm(a) * np.linalg.norm(b))
    return np.degrees(np.arccos(min(1.0, c)))


def world_gradients(nifti, bvec, bval):
    """mrinfo's world (RAS) gradients and b-values, one row per volume."""
    out = run(["mrinfo", "-quiet", nifti, "-fslgrad", bvec, bval, "-dwgrad"])
    if out.returncode != 0:
        return None
    return np.array([[float(x) for x in line.split()] for line in out.stdout.strip().splitlines()])


class Result:
    """One converted DWI: NIfTI, its FSL files, its volumes."""

    def __init__(self, nifti):
        self.nifti = nifti
        stem = nifti[:-7] if nifti.endswith(".nii.gz") else nifti[:-4]
        self.bval, self.bvec = stem + ".bval", stem + ".bvec"
        if not os.path.exists(self.bval):   # our NIfTI writer's names
            self.bval, self.bvec = stem + ".bvals", stem + ".bvecs"
        self.image = nib.load(nifti)
        self.data = np.asarray(self.image.dataobj, dtype=float)
        if self.data.ndim == 3:
            self.data = self.data[..., None]
        self.volumes = self.data.shape[3]
        self.grad = world_gradients(nifti, self.bvec, self.bval) if os.path.exists(self.bval) else None


def check_result(name, result, series, control=None):
    """The checks of one converted DWI against the known answer."""
    expected = [v for v in series.volumes if not (v[0] > 0 and (v[1] is None or np.linalg.norm(v[1]) == 0))]
    check(result.volumes == len(expected), f"{name}: {result.volumes} volumes, {len(expected)} expected")
    if control is not None:
        check(result.volumes == control.volumes,
              f"{name}: as many volumes as dcm2niix's DWI ({result.volumes} / {control.volumes})")
    if result.grad is None or len(result.grad) != result.volumes:
        check(False, f"{name}: world gradients readable")
        return
    b = result.grad[:, 3]
    baselines = np.where(b < 50)[0]
    if not any(v[0] == 0 for v in expected):   # (a series whose baseline volume is gone)
        check(len(baselines) == 0, f"{name}: no baseline, as in the answer")
    elif not check(len(baselines) > 0, f"{name}: has a baseline"):
        return
    # placement: the baseline ramp at every voxel's world position
    if len(baselines) > 0:
        ijk = np.indices(result.data.shape[:3]).reshape(3, -1).T
        ras = nib.affines.apply_affine(result.image.affine, ijk)
        lps = ras @ RAS_TO_LPS.T
        b0 = result.data[..., baselines[0]].reshape(-1)
        error = np.abs(b0 - ramp(lps)).max()
        check(error <= 1.0, f"{name}: baseline ramp within 1 at every voxel (largest error {error:.2f})")
    # gradients: each weighted volume's world direction is one of the answer's
    weighted = [g for g in result.grad if g[3] > 50]
    worst = 0.0
    for g in weighted:
        lps_g = RAS_TO_LPS @ g[:3]
        worst = max(worst, min(angle(lps_g, d) for d in DIRECTIONS))
    check(len(weighted) > 0 and worst <= 0.1, f"{name}: world gradients within 0.1 degree ({worst:.3f})")
    bs = sorted(set(int(round(x)) for x in b if x > 50))
    check(bs == [int(B)], f"{name}: b-values {bs}")


def tensor_direction(name, result, work):
    dt = os.path.join(work, "dt.mif")
    ev = os.path.join(work, "ev.mif")
    out = run(["dwi2tensor", "-quiet", "-force", result.nifti, dt, "-fslgrad", result.bvec, result.bval])
    if not check(out.returncode == 0, f"{name}: dwi2tensor runs"):
        print(out.stderr[-2000:])
        return
    out = run(["tensor2metric", "-quiet", "-force", "-vector", ev, dt])
    if not check(out.returncode == 0, f"{name}: tensor2metric runs"):
        return
    vec = os.path.join(work, "ev.nii")
    run(["mrconvert", "-quiet", "-force", ev, vec])
    v = np.asarray(nib.load(vec).dataobj, float).reshape(-1, 3)
    v = v[np.linalg.norm(v, axis=1) > 0]
    median = np.median(v * np.sign(v @ (RAS_TO_LPS @ FIBRE))[:, None], axis=0)
    a = angle(RAS_TO_LPS @ median, FIBRE)
    check(a <= 0.5, f"{name}: MRtrix3's tensor direction on our output within 0.5 degree ({a:.3f})")


class Tools:
    def __init__(self, apps, work):
        self.loader = os.path.join(apps, "VornDiffusionDicomLoader")
        self.importer = os.path.join(apps, "VornDicomImport")
        self.converter = os.path.join(apps, "VornFormatConverter")
        self.work = work

    def dcm2niix(self, folder, name):
        out = os.path.join(self.work, name + "_dcm2niix")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        run(["dcm2niix", "-z", "y", "-b", "n", "-f", "%s_%j", "-o", out, folder])
        return out

    def control(self, folder, name, series_number):
        """dcm2niix's DWI of the series: the file with b-values among its outputs."""
        out = self.dcm2niix(folder, name)
        found = [f for f in sorted(os.listdir(out)) if f.endswith(".nii.gz") and f.startswith("%d_" % series_number)]
        with_b = [f for f in found if os.path.exists(os.path.join(out, f[:-7] + ".bval"))]
        pick = (with_b or found or [None])[0]
        return Result(os.path.join(out, pick)) if pick else None

    def ours(self, folder, name, *extra):
        out = os.path.join(self.work, name + "_vorn")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        target = os.path.join(out, "dwi.nii.gz")
        result = run([self.loader, "-i", folder, "-o", target] + list(extra))
        return result, (Result(target) if os.path.exists(target) else None)


def convert_case(tools, name, series, with_tensor=False, control_expected=True):
    """Both conversions of one known-answer series and their checks. Where
    dcm2niix does not convert the series right (control_expected False) ours
    is checked against the answer alone."""
    folder = series.folder
    control = tools.control(folder, name, series.number) if control_expected else None
    if control_expected:
        if check(control is not None, f"{name}: dcm2niix converts it"):
            check_result(name + " [dcm2niix]", control, series)
    run_result, ours = tools.ours(folder, name)
    if not check(run_result.returncode == 0 and ours is not None, f"{name}: VornDiffusionDicomLoader converts it"):
        print(run_result.stdout[-1500:], run_result.stderr[-1500:])
        return None
    check_result(name, ours, series, control)
    if with_tensor:
        tensor_direction(name, ours, tools.work)
    return run_result


def main(run_all_cases=None, prefix="vorn-dicom-"):
    """Runs the cases (this script's, or another DICOM script's) in the work
    folder given, else in a temporary one removed afterwards."""
    run_all_cases = run_all_cases or run_all
    apps = sys.argv[1]
    if len(sys.argv) > 2:
        os.makedirs(sys.argv[2], exist_ok=True)
        return run_all_cases(apps, sys.argv[2])
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        return run_all_cases(apps, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_all(apps, work):
    tools = Tools(apps, work)
    data = os.path.join(work, "series")
    shutil.rmtree(data, ignore_errors=True)

    single = [("axial", axial()), ("oblique", oblique()), ("oblique-descending", oblique(True)),
              ("sagittal", sagittal()), ("coronal", coronal())]
    for name, geometry in single:
        series = Series(os.path.join(data, "siemens-" + name), "siemens", geometry, dti_volumes()).write()
        convert_case(tools, "Siemens " + name, series, with_tensor=True)

    mosaics = [("axial ascending", axial()), ("sagittal ascending", sagittal()),
               ("oblique descending", oblique(True)), ("sagittal descending", sagittal(True))]
    for name, geometry in mosaics:
        series = Series(os.path.join(data, "mosaic-" + name.replace(" ", "-")), "siemens", geometry, dti_volumes(),
                        mosaic=True).write()
        convert_case(tools, "Siemens mosaic " + name, series, with_tensor=True)

    vendors = [("Philips private tags", "philips", oblique()),
               ("Philips standard tags", "philips-std", axial()),
               ("SIEMENS standard tags", "siemens-std", oblique(True))]
    for name, vendor, geometry in vendors:
        series = Series(os.path.join(data, vendor), vendor, geometry, dti_volumes()).write()
        convert_case(tools, name, series, with_tensor=True)

    # the makers' spellings, matched as words whatever their case; a maker
    # without a reader of its own read through the standard elements
    spellings = [("PHILIPS MEDICAL SYSTEMS", "philips"), ("PHILIPS", "philips"), ("Philips Healthcare", "philips"),
                 ("GE HEALTHCARE", "ge"), ("Siemens Healthineers", "siemens"), ("SIEMENS", "siemens")]
    for k, (maker, vendor) in enumerate(spellings):
        series = Series(os.path.join(data, "maker-%d" % k), vendor, oblique(), dti_volumes(),
                        manufacturer=maker).write()
        convert_case(tools, f"maker \"{maker}\"", series)
    # (named TOSHIBA_MEC: dcm2niix 1.0.20220720 turns the (0018,9089) of a
    # maker named CANON by the image axes, 24 degrees and more off the answer
    # even on an axial series; the element holds patient directions)
    for maker in ("TOSHIBA_MEC", "Hitachi Medical Corporation"):
        series = Series(os.path.join(data, "std-" + maker.replace(" ", "-")), "canon-std", oblique(True),
                        dti_volumes(), manufacturer=maker).write()
        name = f"a Canon-like series of the standard diffusion elements by \"{maker}\""
        result = convert_case(tools, name, series, with_tensor=True)
        if result is not None:
            check(maker in result.stdout and "(0018,9087)" in result.stdout,
                  f"{name}: one warning names the maker and the standard elements")

    for phase in ("COL", "ROW"):
        series = Series(os.path.join(data, "ge-" + phase), "ge", oblique(), dti_volumes(), phase=phase).write()
        convert_case(tools, "GE " + phase, series, with_tensor=True)

    special_cases(tools, data)
    nibabel_files(tools, data)
    bad_inputs(tools, data)
    return summary()


def special_cases(tools, data):
    # an isotropic (trace) volume appended to a DTI series: left out, as dcm2niix leaves it out
    # (dcm2niix keeps a Siemens trace volume in the DWI, with a zero bvec at b = 1000)
    for vendor, geometry in (("philips", oblique()), ("siemens", axial())):
        series = Series(os.path.join(data, "isotropic-" + vendor), vendor, geometry,
                        dti_volumes() + [(B, None)]).write()
        result = convert_case(tools, f"{vendor} with an appended isotropic volume", series, with_tensor=True,
                              control_expected=vendor == "philips")
        if result is not None:
            check("Leaving 1 of 14 volumes out" in result.stdout,
                  f"{vendor} with an appended isotropic volume: one warning says which volume is left out")

    # a DWI beside its TRACEW series, in both namings: the DWI is written, one line says so
    for first in ("trace", "dwi"):
        folder = os.path.join(data, "beside-trace-" + first)
        names = {"trace": "a" if first == "trace" else "b", "dwi": "b" if first == "trace" else "a"}
        dwi = Series(folder, "siemens", axial(), dti_volumes(), number=5, prefix=names["dwi"] + "_dwi").write()
        Series(folder, "siemens", axial(), [(0.0, None), (B, None)], number=6, description="ep2d_diff_TRACEW",
               derived=True, prefix=names["trace"] + "_trace", study=dwi.study).write()
        result = convert_case(tools, f"DWI beside its TRACEW series ({first} named first)", dwi)
        if result is not None:
            check("Writing series 5" in result.stderr and "series 6" in result.stderr,
                  f"DWI beside its TRACEW series ({first} named first): one line names the series written and the other")
        # the importer given a file of the DWI series takes that series
        out = os.path.join(tools.work, "import-" + first + ".nii.gz")
        r = run([tools.importer, "-i", dwi.files[3], "-o", out])
        if check(r.returncode == 0 and os.path.exists(out), f"VornDicomImport on a file of the DWI beside TRACEW ({first})"):
            check(nib.load(out).shape[-1] == 13, f"VornDicomImport beside TRACEW ({first}): the DWI's 13 volumes")

    # a duplicated file (same SOP Instance UID twice): read once
    series = Series(os.path.join(data, "duplicate"), "siemens", oblique(), dti_volumes()).write()
    shutil.copy(series.files[7], os.path.join(series.folder, "zz_copy.dcm"))
    convert_case(tools, "a duplicated file", series)

    # per-volume position jitter of 0.01 mm converts (dcm2niix 1.0.20220720 takes such volumes for slices)
    series = Series(os.path.join(data, "jitter"), "siemens", oblique(), dti_volumes(),
                    jitter=lambda v: 0.01 * ((v % 3) - 1)).write()
    convert_case(tools, "position jitter of 0.01 mm", series, with_tensor=True, control_expected=False)
    series = Series(os.path.join(data, "jitter-mosaic"), "siemens", sagittal(True), dti_volumes(), mosaic=True,
                    jitter=lambda v: 0.5 * ((v % 3) - 1)).write()
    convert_case(tools, "mosaic volumes 0.5 mm apart", series)

    # a real gap (one file missing): fails naming the files
    series = Series(os.path.join(data, "gap"), "siemens", axial(), dti_volumes()).write()
    os.remove(series.files[12])
    result = refused(tools, "a series with a missing slice file", series.folder,
                     ["slice position 3 of 5", "holds 12 files", os.path.basename(series.files[2])])
    check("SeriesGDCMReader" not in result.stdout + result.stderr,
          "a series with a missing slice file: the log names the series and the reason, no internal reader")


def refused(tools, name, folder, names, *extra, output="dwi.nii.gz"):
    """The loader fails on the folder, with a one-line reason naming what it
    lists, and writes nothing."""
    out = os.path.join(tools.work, "refused")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    target = os.path.join(out, output)
    result = run([tools.loader, "-i", folder, "-o", target] + list(extra))
    lines = result.stderr.strip().splitlines()
    reason = lines[-1] if lines else ""
    # one line, the only one on standard error
    ok = result.returncode != 0 and all(n in reason for n in names) and len(lines) == 1
    if not check(ok, f"{name}: refused with one line naming {', '.join(names)}"):
        print(result.stdout[-1500:], result.stderr[-1500:])
    check(os.listdir(out) == [], f"{name}: nothing written")
    return result


def nibabel_files(tools, data):
    """nibabel's real Siemens mosaics: as dcm2niix reads them."""
    folder = os.path.join(data, "nibabel-dwi")
    os.makedirs(folder)
    for name in ("siemens_dwi_0.dcm.gz", "siemens_dwi_1000.dcm.gz"):
        with gzip.open(os.path.join(NIBABEL, name)) as f, open(os.path.join(folder, name[:-3]), "wb") as g:
            g.write(f.read())
    pair = os.path.join(data, "nibabel-pair")
    os.makedirs(pair)
    for name in ("0.dcm", "1.dcm"):
        shutil.copy(os.path.join(NIBABEL, name), pair)
    for name, source in (("nibabel siemens_dwi_0/1000", folder), ("nibabel 0.dcm + 1.dcm", pair)):
        control = tools.control(source, name.replace("/", "-"), 12)
        run_result, ours = tools.ours(source, name.replace("/", "-"))
        if not check(control is not None and ours is not None, f"{name}: both convert"):
            print(run_result.stdout[-1500:])
            continue
        check(ours.volumes == control.volumes, f"{name}: {ours.volumes} volumes, dcm2niix {control.volumes}")
        # dcm2niix stores the rows flipped: the grids are compared in world space
        m = np.linalg.inv(control.image.affine) @ ours.image.affine
        offset = np.abs(m - np.round(m)).max()
        check(offset < 1e-4, f"{name}: every voxel at dcm2niix's world position (largest offset {offset:.1e} voxel)")
        ijk = np.indices(ours.data.shape[:3]).reshape(3, -1)
        mapped = np.round(m[:3, :3] @ ijk + m[:3, 3:]).astype(int)
        inside = np.all((mapped >= 0) & (mapped < np.array(control.data.shape[:3])[:, None]), axis=0)
        same = inside.all() and np.abs(ours.data.reshape(-1, ours.volumes)
                                       - control.data[mapped[0], mapped[1], mapped[2]]).max() < 0.5
        # (0.dcm and 1.dcm are 256-pixel frames cut into 7 x 7 tiles, no whole
        # number of pixels each: their tiles are no known answer)
        if source == folder:
            check(same, f"{name}: voxels as dcm2niix's")
        if control.grad is not None and ours.grad is not None and len(ours.grad) == len(control.grad):
            worst = max([angle(a[:3], b[:3]) for a, b in zip(ours.grad, control.grad) if a[3] > 50] + [0.0])
            bs = np.abs(ours.grad[:, 3] - control.grad[:, 3]).max()
            check(worst < 0.1 and bs < 1, f"{name}: world gradients as dcm2niix's ({worst:.2e} degree, b {bs:.2f})")


def bad_inputs(tools, data):
    good = os.path.join(data, "siemens-axial")
    refused(tools, "a missing folder", os.path.join(data, "no-such-folder"), ["no-such-folder", "does not exist"])
    nested = os.path.join(data, "nested")
    shutil.copytree(good, os.path.join(nested, "run1"))
    refused(tools, "DICOM only in sub-folders", nested, ["nested", "-p"])
    refused(tools, "an output format without gradients", good, ["x.mha", ".nii"], output="x.mha")
    target = os.path.join(tools.work, "import.mha")
    r = run([tools.importer, "-i", os.path.join(good, "img_001.dcm"), "-o", target])
    check(r.returncode != 0 and "x.mha" not in r.stderr and "import.mha" in r.stderr and not os.path.exists(target),
          "VornDicomImport: an output format without gradients is refused, nothing written")

    series = Series(os.path.join(data, "canon"), "canon", axial(), dti_volumes()).write()
    refused(tools, "a maker without a reader and without the standard elements", series.folder,
            ["CANON_MEC", "img_001.dcm", "(0018,9087)"])

    # the first series of a folder holds no pixel data: the other is written
    folder = os.path.join(data, "no-pixels-first")
    broken = Series(folder, "siemens", axial(), dti_volumes(), number=2, prefix="a").write()
    for path in broken.files:
        ds = pydicom.dcmread(path)
        del ds.PixelData
        ds.save_as(path)
    series = Series(folder, "siemens", oblique(), dti_volumes(), number=3, prefix="b", study=broken.study).write()
    result = convert_case(tools, "a folder whose first series has no pixel data", series, control_expected=False)
    if result is not None:
        check("series 2" in result.stderr, "a folder whose first series has no pixel data: the series is named on standard error")

    # one truncated file: the series is refused, the file named on standard error
    series = Series(os.path.join(data, "truncated"), "siemens", axial(), dti_volumes()).write()
    with open(series.files[20], "r+b") as f:
        f.truncate(900)
    refused(tools, "a truncated file", series.folder, [os.path.basename(series.files[20]), "damaged"])

    # a series without any diffusion information: no DWI of zeros
    series = Series(os.path.join(data, "no-diffusion"), "siemens-std", axial(), dti_volumes()).write()
    for path in series.files:
        ds = pydicom.dcmread(path)
        for tag in (0x00189087, 0x00189089, 0x00189075):
            if tag in ds:
                del ds[tag]
        ds.save_as(path)
    refused(tools, "a series without diffusion information", series.folder, ["img_001.dcm", "b-value"])


if __name__ == "__main__":
    sys.exit(main())
