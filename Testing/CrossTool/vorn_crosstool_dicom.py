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
Diffusion Sequence); GE with both phase-encoding directions and a b-value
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
    g = np.asarray(g, float)
    if np.linalg.norm(g) == 0:   # isotropic (trace) volume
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
                 derived=False, prefix="img", study=None, jitter=None, phase="COL"):
        self.folder, self.vendor, self.geometry, self.volumes = folder, vendor, geometry, volumes
        self.number, self.description, self.mosaic, self.derived = number, description, mosaic, derived
        self.prefix, self.jitter, self.phase = prefix, jitter or (lambda v: 0.0), phase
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
        ds.Manufacturer = {"siemens": "SIEMENS", "siemens-std": "SIEMENS", "philips": "Philips Medical Systems",
                           "philips-std": "Philips Medical Systems", "ge": "GE MEDICAL SYSTEMS",
                           "canon": "CANON_MEC"}[self.vendor]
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
        elif self.vendor == "siemens-std":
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
    if not check(len(baselines) > 0, f"{name}: has a baseline"):
        return
    # placement: the baseline ramp at every voxel's world position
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
    """Both conversions of one known-answer series and their checks."""
    folder = series.folder
    control = tools.control(folder, name, series.number)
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


def main():
    apps = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="vorn-dicom-")
    os.makedirs(work, exist_ok=True)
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

    for phase in ("COL", "ROW"):
        series = Series(os.path.join(data, "ge-" + phase), "ge", oblique(), dti_volumes(), phase=phase).write()
        convert_case(tools, "GE " + phase, series, with_tensor=True)

    return summary()


if __name__ == "__main__":
    sys.exit(main())
