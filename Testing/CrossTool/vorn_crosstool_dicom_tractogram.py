#!/usr/bin/python3
"""DICOM tractograms (Tractography Results) written by VornFormatConverter,
checked by dciodvfy (dicom3tools), dcmdump (DCMTK), pydicom and nibabel.

  - written: a .trk made by nibabel (oblique voxel-to-RAS matrix) converted
    twice to DICOM. Each file: every UID in it (file meta and every sequence)
    is a UID and none is "0"; the SOP Instance UID is the Media Storage SOP
    Instance UID and differs from the study, series, frame-of-reference and
    referenced UIDs; dciodvfy prints no "Error" line (its warnings are
    printed); dcmdump reads it; pydicom's points are nibabel's streamlines in
    LPS within float rounding; the toolkit reads it back (to .trk) with the
    same streamlines as nibabel reads them. The two writes have different
    SOP Instance UIDs.
  - rewritten: a Tractography Results object made by pydicom with UIDs of its
    own (dciodvfy finds no error in it), and the toolkit's own file of the
    first step, each converted to DICOM again: the study, series and frame of
    reference are kept, the SOP Instance UID is new, the source's SOP
    Instance UID is the one referenced (with its SOP class), and the points
    are the source's.
dciodvfy or dcmdump missing is a failed check, never a skip.

Usage: vorn_crosstool_dicom_tractogram.py <folder of the built apps> [<work folder>]
Exit code 0 when every check holds; each failed check is printed.
"""

import os
import sys

import nibabel as nib
import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crosstool_checks import check, present, run, script_main  # noqa: E402
from vorn_dicom_damaged_series import uid_valid  # noqa: E402

TRACTOGRAPHY_RESULTS = "1.2.840.10008.5.1.4.1.1.66.6"
RAS_TO_LPS = np.array([-1.0, -1.0, 1.0])

STREAMLINES = [np.array([[1.1, -2.2, 3.3], [4.0, 5.0, 6.0], [7.0, 8.0, 9.5]]),
               np.array([[-10.0, 0.1, 0.2], [-11.0, 0.3, 0.4]]),
               np.array([[0.5, 0.25, -12.0]]),
               np.linspace([-20.0, 30.0, 5.0], [25.0, -15.0, 40.0], 57)]


def is_uid(text):
    """A UID by pydicom's verdict, and not made of zero components only."""
    return uid_valid(text) and any(c != "0" for c in text.split("."))


def uids_of(dataset, path=""):
    """Every UI value of the data set and its sequences: (where, value)."""
    found = []
    for element in dataset:
        where = f"{path}{element.keyword or element.tag}"
        if element.VR == "SQ":
            for i, item in enumerate(element.value):
                found += uids_of(item, f"{where}[{i}].")
        elif element.VR == "UI":
            values = element.value if isinstance(element.value, (list, pydicom.multival.MultiValue)) \
                else [element.value]
            found += [(where, str(v)) for v in values]
    return found


def points_of(dataset):
    """The tracks of every track set as pydicom reads them."""
    return [np.frombuffer(track.PointCoordinatesData, "<f4").reshape(-1, 3).astype(float)
            for track_set in dataset.TrackSetSequence for track in track_set.TrackSequence]


def same_tracks(a, b, what, tolerance=1e-4):
    if not check(len(a) == len(b) and all(x.shape == y.shape for x, y in zip(a, b)),
                 f"{what}: {len(b)} tracks of {[len(t) for t in b]} points, expected {[len(t) for t in a]}"):
        return
    worst = max(float(np.abs(x - y).max() / max(1.0, np.abs(x).max())) for x, y in zip(a, b))
    check(worst <= tolerance, f"{what}: every point within float rounding ({worst:.1e})")


def validated(path):
    """dciodvfy's verdict on the file: no "Error" line; its warnings shown."""
    name = os.path.basename(path)
    result = run(["dciodvfy", path], f"dciodvfy {name}")
    lines = result.stdout.splitlines()
    errors = [line for line in lines if line.startswith("Error")]
    for line in lines:
        if line.startswith("Warning"):
            print(f"      dciodvfy {name}: {line}")
    check(bool(result) and "TractographyResults" in result.stdout,
          f"dciodvfy checks {name} as a Tractography Results object")
    check(not errors, f"dciodvfy {name}: no Error line" + "".join(f"\n      {e}" for e in errors))


def check_identity(path):
    """The object's identity as pydicom reads it; returns the data set."""
    name = os.path.basename(path)
    data = pydicom.dcmread(path)
    uids = uids_of(data.file_meta) + uids_of(data)
    bad = [f"{where}={value}" for where, value in uids if not is_uid(value)]
    check(len(uids) > 8 and not bad, f"{name}: all {len(uids)} UIDs are UIDs, none \"0\" {bad}")
    own = str(data.SOPInstanceUID)
    check(str(data.file_meta.MediaStorageSOPInstanceUID) == own, f"{name}: Media Storage SOP Instance UID is its own")
    check(str(data.SOPClassUID) == TRACTOGRAPHY_RESULTS, f"{name}: SOP class Tractography Results Storage")
    others = {str(data.StudyInstanceUID), str(data.SeriesInstanceUID), str(data.FrameOfReferenceUID)}
    others |= {str(r.ReferencedSOPInstanceUID) for r in data.ReferencedInstanceSequence}
    check(len(others) == 4 and own not in others,
          f"{name}: SOP Instance, Study, Series, Frame of Reference and referenced UIDs all differ")
    check(str(data.get("SeriesNumber", "")) != "" and "Laterality" in data,
          f"{name}: Series Number ({data.get('SeriesNumber')}) and Laterality present")
    return data


def written(apps, folder):
    affine = np.array([[1.5, 0.2, 0.0, -30.0], [-0.1, 1.5, 0.3, -40.0], [0.0, -0.2, 2.0, -10.0], [0, 0, 0, 1]])
    header = {nib.streamlines.Field.VOXEL_TO_RASMM: affine, nib.streamlines.Field.DIMENSIONS: (40, 40, 30),
              nib.streamlines.Field.VOXEL_SIZES: (1.5, 1.5, 2.0), nib.streamlines.Field.VOXEL_ORDER: "RAS"}
    trk = os.path.join(folder, "tracts.trk")
    nib.streamlines.save(nib.streamlines.Tractogram(STREAMLINES, affine_to_rasmm=np.eye(4)), trk, header=header)
    expected = [np.asarray(s, float) for s in nib.streamlines.load(trk).streamlines]

    instances = []
    for name in ("first.dcm", "second.dcm"):
        path = os.path.join(folder, name)
        if not (run([apps("VornFormatConverter"), "-i", trk, "-o", path]) and present(path, "converter")):
            continue
        validated(path)
        dump = run(["dcmdump", path], f"dcmdump {name}")
        data = check_identity(path)
        instances.append(str(data.SOPInstanceUID))
        check(str(data.SOPInstanceUID) in dump.stdout, f"dcmdump {name}: shows the SOP Instance UID")
        same_tracks([s * RAS_TO_LPS for s in expected], points_of(data), f"{name}: pydicom's points (LPS)")
        back = os.path.join(folder, name + ".trk")
        if run([apps("VornFormatConverter"), "-i", path, "-o", back]) and present(back, "converter"):
            same_tracks(expected, [np.asarray(s, float) for s in nib.streamlines.load(back).streamlines],
                        f"{name} read back by the toolkit, as nibabel reads its .trk")
    check(len(instances) == 2 and instances[0] != instances[1], "two writes have different SOP Instance UIDs")


def code(value, scheme, meaning):
    item = Dataset()
    item.CodeValue, item.CodingSchemeDesignator, item.CodeMeaning = value, scheme, meaning
    return item


def pydicom_tractogram(path):
    """A Tractography Results object of pydicom's, on UIDs of its own, that
    references one MR image; returns its tracks."""
    data = Dataset()
    data.SOPClassUID, data.SOPInstanceUID = TRACTOGRAPHY_RESULTS, generate_uid()
    data.SpecificCharacterSet = "ISO_IR 100"
    data.PatientName, data.PatientID, data.PatientBirthDate, data.PatientSex = "Roe^Ann", "P-31", "", "F"
    data.StudyInstanceUID, data.StudyDate, data.StudyTime = generate_uid(), "20260101", "120000"
    data.ReferringPhysicianName, data.StudyID, data.AccessionNumber = "", "S1", ""
    data.Modality, data.SeriesInstanceUID, data.SeriesNumber = "MR", generate_uid(), 7
    data.Laterality = ""  # the tracks lie on no one side
    data.FrameOfReferenceUID, data.PositionReferenceIndicator = generate_uid(), ""
    data.Manufacturer, data.ManufacturerModelName = "pydicom", "fixture"
    data.DeviceSerialNumber, data.SoftwareVersions = "1", "1"
    data.InstanceNumber, data.ContentLabel, data.ContentDescription = 1, "FIXTURE", "made by pydicom"
    data.ContentCreatorName, data.ContentDate, data.ContentTime = "Roe^Ann", "20260101", "120000"
    image = Dataset()
    image.ReferencedSOPClassUID, image.ReferencedSOPInstanceUID = "1.2.840.10008.5.1.4.1.1.4", generate_uid()
    data.ReferencedInstanceSequence = Sequence([image])
    series = Dataset()
    series.SeriesInstanceUID, series.ReferencedInstanceSequence = generate_uid(), Sequence([image])
    data.ReferencedSeriesSequence = Sequence([series])
    tracks = [np.array([[1.5, 2.25, -3.0], [4.0, 5.5, 6.0]]),
              np.array([[-7.0, 8.0, 9.125], [-6.0, 8.0, 9.125], [-5.0, 9.0, 9.125]])]
    track_items = []
    for points in tracks:
        track = Dataset()
        track.PointCoordinatesData = points.astype("<f4").tobytes()
        track_items.append(track)
    track_set = Dataset()
    track_set.TrackSetNumber, track_set.TrackSetLabel, track_set.TrackSetDescription = 1, "CST", "fixture"
    track_set.TrackSequence = Sequence(track_items)
    track_set.RecommendedDisplayCIELabValue = [30000, 0, 0]
    track_set.TrackSetAnatomicalTypeCodeSequence = Sequence([code("T-A0095", "SRT", "White matter")])
    track_set.DiffusionModelCodeSequence = Sequence([code("113231", "DCM", "Single Tensor")])
    algorithm = Dataset()
    algorithm.AlgorithmFamilyCodeSequence = Sequence([code("113211", "DCM", "Deterministic")])
    algorithm.AlgorithmName, algorithm.AlgorithmVersion = "fixture", "1"
    track_set.TrackingAlgorithmIdentificationSequence = Sequence([algorithm])
    data.TrackSetSequence = Sequence([track_set])
    data.file_meta = FileMetaDataset()
    data.file_meta.MediaStorageSOPClassUID, data.file_meta.MediaStorageSOPInstanceUID = \
        TRACTOGRAPHY_RESULTS, data.SOPInstanceUID
    data.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    data.save_as(path, write_like_original=False)
    return tracks


def rewritten(apps, folder):
    fixture = os.path.join(folder, "pydicom.dcm")
    pydicom_tractogram(fixture)
    validated(fixture)  # the fixture itself is a valid object
    own = os.path.join(folder, "toolkit.dcm")
    trk = os.path.join(folder, "tracts.trk")
    nib.streamlines.save(nib.streamlines.Tractogram(STREAMLINES[:2], affine_to_rasmm=np.eye(4)), trk)
    sources = [fixture]
    if run([apps("VornFormatConverter"), "-i", trk, "-o", own]) and present(own, "converter"):
        sources.append(own)
    for source in sources:
        out = source[:-4] + "_again.dcm"
        name = os.path.basename(out)
        if not (run([apps("VornFormatConverter"), "-i", source, "-o", out]) and present(out, "converter")):
            continue
        validated(out)
        before, after = pydicom.dcmread(source), check_identity(out)
        for keyword in ("StudyInstanceUID", "SeriesInstanceUID", "FrameOfReferenceUID", "PatientID"):
            check(after.get(keyword) == before.get(keyword), f"{name}: {keyword} kept ({after.get(keyword)})")
        check(after.SOPInstanceUID != before.SOPInstanceUID, f"{name}: a new SOP Instance UID")
        referenced = [(str(r.ReferencedSOPClassUID), str(r.ReferencedSOPInstanceUID))
                      for r in after.ReferencedInstanceSequence]
        check(referenced == [(TRACTOGRAPHY_RESULTS, str(before.SOPInstanceUID))],
              f"{name}: references the source's SOP Instance UID, of its class ({referenced})")
        listed = [(str(s.SeriesInstanceUID), str(r.ReferencedSOPInstanceUID))
                  for s in after.get("ReferencedSeriesSequence", []) for r in s.ReferencedInstanceSequence]
        check(listed == [(str(before.SeriesInstanceUID), str(before.SOPInstanceUID))],
              f"{name}: the Common Instance Reference lists the source under its series ({listed})")
        same_tracks(points_of(before), points_of(after), f"{name}: the source's points")


def main():
    return script_main(__doc__, "vorn-dicom-tractogram-", [written, rewritten])


if __name__ == "__main__":
    sys.exit(main())
