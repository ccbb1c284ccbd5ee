/*
 * Builds small DICOM images element by element, damages or extends them, and checks which ones are
 * refused and with what words. A base builder returns an Image, an Edit changes it, Write puts it
 * on disk, and the file then goes to DICOMReadPreconditions::Check and through ITK's reader by way
 * of ReadFirstVoxels. One table holds images that must be refused and a second holds sound images
 * whose voxels must come back unchanged or shifted by the intercept. The last two tests cover
 * DICOMImageIO's choice of files and geometry that cannot be inverted.
 */
#include "vornDICOMImageIO.h"
#include "vornDICOMReadPreconditions.h"
#include "vornTestTemporaryDirectory.h"

#include <gdcmSequenceOfFragments.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmUIDGenerator.h>
#include <gdcmWriter.h>
#include <gtest/gtest.h>
#include <itkImage.h>
#include <itkImageFileReader.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// Images written with GDCM's plain writer (no image helper), each of one
// kind the DICOM library's image reading asserts on, and the sound kinds
// beside them, which must still be read.

namespace
{
  // Rows and columns alike, so a frame has 16 voxels or 32 bytes. RleImage puts a whole frame's
  // high or low bytes into one literal run, which can hold at most 128 bytes.
  constexpr unsigned int Size = 4;

  // Low byte first, as the little endian transfer syntaxes store it: 300 is 0x012C and becomes 2C
  // 01.
  std::string Unsigned16(std::uint16_t value)
  {
    return std::string{static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
  }

  // Takes the raw bytes of the value, so binary numbers must go through Unsigned16 first. An odd
  // length gets one pad byte, zero for a UID and a space otherwise: "2\1.5" has 5 characters and
  // is stored as 6 bytes. Replace lets an edit overwrite an element that the base image already
  // has.
  void Put(gdcm::DataSet &dataset, std::uint16_t group, std::uint16_t element, gdcm::VR vr, std::string bytes)
  {
    if (bytes.size() % 2 != 0)
      bytes += vr == gdcm::VR::UI ? '\0' : ' ';
    gdcm::DataElement dataElement(gdcm::Tag(group, element));
    dataElement.SetVR(vr);
    dataElement.SetByteValue(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    dataset.Replace(dataElement);
  }

  // An empty list of items still writes the sequence, with no item in it. The refusal cases use
  // this to tell an empty sequence from one that is absent.
  void PutSequence(gdcm::DataSet &dataset, std::uint16_t group, std::uint16_t element,
                   const std::vector<gdcm::DataSet> &items)
  {
    gdcm::SmartPointer<gdcm::SequenceOfItems> sequence = new gdcm::SequenceOfItems;
    sequence->SetLengthToUndefined();
    for (const gdcm::DataSet &nested : items)
    {
      gdcm::Item item;
      item.SetVLToUndefined();
      item.SetNestedDataSet(nested);
      sequence->AddItem(item);
    }
    gdcm::DataElement dataElement(gdcm::Tag(group, element));
    dataElement.SetVR(gdcm::VR::SQ);
    dataElement.SetValue(*sequence);
    dataElement.SetVLToUndefined();
    dataset.Replace(dataElement);
  }

  // A data set of a single element, used as the one item of a functional group's sequence.
  gdcm::DataSet One(std::uint16_t group, std::uint16_t element, gdcm::VR vr, const std::string &text)
  {
    gdcm::DataSet dataset;
    Put(dataset, group, element, vr, text);
    return dataset;
  }

  /** Voxel k (raster order) of frame f. */
  short Voxel(unsigned int f, unsigned int k)
  {
    // Frame 0 runs from -20 to 85 and frame 1 from 80 to 185. The first three voxels of frame 0
    // are negative, so reading them as unsigned would show.
    return static_cast<short>(100 * f + 7 * k - 20);
  }

  // The transfer syntax is kept beside the data set because Write puts it into the file's meta
  // header. A builder that encodes the pixels differently must change both.
  struct Image
  {
    gdcm::DataSet dataset;
    gdcm::TransferSyntax syntax = gdcm::TransferSyntax::ExplicitVRLittleEndian;
  };

  /** A 4 x 4 single-frame MR image of signed 16-bit voxels, without Number of Frames. */
  Image MrImage(const char *storage = "1.2.840.10008.5.1.4.1.1.4", unsigned int frames = 1)
  {
    Image image;
    gdcm::DataSet &ds = image.dataset;
    gdcm::UIDGenerator uids;
    Put(ds, 0x0008, 0x0016, gdcm::VR::UI, storage);
    Put(ds, 0x0008, 0x0018, gdcm::VR::UI, uids.Generate());
    Put(ds, 0x0008, 0x0060, gdcm::VR::CS, "MR");
    Put(ds, 0x0020, 0x000E, gdcm::VR::UI, "1.2.826.0.1.3680043.2.1125.9");
    Put(ds, 0x0020, 0x0032, gdcm::VR::DS, "-3\\7\\0");
    Put(ds, 0x0020, 0x0037, gdcm::VR::DS, "1\\0\\0\\0\\1\\0");
    Put(ds, 0x0028, 0x0002, gdcm::VR::US, Unsigned16(1));
    Put(ds, 0x0028, 0x0004, gdcm::VR::CS, "MONOCHROME2");
    // Left out for a single frame on purpose: several cases depend on Number of Frames being
    // absent, and an edit adds it where a case needs it.
    if (frames > 1)
      Put(ds, 0x0028, 0x0008, gdcm::VR::IS, std::to_string(frames));
    Put(ds, 0x0028, 0x0010, gdcm::VR::US, Unsigned16(Size));
    Put(ds, 0x0028, 0x0011, gdcm::VR::US, Unsigned16(Size));
    Put(ds, 0x0028, 0x0030, gdcm::VR::DS, "2\\1.5");
    Put(ds, 0x0028, 0x0100, gdcm::VR::US, Unsigned16(16));
    Put(ds, 0x0028, 0x0101, gdcm::VR::US, Unsigned16(16));
    // The high bit counts from zero, so 16 stored bits end at bit 15. An edit of the stored bits
    // has to change this too, as the 8-bit RLE case does with 8 and 7.
    Put(ds, 0x0028, 0x0102, gdcm::VR::US, Unsigned16(15));
    Put(ds, 0x0028, 0x0103, gdcm::VR::US, Unsigned16(1));
    std::string pixels;
    for (unsigned int f = 0; f < frames; ++f)
      for (unsigned int k = 0; k < Size * Size; ++k)
        pixels += Unsigned16(static_cast<std::uint16_t>(Voxel(f, k)));
    Put(ds, 0x7FE0, 0x0010, gdcm::VR::OW, pixels);
    return image;
  }

  /** An Enhanced MR image of two frames: spacing and orientation shared,
   *  each frame's position its own. */
  Image EnhancedImage()
  {
    Image image = MrImage("1.2.840.10008.5.1.4.1.1.4.1", 2);
    gdcm::DataSet &ds = image.dataset;
    // The plain image's position, orientation and spacing are taken out, so the functional groups
    // below are the only place that gives the geometry.
    for (const gdcm::Tag &tag : {gdcm::Tag(0x0020, 0x0032), gdcm::Tag(0x0020, 0x0037), gdcm::Tag(0x0028, 0x0030)})
      ds.Remove(tag);
    gdcm::DataSet shared;
    PutSequence(shared, 0x0028, 0x9110, {One(0x0028, 0x0030, gdcm::VR::DS, "2\\1.5")});
    PutSequence(shared, 0x0020, 0x9116, {One(0x0020, 0x0037, gdcm::VR::DS, "1\\0\\0\\0\\1\\0")});
    PutSequence(ds, 0x5200, 0x9229, {shared});
    std::vector<gdcm::DataSet> frames(2);
    // The frames lie at z = 0 and z = 2, so each has its own position.
    for (unsigned int f = 0; f < 2; ++f)
      PutSequence(frames[f], 0x0020, 0x9113, {One(0x0020, 0x0032, gdcm::VR::DS, "-3\\7\\" + std::to_string(2 * f))});
    PutSequence(ds, 0x5200, 0x9230, frames);
    return image;
  }

  /** The image's 16-bit voxels as RLE: one fragment, a segment of the high
   *  bytes and one of the low bytes, each one literal run; the header giving
   *  `count` segments. */
  Image RleImage(std::uint32_t count = 2)
  {
    Image image = MrImage();
    image.syntax = gdcm::TransferSyntax::RLELossless;
    std::string segments[2];
    for (unsigned int k = 0; k < Size * Size; ++k)
    {
      // Voxel 0 is -20, or 0xFFEC as 16 bits: FF goes to the first segment and EC to the second.
      const auto value = static_cast<std::uint16_t>(Voxel(0, k));
      segments[0] += static_cast<char>(value >> 8);
      segments[1] += static_cast<char>(value & 0xff);
    }
    // An RLE header is sixteen 32-bit little endian numbers: the segment count, then the offset of
    // each segment from the header's start. Offsets not in use stay zero.
    std::string header(64, '\0');
    auto put32 = [&header](std::size_t at, std::uint32_t value) {
      for (int b = 0; b < 4; ++b)
        header[at + b] = static_cast<char>(value >> (8 * b));
    };
    const std::uint32_t run = 1 + Size * Size; // the run's count byte and its bytes
    // Only this field follows the argument. With a count of 0 both segments and their offsets are
    // still written, so the header alone is wrong.
    put32(0, count);
    put32(4, 64);
    // The first segment begins at 64 and takes 17 bytes of run and one pad byte, so the second
    // begins at 82.
    put32(8, 64 + run + 1);
    std::string fragment = header;
    // A literal run's count byte is one less than its length, here 15 for 16 bytes. The zero at
    // the end brings each segment to an even 18 bytes, and the fragment to 100.
    for (const std::string &segment : segments)
      fragment += std::string(1, static_cast<char>(Size * Size - 1)) + segment + std::string(1, '\0');
    gdcm::SmartPointer<gdcm::SequenceOfFragments> fragments = new gdcm::SequenceOfFragments;
    gdcm::Fragment item;
    item.SetByteValue(fragment.data(), static_cast<std::uint32_t>(fragment.size()));
    fragments->AddFragment(item);
    gdcm::DataElement pixels(gdcm::Tag(0x7FE0, 0x0010));
    pixels.SetValue(*fragments);
    pixels.SetVLToUndefined(); // before the representation, which GDCM asks to be SQ, UN or none here
    pixels.SetVR(gdcm::VR::OB);
    image.dataset.Replace(pixels);
    return image;
  }

  // Throws when the file cannot be written, so that no check runs on a missing or partial file.
  // The caller keeps the folder alive for as long as the path is used.
  std::string Write(const vorn::testing::TemporaryDirectory &folder, const std::string &name, const Image &image)
  {
    const std::string path = folder.File(name + ".dcm");
    gdcm::Writer writer;
    writer.GetFile().SetDataSet(image.dataset);
    writer.GetFile().GetHeader().SetDataSetTransferSyntax(image.syntax);
    writer.SetFileName(path.c_str());
    if (!writer.Write())
      throw std::runtime_error("cannot write the DICOM test file " + path);
    return path;
  }

  using Edit = std::function<void(Image &)>;

  /** The base image with the edit, written as name. */
  std::string Written(const vorn::testing::TemporaryDirectory &folder, const std::string &name,
                      const std::function<Image()> &base, const Edit &edit)
  {
    // The base is built anew for each file, so one case's edit cannot reach another case.
    Image image = base();
    edit(image);
    return Write(folder, name, image);
  }

  // The values are captured by copy, because the edit runs after the arguments of this call are
  // gone.
  Edit Set(std::uint16_t group, std::uint16_t element, gdcm::VR vr, const std::string &bytes)
  {
    return [=](Image &image) { Put(image.dataset, group, element, vr, bytes); };
  }

  // Runs a before b, so b wins if both set the same element. Nesting it joins three edits or more.
  Edit Both(const Edit &a, const Edit &b)
  {
    return [=](Image &image) { a(image), b(image); };
  }

  /** Edits the first item of the shared (0) or per-frame (frame + 1) groups. */
  Edit InGroup(unsigned int which, const std::function<void(gdcm::DataSet &)> &edit)
  {
    return [=](Image &image) {
      const gdcm::Tag tag = which == 0 ? gdcm::Tag(0x5200, 0x9229) : gdcm::Tag(0x5200, 0x9230);
      gdcm::DataElement groups = image.dataset.GetDataElement(tag);
      gdcm::SmartPointer<gdcm::SequenceOfItems> items = groups.GetValueAsSQ();
      // GDCM counts items from 1. So 0 means item 1 of the shared groups, while 1 and 2 mean those
      // items of the per-frame groups.
      edit(items->GetItem(which == 0 ? 1 : which).GetNestedDataSet());
      // The element was fetched as a copy, so the edited items have to be set on it and the
      // element put back into the data set.
      groups.SetValue(*items);
      image.dataset.Replace(groups);
    };
  }

  // Returns an empty string when the file was read and ITK's description of the error when it was
  // not; on failure voxels keeps what it held. Only the first 16 voxels are copied, which is frame
  // 0 of an image with more frames.
  std::string ReadFirstVoxels(const std::string &path, std::vector<short> &voxels)
  {
    using ImageType = itk::Image<short, 3>;
    auto reader = itk::ImageFileReader<ImageType>::New(); // the IO ITK's factory picks for the file
    reader->SetFileName(path);
    try
    {
      reader->Update();
    }
    catch (const itk::ExceptionObject &e)
    {
      return e.GetDescription();
    }
    const ImageType *read = reader->GetOutput();
    voxels.assign(read->GetBufferPointer(), read->GetBufferPointer() + Size * Size);
    return std::string();
  }
} // namespace

// Each case starts from a base image and changes just what its refusal must name. The words are
// looked for one by one, so the rest of the message may be reworded without breaking the test.
TEST(DICOMReadPreconditions, RefusesWhatTheLibraryAssertsOnNamingTheFileAndTheElement)
{
  struct Case
  {
    const char *name;
    std::function<Image()> base;
    Edit edit;
    std::vector<std::string> words; // of the refusal
  };
  const char *rtDose = "1.2.840.10008.5.1.4.1.1.481.2";
  auto dose = [rtDose] { return MrImage(rtDose); };
  // Makes an edit for InGroup that replaces a sequence with one of no items. It covers a different
  // refusal from removing the sequence, which the case without orientation does.
  auto empty = [](std::uint16_t group, std::uint16_t element) {
    return [=](gdcm::DataSet &dataset) { PutSequence(dataset, group, element, {}); };
  };
  // Some numbers in the words follow from the base image. Half the pixel data is 16 bytes of the
  // 32 that 4 x 4 voxels of 2 bytes need. With one sample of 8 allocated bits RLE needs one
  // segment, while the fragment still has the two of the 16-bit voxels.
  const Case cases[] = {
    {"RT dose offsets without Number of Frames", dose, Set(0x3004, 0x000C, gdcm::VR::DS, "0\\5\\10"),
     {"Grid Frame Offset Vector (3004,000C)", "Number of Frames (0028,0008)"}},
    {"RT dose of one frame and one offset", dose,
     Both(Set(0x3004, 0x000C, gdcm::VR::DS, "0"), Set(0x0028, 0x0008, gdcm::VR::IS, "1")),
     {"Grid Frame Offset Vector (3004,000C)", "1 offset"}},
    {"MR intercept without slope", [] { return MrImage(); }, Set(0x0028, 0x1052, gdcm::VR::DS, "0"),
     {"Rescale Slope (0028,1053)"}},
    {"rescaled to a narrower type", [] { return MrImage(); },
     Both(Set(0x0028, 0x1052, gdcm::VR::DS, "32768"), Set(0x0028, 0x1053, gdcm::VR::DS, "1")),
     {"Rescale Intercept (0028,1052)", "32768", "narrower"}},
    {"two samples per pixel", [] { return MrImage(); }, Set(0x0028, 0x0002, gdcm::VR::US, Unsigned16(2)),
     {"Samples per Pixel (0028,0002)", " 2;"}},
    {"32 bits allocated to 16 stored", [] { return MrImage(); }, Set(0x0028, 0x0100, gdcm::VR::US, Unsigned16(32)),
     {"Bits Stored (0028,0101)", "Bits Allocated (0028,0100) 32"}},
    {"pixel data cut to half", [] { return MrImage(); },
     Set(0x7FE0, 0x0010, gdcm::VR::OW, std::string(Size * Size, '\0')), {"Pixel Data (7FE0,0010)", "16 bytes"}},
    {"YBR_ICT uncompressed", [] { return MrImage(); },
     Both(Set(0x0028, 0x0004, gdcm::VR::CS, "YBR_ICT"), Set(0x0028, 0x0002, gdcm::VR::US, Unsigned16(3))),
     {"Photometric Interpretation (0028,0004)", "YBR_ICT"}},
    {"palette without its tables", [] { return MrImage(); }, Set(0x0028, 0x0004, gdcm::VR::CS, "PALETTE COLOR"),
     {"PALETTE COLOR", "(0028,1201)"}},
    {"enhanced frames without orientation", EnhancedImage, InGroup(0, [](gdcm::DataSet &group) {
       group.Remove(gdcm::Tag(0x0020, 0x9116));
     }),
     {"Image Orientation (Patient) (0020,0037)", "Plane Orientation Sequence (0020,9116)"}},
    {"enhanced orientation sequence empty", EnhancedImage, InGroup(0, empty(0x0020, 0x9116)),
     {"Plane Orientation Sequence (0020,9116)", "holds no item"}},
    {"enhanced pixel measures empty", EnhancedImage, InGroup(0, empty(0x0028, 0x9110)),
     {"Pixel Measures Sequence (0028,9110)", "holds no item"}},
    {"enhanced position of frame 2 empty", EnhancedImage, InGroup(2, empty(0x0020, 0x9113)),
     {"Plane Position Sequence (0020,9113)", "item 2 of its Per-frame Functional Groups Sequence (5200,9230)"}},
    {"RLE frame of no segments", [] { return RleImage(0); }, [](Image &) {}, {"RLE header", "0 segments"}},
    {"RLE of 8 bits allocated to a 16-bit stream", [] { return RleImage(); },
     Both(Set(0x0028, 0x0100, gdcm::VR::US, Unsigned16(8)),
          Both(Set(0x0028, 0x0101, gdcm::VR::US, Unsigned16(8)), Set(0x0028, 0x0102, gdcm::VR::US, Unsigned16(7)))),
     {"RLE header", "2 segments where 1"}},
  };
  vorn::testing::TemporaryDirectory folder;
  int n = 0;
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    // Files are numbered because the case names hold spaces and serve only as the trace text.
    const std::string path = Written(folder, "case" + std::to_string(++n), c.base, c.edit);
    const std::string reason = vorn::DICOMReadPreconditions::Check(path);
    // Searching backwards from position 0 can match only at the very start. An empty reason,
    // meaning the file was accepted, fails here too.
    EXPECT_EQ(reason.rfind(path, 0), 0u) << reason; // one line, the file first
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    for (const std::string &word : c.words)
      EXPECT_NE(reason.find(word), std::string::npos) << "no \"" << word << "\" in: " << reason;
    // ITK's readers refuse it with that line, through the IO its factory picks.
    std::vector<short> voxels;
    // An empty reason would be found in any text, so this check counts only together with the one
    // on the path above.
    EXPECT_NE(ReadFirstVoxels(path, voxels).find(reason), std::string::npos);
  }
}

// Guards against refusing too much: these images sit close to the refused ones, such as an RT dose
// whose two offsets match its two frames, and must pass the check and give their voxels back.
TEST(DICOMReadPreconditions, SoundImagesOfTheSameKindsAreReadAsWritten)
{
  // Single frames without Number of Frames (MR, RLE, an RT dose without
  // offsets), the RT dose with its frames and offsets, enhanced frames with
  // their geometry, a whole rescaling.
  struct Case
  {
    const char *name;
    std::function<Image()> base;
    Edit edit;
    short offset; // the rescaling's intercept
  };
  const char *rtDose = "1.2.840.10008.5.1.4.1.1.481.2";
  const Case cases[] = {
    {"MR without Number of Frames", [] { return MrImage(); }, [](Image &) {}, 0},
    {"RLE without Number of Frames", [] { return RleImage(); }, [](Image &) {}, 0},
    {"RT dose without offsets", [rtDose] { return MrImage(rtDose); }, [](Image &) {}, 0},
    {"RT dose of two frames and two offsets", [rtDose] { return MrImage(rtDose, 2); },
     Set(0x3004, 0x000C, gdcm::VR::DS, "0\\5"), 0},
    {"enhanced frames with their geometry", EnhancedImage, [](Image &) {}, 0},
    {"MR rescaled by a whole intercept", [] { return MrImage(); },
     Both(Set(0x0028, 0x1052, gdcm::VR::DS, "-10"), Set(0x0028, 0x1053, gdcm::VR::DS, "1")), -10},
  };
  vorn::testing::TemporaryDirectory folder;
  int n = 0;
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = Written(folder, "sound" + std::to_string(++n), c.base, c.edit);
    EXPECT_EQ(vorn::DICOMReadPreconditions::Check(path), "");
    std::vector<short> voxels;
    // A failed read leaves voxels empty, so the test has to stop here before the loop indexes
    // them.
    ASSERT_EQ(ReadFirstVoxels(path, voxels), "");
    // The expected value is the stored voxel plus the intercept: voxel 0 of the rescaled image is
    // -20 - 10 = -30. For images of two frames only the first is compared.
    for (unsigned int k = 0; k < Size * Size; ++k)
      ASSERT_EQ(voxels[k], Voxel(0, k) + c.offset) << "voxel " << k;
  }
}

// CanReadFile and reading answer different questions: the first whether the file is DICOM at all,
// the second whether its image can be used.
TEST(DICOMImageIO, TakesDicomFilesOnlyAndRefusesWhatThePreconditionsRefuseOnReading)
{
  vorn::testing::TemporaryDirectory folder;
  Image image = MrImage("1.2.840.10008.5.1.4.1.1.481.2");
  // Two offsets with no Number of Frames: a well-formed file whose image the preconditions refuse.
  Put(image.dataset, 0x3004, 0x000C, gdcm::VR::DS, "0\\5");
  const std::string refused = Write(folder, "refused", image);
  const std::string text = folder.File("notes.dcm");
  std::ofstream(text) << "not a DICOM file\n";
  const std::string cut = folder.File("cut.dcm");
  {
    std::ifstream in(Write(folder, "whole", MrImage()), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Pixel Data is the last element, with 12 bytes of header and 32 of voxels. Cutting 40 bytes
    // leaves just its 4-byte tag, so the file ends inside an element.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 40);
  }

  auto io = vorn::DICOMImageIO::New();
  // The name ends in .dcm like the others, so the answer has to come from the content.
  EXPECT_FALSE(io->CanReadFile(text.c_str()));
  EXPECT_FALSE(io->CanReadFile(cut.c_str()));
  // A DICOM file whose image the preconditions refuse is this IO's: its
  // reading says why.
  EXPECT_TRUE(io->CanReadFile(refused.c_str()));
  io->SetFileName(refused);
  try
  {
    io->ReadImageInformation();
    // Reached only when nothing was thrown; without it a reading that wrongly succeeds would pass
    // the test unnoticed.
    ADD_FAILURE() << "read";
  }
  catch (const itk::ExceptionObject &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("Number of Frames (0028,0008)"), std::string::npos)
      << e.GetDescription();
  }
}

// An orientation with parallel axes or an axis of length zero gives no slice normal, and a spacing
// of zero flattens the grid, so no matrix built from them can be inverted. The refusal must name
// both the element and the file.
TEST(DICOMImageIO, GeometryThatHasNoInverseIsRefusedOnEveryRouteNamingTheElement)
{
  // Read through ITK's factory, as a converter reads one file: the IO it
  // picks asks the same geometry rule as the DWI import.
  struct Case
  {
    const char *name;
    std::uint16_t element;
    const char *value;
    const char *words;
  } cases[] = {
    {"parallel", 0x0037, "1\\0\\0\\1\\0\\0", "Image Orientation (Patient) (0020|0037)"},
    {"zero-axis", 0x0037, "0\\0\\0\\0\\1\\0", "Image Orientation (Patient) (0020|0037)"},
    {"nan-position", 0x0032, "nan\\7\\0", "Image Position (Patient) (0020|0032)"},
    {"zero-spacing", 0x0030, "0\\1", "Pixel Spacing (0028|0030)"},
  };
  vorn::testing::TemporaryDirectory folder;
  for (const Case &c : cases)
  {
    Image image = MrImage();
    // The table gives only the element number: Pixel Spacing is in group 0028, position and
    // orientation are in group 0020.
    Put(image.dataset, c.element == 0x0030 ? 0x0028 : 0x0020, c.element, gdcm::VR::DS, c.value);
    const std::string path = Write(folder, c.name, image);
    std::vector<short> voxels;
    const std::string refusal = ReadFirstVoxels(path, voxels);
    // These messages write the tag with a bar, as in (0020|0037), unlike the comma in the
    // preconditions' own reasons.
    EXPECT_NE(refusal.find(c.words), std::string::npos) << c.name << ": " << refusal;
    EXPECT_NE(refusal.find(path), std::string::npos) << c.name << ": " << refusal;
  }
  // An oblique orientation of usable numbers reads.
  Image oblique = MrImage();
  // Both axes have length 1 (0.64 + 0.36) and their product is -0.48 + 0.48 = 0, so the
  // orientation is turned but valid.
  Put(oblique.dataset, 0x0020, 0x0037, gdcm::VR::DS, "0.8\\0.6\\0\\-0.6\\0.8\\0");
  std::vector<short> voxels;
  EXPECT_EQ(ReadFirstVoxels(Write(folder, "oblique", oblique), voxels), "");
}
