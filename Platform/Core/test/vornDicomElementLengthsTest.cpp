// The check that a DICOM file just written ends where its element lengths
// say, on files pydicom writes (the peer): sequences and items of defined and
// undefined length, nested, and encapsulated pixel data. Whole files pass;
// every cut inside the last element is refused, as is a cut meta group.
// Needs /usr/bin/python3 with python3-pydicom.

#include "vornDicomElementLengths.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace vorn::testing;

namespace
{
  // Writes the files into the folder given, and for each a line: its name,
  // where its last element (the one with the highest tag) starts, its size.
  const char *const WriteDicomFiles = R"(
import os, sys
from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.encaps import encapsulate
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, ImplicitVRLittleEndian, JPEGBaseline8Bit, generate_uid

folder = sys.argv[1]

def base(syntax):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = syntax
    ds = FileDataset(None, {}, file_meta=meta, preamble=b'\0' * 128)
    ds.is_little_endian = True
    ds.is_implicit_VR = syntax == ImplicitVRLittleEndian
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.PatientName = 'Phantom^One'
    ds.Modality = 'OT'
    ds.ImageComments = 'x' * 300
    return ds

def items(undefined):
    found = []
    for i in range(3):
        item, inner = Dataset(), Dataset()
        item.TextValue = 'item %d' % i
        inner.CodeValue = 'C%d' % i
        inner.CodeMeaning = 'meaning'
        item.ConceptNameCodeSequence = Sequence([inner])
        if undefined:
            inner.is_undefined_length_sequence_item = True
            item.is_undefined_length_sequence_item = True
            item['ConceptNameCodeSequence'].is_undefined_length = True
        found.append(item)
    return found

def save(ds, name, last):
    path = os.path.join(folder, name)
    value = ds[last]
    del ds[last]
    ds.save_as(path, write_like_original=False)
    start = os.path.getsize(path)
    ds[last] = value
    ds.save_as(path, write_like_original=False)
    print(name, start, os.path.getsize(path))

for undefined in (False, True):
    for syntax, vr in ((ExplicitVRLittleEndian, 'explicit'), (ImplicitVRLittleEndian, 'implicit')):
        ds = base(syntax)
        ds.OriginalAttributesSequence = Sequence(items(undefined))
        if undefined:
            ds['OriginalAttributesSequence'].is_undefined_length = True
        save(ds, '%s-%s.dcm' % (vr, 'undefined' if undefined else 'defined'), 'OriginalAttributesSequence')

ds = base(JPEGBaseline8Bit)
ds.Rows = ds.Columns = 8
ds.SamplesPerPixel = 1
ds.BitsAllocated = ds.BitsStored = 8
ds.HighBit = 7
ds.PixelRepresentation = 0
ds.PhotometricInterpretation = 'MONOCHROME2'
ds.NumberOfFrames = 2
ds.PixelData = encapsulate([bytes(range(100)), bytes(range(60))])
ds['PixelData'].VR = 'OB'
ds['PixelData'].is_undefined_length = True
save(ds, 'explicit-pixels.dcm', 'PixelData')
)";

  std::string Bytes(const std::string &path)
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
} // namespace

TEST(DicomElementLengths, WholeFilesOfAPeerPassAndEveryCutOfTheirLastElementIsRefused)
{
  TemporaryDirectory folder;
  const ProgramResult written = RunProgram("/usr/bin/python3", {"-c", WriteDicomFiles, folder.Path().string()});
  ASSERT_EQ(written.exitCode, 0) << written.out << written.err;
  std::istringstream lines(written.out);
  std::string name;
  std::uint64_t lastStart = 0, size = 0;
  int files = 0;
  const std::string cut = folder.File("cut.dcm");
  while (lines >> name >> lastStart >> size)
  {
    SCOPED_TRACE(name);
    ++files;
    const std::string path = folder.File(name);
    EXPECT_EQ(vorn::IOCheck::DicomElementLengthsRefusal(path), "");
    // Implicit VR is not walked: its sequences are known by a dictionary.
    if (name.rfind("implicit", 0) == 0)
      continue;
    const std::string bytes = Bytes(path);
    ASSERT_EQ(bytes.size(), size);
    ASSERT_LT(lastStart, size);
    // Inside the meta group, and at every byte of the last element.
    std::vector<std::uint64_t> lengths{150, 200};
    for (std::uint64_t length = lastStart + 1; length < size; ++length)
      lengths.push_back(length);
    for (std::uint64_t length : lengths)
    {
      std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, length);
      const std::string refusal = vorn::IOCheck::DicomElementLengthsRefusal(cut);
      EXPECT_NE(refusal, "") << "a file cut to " << length << " of " << size << " bytes passes";
      EXPECT_NE(refusal.find("of " + std::to_string(length) + " bytes"), std::string::npos) << refusal;
    }
  }
  EXPECT_EQ(files, 5) << written.out;
}
