#!/usr/bin/python3
"""Valid DICOM diffusion series in the encodings users' archives hold, each
read by VornDiffusionDicomLoader and by dcm2niix (the control) and compared
voxel for voxel, with the world gradients and b-values.

One known-answer series (the classic Siemens layout of
vorn_crosstool_dicom.py, and its mosaic form) is rewritten as:
  - compressed by gdcmconv: JPEG 2000 lossless, JPEG lossless, RLE lossless
    (classic and mosaic);
  - Instance Numbers from 1001 in steps of 2, and with one outlier;
  - 12 bits stored of 16 (High Bit 11);
  - without file meta information (a bare implicit VR data set), implicit VR
    with meta, explicit VR big endian, deflated (written by pydicom);
  - Enhanced MR Image Storage, one file per volume: the frames carry the MR
    Diffusion, Plane Position and Plane Orientation macros in the per-frame
    and shared functional groups.
An enhanced file holding several volumes is read right or refused in one
line naming the file; pydicom's own RLE, JPEG 2000 and UN-sequence files
pass the per-file check; a JPEG 2000 series with a cut code stream is
refused in one line.

Usage: vorn_crosstool_dicom_variants.py <folder of the built apps> [<work folder>]
Exit code 0 when every check holds; each failed check is printed.
"""

import copy
import os
import shutil
import sys

import nibabel as nib
import numpy as np
import pydicom
from pydicom.dataset import Dataset
from pydicom.sequence import Sequence
from pydicom.uid import (DeflatedExplicitVRLittleEndian, ExplicitVRBigEndian, ImplicitVRLittleEndian,
                         generate_uid)

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crosstool_checks import check, summary  # noqa: E402
from vorn_crosstool_dicom import (SLICES, Result, Series, Tools, angle, axial, check_result, dti_volumes,  # noqa: E402
                                  main, oblique, run, sagittal)

PYDICOM_FILES = os.path.join(os.path.dirname(pydicom.__file__), "data", "test_files")


def same_as_control(name, ours, control, gradients=True):
    """Our DWI against dcm2niix's: the same voxels at the same world
    positions, the same world gradients and b-values."""
    if not check(ours is not None and control is not None, f"{name}: both convert"):
        return
    check(ours.volumes == control.volumes, f"{name}: {ours.volumes} volumes, dcm2niix {control.volumes}")
    if ours.volumes != control.volumes:
        return
    m = np.linalg.inv(control.image.affine) @ ours.image.affine
    offset = np.abs(m - np.round(m)).max()
    if not check(offset < 1e-3, f"{name}: every voxel at dcm2niix's world position ({offset:.1e} voxel)"):
        return
    ijk = np.indices(ours.data.shape[:3]).reshape(3, -1)
    mapped = np.round(m[:3, :3] @ ijk + m[:3, 3:]).astype(int)
    inside = np.all((mapped >= 0) & (mapped < np.array(control.data.shape[:3])[:, None]), axis=0)
    if not check(inside.all() and ours.data.shape[:3] == control.data.shape[:3],
                 f"{name}: dcm2niix's grid {control.data.shape[:3]} (ours {ours.data.shape[:3]})"):
        return
    difference = np.abs(ours.data.reshape(-1, ours.volumes) - control.data[mapped[0], mapped[1], mapped[2]]).max()
    check(difference == 0, f"{name}: voxel for voxel as dcm2niix's (largest difference {difference})")
    if not gradients:
        return
    if not check(ours.grad is not None and control.grad is not None and len(ours.grad) == len(control.grad),
                 f"{name}: gradients of both readable"):
        return
    worst = max([angle(a[:3], b[:3]) for a, b in zip(ours.grad, control.grad) if a[3] > 50] + [0.0])
    bs = np.abs(ours.grad[:, 3] - control.grad[:, 3]).max()
    check(worst < 0.1 and bs < 1, f"{name}: world gradients and b-values as dcm2niix's ({worst:.2e} degree, b {bs:.2f})")


def compare(tools, name, folder, number=3, control=None, answer=None):
    """Ours against dcm2niix's reading; where dcm2niix reads no diffusion
    information of the files, the gradients against the known answer."""
    control = control or tools.control(folder, name, number)
    result, ours = tools.ours(folder, name)
    if ours is None:
        print(result.stdout[-1500:], result.stderr[-1500:])
    same_as_control(name, ours, control, gradients=answer is None)
    if answer is not None and ours is not None:
        check_result(name, ours, answer)


def copy_series(source, target, change):
    """The files of a folder rewritten by change(dataset, index, path)."""
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(target)
    for k, name in enumerate(sorted(os.listdir(source))):
        change(pydicom.dcmread(os.path.join(source, name)), k, os.path.join(target, name))
    return target


def gdcmconv(source, target, option):
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(target)
    for name in sorted(os.listdir(source)):
        out = run(["gdcmconv", option, os.path.join(source, name), os.path.join(target, name)])
        if out.returncode != 0:
            check(False, f"gdcmconv {option} {name}: {out.stderr.strip()[-300:]}")
    return target


def renumbered(numbers):
    def change(ds, k, path):
        ds.InstanceNumber = numbers(k)
        ds.save_as(path)
    return change


def encoded(syntax, meta=True):
    def change(ds, k, path):
        ds.file_meta.TransferSyntaxUID = syntax
        ds.is_implicit_VR = syntax == ImplicitVRLittleEndian
        ds.is_little_endian = syntax != ExplicitVRBigEndian
        if not ds.is_little_endian:
            # 16-bit pixels are written in the data set's byte order
            ds.PixelData = np.frombuffer(ds.PixelData, "<u2").astype(">u2").tobytes()
        if meta:
            ds.save_as(path, write_like_original=False)
        else:
            # a bare data set: no preamble and no meta group
            bare = Dataset()
            bare.update(ds)
            bare.is_implicit_VR, bare.is_little_endian = True, True
            pydicom.dcmwrite(path, bare, write_like_original=True)
    return change


def enhanced(series, folder, volumes_per_file=1):
    """The series as Enhanced MR Image Storage: each file holds the slices of
    volumes_per_file volumes as frames."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    first = [pydicom.dcmread(path) for path in series.files]
    uid = generate_uid()
    files = []
    for start in range(0, len(series.volumes), volumes_per_file):
        frames = []
        for v in range(start, min(start + volumes_per_file, len(series.volumes))):
            frames += [(v, k, first[v * SLICES + k]) for k in range(SLICES)]
        ds = copy.deepcopy(frames[0][2])
        for keyword in ("ImagePositionPatient", "ImageOrientationPatient", "PixelSpacing", "SliceThickness",
                        "SpacingBetweenSlices", "AcquisitionNumber"):
            if keyword in ds:
                delattr(ds, keyword)
        del ds[0x00291010]
        ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.4.1"
        ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID
        ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
        ds.SeriesInstanceUID = uid
        ds.InstanceNumber = start // volumes_per_file + 1
        ds.ImageType = ["ORIGINAL", "PRIMARY", "DIFFUSION", "NONE"]
        ds.NumberOfFrames = len(frames)
        ds.ContentDate, ds.ContentTime = "20260101", "120000"
        ds.AcquisitionDateTime = "20260101120000"
        shared = Dataset()
        orientation = Dataset()
        orientation.ImageOrientationPatient = frames[0][2].ImageOrientationPatient
        shared.PlaneOrientationSequence = Sequence([orientation])
        measures = Dataset()
        measures.PixelSpacing = frames[0][2].PixelSpacing
        measures.SliceThickness = frames[0][2].SliceThickness
        measures.SpacingBetweenSlices = frames[0][2].SpacingBetweenSlices
        shared.PixelMeasuresSequence = Sequence([measures])
        ds.SharedFunctionalGroupsSequence = Sequence([shared])
        per_frame = []
        for v, k, source in frames:
            item = Dataset()
            position = Dataset()
            position.ImagePositionPatient = source.ImagePositionPatient
            item.PlanePositionSequence = Sequence([position])
            content = Dataset()
            content.StackID = "1"
            content.InStackPositionNumber = k + 1
            content.TemporalPositionIndex = v + 1
            content.DimensionIndexValues = [v + 1, k + 1]
            item.FrameContentSequence = Sequence([content])
            b, g = series.volumes[v]
            diffusion = Dataset()
            diffusion.DiffusionBValue = float(b)
            diffusion.DiffusionDirectionality = "NONE" if b == 0 else "DIRECTIONAL"
            if b > 0:
                direction = Dataset()
                direction.DiffusionGradientOrientation = [float(x) for x in g]
                diffusion.DiffusionGradientDirectionSequence = Sequence([direction])
            item.MRDiffusionSequence = Sequence([diffusion])
            per_frame.append(item)
        ds.PerFrameFunctionalGroupsSequence = Sequence(per_frame)
        organisation = Dataset()
        organisation.DimensionOrganizationUID = uid + ".1"
        ds.DimensionOrganizationSequence = Sequence([organisation])
        indices = []
        for pointer, group in ((0x00209128, 0x00209111), (0x00209057, 0x00209111)):
            index = Dataset()
            index.DimensionOrganizationUID = organisation.DimensionOrganizationUID
            index.DimensionIndexPointer = pointer
            index.FunctionalGroupPointer = group
            indices.append(index)
        ds.DimensionIndexSequence = Sequence(indices)
        ds.PixelData = b"".join(f[2].PixelData for f in frames)
        path = os.path.join(folder, "enh_%03d.dcm" % (start // volumes_per_file + 1))
        ds.save_as(path, write_like_original=False)
        files.append(path)
    return files


def run_all(apps, work):
    tools = Tools(apps, work)
    data = os.path.join(work, "series")
    shutil.rmtree(data, ignore_errors=True)
    classic = Series(os.path.join(data, "classic"), "siemens", oblique(), dti_volumes()).write()
    mosaic = Series(os.path.join(data, "mosaic"), "siemens", sagittal(True), dti_volumes(), mosaic=True).write()

    # compressed transfer syntaxes, decoded by the DICOM library
    for option, what in (("--j2k", "JPEG 2000 lossless"), ("--jpeg", "JPEG lossless"), ("--rle", "RLE lossless")):
        for source, layout in ((classic, "classic"), (mosaic, "mosaic")):
            folder = gdcmconv(source.folder, os.path.join(data, f"{layout}{option}"), option)
            compare(tools, f"{layout} {what}", folder)

    # Instance Numbers need not run from 1 without gaps
    count = len(classic.files)
    for numbers, what in ((lambda k: 1001 + 2 * k, "from 1001 in steps of 2"),
                          (lambda k: 9000 if k == count - 1 else k + 1, "one outlier")):
        folder = copy_series(classic.folder, os.path.join(data, "numbers-" + what.replace(" ", "-")),
                             renumbered(numbers))
        compare(tools, f"Instance Numbers {what}", folder)

    # 12 of 16 bits stored, High Bit 11
    def twelve_bits(ds, k, path):
        ds.BitsStored, ds.HighBit = 12, 11
        ds.save_as(path)
    compare(tools, "12 bits stored", copy_series(classic.folder, os.path.join(data, "twelve-bits"), twelve_bits))

    # the other encodings of the standard
    for syntax, meta, what in ((ImplicitVRLittleEndian, False, "without file meta (bare implicit VR)"),
                               (ImplicitVRLittleEndian, True, "implicit VR"),
                               (ExplicitVRBigEndian, True, "explicit VR big endian"),
                               (DeflatedExplicitVRLittleEndian, True, "deflated")):
        folder = copy_series(classic.folder, os.path.join(data, what.split()[0] + what.split()[-1]),
                             encoded(syntax, meta))
        control = None
        if syntax == DeflatedExplicitVRLittleEndian:
            # dcm2niix reads no deflated file: it reads the series as gdcmconv inflates it
            control = tools.control(gdcmconv(folder, folder + "-inflated", "--raw"), what, 3)
        compare(tools, what, folder, control=control)

    # Enhanced MR, one file per volume
    standard = Series(os.path.join(data, "standard"), "siemens", axial(), dti_volumes()).write()
    folder = os.path.join(data, "enhanced")
    files = enhanced(standard, folder)
    # (dcm2niix 1.0.20220720 reads the frames' voxels, but b = 0 for every
    # file: the gradients are checked against the answer)
    compare(tools, "enhanced MR, one file per volume", folder, control=per_file_control(tools, files, work),
            answer=standard)
    enhanced_several(tools, standard, data)
    library_files(tools, data)
    return summary()


def per_file_control(tools, files, work):
    """dcm2niix writes each enhanced file of a series as a DWI of its own:
    its readings of the files, one by one, stacked in file order."""
    images, bvals, bvecs = [], [], []
    for k, path in enumerate(files):
        single = os.path.join(work, "enhanced-file-%d" % k)
        shutil.rmtree(single, ignore_errors=True)
        os.makedirs(single)
        shutil.copy(path, single)
        out = tools.dcm2niix(single, "enhanced-file-%d" % k)
        nifti = [f for f in os.listdir(out) if f.endswith(".nii.gz")]
        if len(nifti) != 1:
            return None
        stem = os.path.join(out, nifti[0][:-7])
        images.append(nib.load(stem + ".nii.gz"))
        bvals.append(np.loadtxt(stem + ".bval", ndmin=1))
        bvecs.append(np.loadtxt(stem + ".bvec", ndmin=2).reshape(3, -1))
    stacked = os.path.join(work, "enhanced-control.nii.gz")
    data = np.stack([np.asarray(i.dataobj, np.float32).reshape(i.shape[:3]) for i in images], axis=3)
    nib.save(nib.Nifti1Image(data, images[0].affine), stacked)
    np.savetxt(os.path.join(work, "enhanced-control.bval"), np.concatenate(bvals)[None, :], fmt="%g")
    np.savetxt(os.path.join(work, "enhanced-control.bvec"), np.concatenate(bvecs, axis=1), fmt="%.8f")
    return Result(stacked)


def enhanced_several(tools, series, data):
    """An enhanced file holding several volumes: dcm2niix's reading, or one
    line naming the file, nothing written; never a crash."""
    folder = os.path.join(data, "enhanced-whole")
    files = enhanced(series, folder, volumes_per_file=len(series.volumes))
    result, ours = tools.ours(folder, "enhanced-whole")
    if result.returncode == 0 and ours is not None:
        same_as_control("enhanced MR, the whole series in one file", ours, tools.control(folder, "enhanced-whole", 3))
        return
    lines = result.stderr.strip().splitlines()
    check(result.returncode in (1, 2) and len(lines) == 1 and os.path.basename(files[0]) in lines[-1],
          f"enhanced MR, the whole series in one file: read, or refused in one line naming the file "
          f"(exit {result.returncode}: {lines[-1:] if lines else ''})")


def library_files(tools, data):
    """pydicom's own valid files pass the per-file check (they are no DWI, so
    the loader refuses them for want of diffusion information, not as
    damaged); a cut JPEG 2000 code stream is refused in one line."""
    for name in ("MR_small_RLE.dcm", "JPEG2000.dcm", "UN_sequence.dcm"):
        folder = os.path.join(data, "pydicom-" + name)
        os.makedirs(folder)
        shutil.copy(os.path.join(PYDICOM_FILES, name), folder)
        result, _ = tools.ours(folder, "pydicom-" + name)
        lines = result.stderr.strip().splitlines()
        check(result.returncode != 0 and len(lines) == 1 and "damaged" not in lines[-1] and "cut short" not in lines[-1],
              f"pydicom's {name}: not called damaged ({lines[-1:] if lines else ''})")

    # a JPEG 2000 series whose code stream is cut inside its fragment (the
    # fragment whole, its bytes zeroed): the codec's failure refuses the series
    source = os.path.join(data, "classic--j2k")
    folder = os.path.join(data, "j2k-cut")
    shutil.copytree(source, folder)
    path = os.path.join(folder, sorted(os.listdir(folder))[7])
    ds = pydicom.dcmread(path)
    fragments = list(pydicom.encaps.generate_pixel_data_frame(ds.PixelData))
    broken = fragments[0][:40] + b"\0" * (len(fragments[0]) - 40)
    ds.PixelData = pydicom.encaps.encapsulate([broken])
    ds.save_as(path)
    result, ours = tools.ours(folder, "j2k-cut")
    # (the JPEG 2000 codec prints its own lines on the console before)
    lines = result.stderr.strip().splitlines()
    ours_lines = [line for line in lines if os.path.basename(path) in line]
    check(result.returncode != 0 and len(ours_lines) == 1 and lines[-1] == ours_lines[0] and ours is None,
          f"a JPEG 2000 file whose code stream is damaged: refused in one line naming it ({lines[-1:] if lines else ''})")


if __name__ == "__main__":
    sys.exit(main(run_all, "vorn-dicom-variants-"))
