// The format converter run as a program: tractograms between formats (checked
// with a decoder of the published TrackVis layout), images between NRRD and
// NIfTI, and the inputs it refuses.

#include "vornDiffusionPropertyHelper.h"
#include "vornFiberBundleTestHelpers.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornPlanarFigureComposite.h"
#include "vornTckTestFile.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <dcmtk/dcmtract/trctractographyresults.h>
#include <dcmtk/dcmtract/trctrack.h>
#include <dcmtk/dcmtract/trctrackset.h>
#include <gtest/gtest.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionIterator.h>
#include <itkNrrdImageIO.h>
#include <itkVectorImage.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace fs = std::filesystem;
using namespace vorn::testing;

namespace
{
  ProgramResult Convert(const std::string &in, const std::string &out)
  {
    return RunProgram(BuiltProgram("VornFormatConverter"), {"-i", in, "-o", out});
  }

  /** A ".trk" file as the published layout lays it out: the 1000-byte header,
   *  then per track a point count and x, y, z (plus scalars) per point, then
   *  the properties. */
  struct TrkFile
  {
    // Kept as raw bytes, so that two files can be compared in all header fields at once.
    std::string header;
    std::vector<std::vector<float>> tracks; // x, y, z per point

    // Reads the layout on its own, without the toolkit's reader, so an error shared by that reader
    // and the writer cannot hide. Failures are recorded with EXPECT, which does not end the
    // calling test; a file shorter than the header yields no tracks.
    static TrkFile Decode(const std::string &path)
    {
      std::ifstream in(path, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      TrkFile trk;
      EXPECT_GE(bytes.size(), 1000u) << path;
      // EXPECT_GE only records the failure and goes on, so this return is what keeps the reads
      // below inside the buffer.
      if (bytes.size() < 1000)
        return trk;
      trk.header = bytes.substr(0, 1000);
      std::int16_t scalars = 0, properties = 0;
      // Two 16-bit counts in the header set the stride of everything that follows. They are copied
      // with memcpy in the byte order of the host, since the buffer gives no alignment for a
      // direct read.
      std::memcpy(&scalars, bytes.data() + 36, 2);
      std::memcpy(&properties, bytes.data() + 238, 2);
      std::size_t at = 1000;
      while (at + 4 <= bytes.size())
      {
        std::int32_t count = 0;
        std::memcpy(&count, bytes.data() + at, 4);
        at += 4;
        std::vector<float> track;
        // Scalars are skipped, not stored: a point takes 12 bytes without scalars and 20 with two
        // of them, and only the first 12 are copied.
        for (std::int32_t p = 0; p < count; ++p, at += 4 * (3 + scalars))
        {
          float xyz[3];
          std::memcpy(xyz, bytes.data() + at, 12);
          track.insert(track.end(), xyz, xyz + 3);
        }
        at += 4 * properties;
        trk.tracks.push_back(track);
      }
      // The walk must end exactly at the last byte; left-over or lacking bytes mean a wrong count
      // or stride. Without scalars and properties, tracks of 3 and 2 points end at 1000 + (4 + 36)
      // + (4 + 24) = 1068.
      EXPECT_EQ(at, bytes.size()) << path;
      return trk;
    }
  };

  using ShortImage = itk::Image<short, 3>;

  // Sizes and spacings differ along each axis, so swapped axes show up in the comparison.
  ShortImage::Pointer NumberedImage()
  {
    auto image = ShortImage::New();
    ShortImage::SizeType size = {{3, 4, 5}};
    image->SetRegions(size);
    ShortImage::SpacingType spacing;
    spacing[0] = 1.5;
    spacing[1] = 2;
    spacing[2] = 2.5;
    image->SetSpacing(spacing);
    image->Allocate();
    // The iterator runs in buffer order, so the 60 voxels get their own offset as value, 0 to 59,
    // and any reordering is visible.
    short value = 0;
    for (itk::ImageRegionIterator<ShortImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      it.Set(value++);
    return image;
  }
} // namespace

TEST(FormatConverter, TractogramsKeepEveryPointAcrossFormats)
{
  TemporaryDirectory folder;
  const std::string in = folder.File("in.trk"), fib = folder.File("mid.fib"), back = folder.File("back.trk");
  // The coordinates are whole numbers or halves, which float holds exactly; that lets the tracks
  // be compared for equality later.
  vorn::IOUtil::Save(MakeBundle({{{1, 2, 3}, {4, 5, 6.5}, {7, 8, 9}}, {{-1, 0.5, 2}, {3, 3, 3}}}), in);

  // The second step reads what the first one wrote, so the order is fixed and a failure in the
  // first must end the test.
  for (const auto &[from, to] : {std::pair{in, fib}, std::pair{fib, back}})
  {
    const ProgramResult result = Convert(from, to);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  }
  const TrkFile original = TrkFile::Decode(in), converted = TrkFile::Decode(back);
  EXPECT_EQ(converted.header, original.header);
  EXPECT_EQ(converted.tracks, original.tracks);
  // Two empty lists would be equal as well; the count makes sure there was something to compare.
  EXPECT_EQ(converted.tracks.size(), 2u);

  // tck: x and y of the file are negated into the world, as a bundle built
  // from the world points shows.
  const std::string tck = folder.File("in.tck"), fromTck = folder.File("tck.trk"), reference = folder.File("ref.trk");
  TckFile::TwoTracks().Write(tck);
  ASSERT_EQ(Convert(tck, fromTck).exitCode, 0);
  vorn::IOUtil::Save(MakeBundle({{{-1, -2, 3}, {-4, -5, 6}}, {{-7, -8, 9}}}), reference);
  const TrkFile decoded = TrkFile::Decode(fromTck);
  ASSERT_EQ(decoded.tracks.size(), 2u);
  // Counted in floats, not points: two points of three coordinates here, and a single point in the
  // next track.
  EXPECT_EQ(decoded.tracks[0].size(), 6u);
  EXPECT_EQ(decoded.tracks[1].size(), 3u);
  // The reference goes through the toolkit's own .trk writer, as the converted file does. Whatever
  // that writer does to coordinates applies to both sides, which leaves the reading of the .tck
  // file as the thing tested.
  EXPECT_EQ(decoded.tracks, TrkFile::Decode(reference).tracks);
}

TEST(FormatConverter, RefusalsExitWithOne)
{
  TemporaryDirectory folder;
  const std::string fib = folder.File("in.fib"), pfc = folder.File("in.pfc");
  vorn::IOUtil::Save(MakeBundle({{{0, 0, 0}, {1, 1, 1}}}), fib);
  // The file can be loaded, but what it holds is neither an image nor a tractogram. The refusal
  // therefore has to come from the type of the data, not from a failed read.
  vorn::IOUtil::Save(vorn::PlanarFigureComposite::New(), pfc);

  // The input is fine here; it is the output name for which no writer is found, so the message
  // must name the output.
  ProgramResult noWriter = Convert(fib, folder.File("out.tck"));
  EXPECT_EQ(noWriter.exitCode, 1);
  EXPECT_NE(noWriter.err.find("out.tck"), std::string::npos) << noWriter.err;
  EXPECT_FALSE(fs::exists(folder.File("out.tck")));

  ProgramResult composite = Convert(pfc, folder.File("out.fib"));
  EXPECT_EQ(composite.exitCode, 1);
  EXPECT_EQ(composite.err, pfc + " holds no image or tractogram, which are what the converter writes\n");
  EXPECT_FALSE(fs::exists(folder.File("out.fib")));

  // The output option is missing.
  EXPECT_EQ(RunProgram(BuiltProgram("VornFormatConverter"), {"-i", fib}).exitCode, 1);
}

TEST(FormatConverter, ImagesKeepTheirVoxels)
{
  TemporaryDirectory folder;
  const std::string nrrd = folder.File("image.nrrd"), nifti = folder.File("image.nii.gz");
  auto image = NumberedImage();
  // ITK writes the input and reads the result, so the toolkit's own code runs only inside the
  // converter and cannot cancel out its own mistakes.
  auto writer = itk::ImageFileWriter<ShortImage>::New();
  writer->SetInput(image);
  writer->SetFileName(nrrd);
  writer->Update();

  const ProgramResult result = Convert(nrrd, nifti);
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  auto reader = itk::ImageFileReader<ShortImage>::New();
  reader->SetFileName(nifti);
  reader->Update();
  ShortImage::Pointer converted = reader->GetOutput();
  // Has to hold before the voxels are compared, because std::equal reads as many values from the
  // converted buffer as the original has.
  ASSERT_EQ(converted->GetLargestPossibleRegion().GetSize(), image->GetLargestPossibleRegion().GetSize());
  // Exact equality works because 1.5, 2 and 2.5 survive the single precision of a NIfTI header.
  EXPECT_EQ(converted->GetSpacing(), image->GetSpacing());
  const std::size_t n = image->GetLargestPossibleRegion().GetNumberOfPixels();
  EXPECT_TRUE(std::equal(image->GetBufferPointer(), image->GetBufferPointer() + n, converted->GetBufferPointer()));
}

TEST(FormatConverter, DwiKeepsGradientsAndBValues)
{
  TemporaryDirectory folder;
  const std::string nrrd = folder.File("dwi.nrrd"), nifti = folder.File("dwi.nii.gz");
  {
    std::ofstream out(nrrd, std::ios::binary);
    // The empty line at the end closes the NRRD header, and the raw data must follow at once. The
    // gradient axis comes first in the sizes, so the four values of a voxel lie together. All
    // weighted directions have length 1, the last because 0.36 + 0.64 = 1, so each stands for the
    // full b-value of 1000.
    out << "NRRD0005\ntype: short\ndimension: 4\nspace: left-posterior-superior\nsizes: 4 2 2 2\n"
           "space directions: none (2,0,0) (0,2,0) (0,0,2)\nkinds: vector domain domain domain\nendian: little\n"
           "encoding: raw\nspace origin: (0,0,0)\nmeasurement frame: (1,0,0) (0,1,0) (0,0,1)\nmodality:=DWMRI\n"
           "DWMRI_b-value:=1000\nDWMRI_gradient_0000:=0 0 0\nDWMRI_gradient_0001:=1 0 0\n"
           "DWMRI_gradient_0002:=0 1 0\nDWMRI_gradient_0003:=0 0.6 0.8\n\n";
    // 4 gradients times 2 * 2 * 2 voxels make 32 values, as the sizes in the header promise.
    for (short v = 0; v < 32; ++v)
      out.write(reinterpret_cast<const char *>(&v), sizeof v);
  }
  const ProgramResult result = Convert(nrrd, nifti);
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

  auto original = vorn::IOUtil::Load<vorn::Image>(nrrd);
  auto converted = vorn::IOUtil::Load<vorn::Image>(nifti);
  ASSERT_TRUE(original && converted);
  ASSERT_TRUE(vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(converted));
  EXPECT_FLOAT_EQ(vorn::DiffusionPropertyHelper::GetReferenceBValue(converted),
                  vorn::DiffusionPropertyHelper::GetReferenceBValue(original));
  auto *a = vorn::DiffusionPropertyHelper::GetGradientContainer(original);
  auto *b = vorn::DiffusionPropertyHelper::GetGradientContainer(converted);
  // The loop below indexes both containers by the size of the first, so a different count must
  // stop the test here.
  ASSERT_EQ(b->Size(), a->Size());
  for (unsigned int g = 0; g < a->Size(); ++g)
    for (unsigned int d = 0; d < 3; ++d)
      EXPECT_NEAR(b->ElementAt(g)[d], a->ElementAt(g)[d], 1e-5) << g;
  EXPECT_EQ(vorn::DiffusionPropertyHelper::GetBValueMap(converted), vorn::DiffusionPropertyHelper::GetBValueMap(original));
}

TEST(FormatConverter, SeveralObjectsConvertTheFirstAndSaySoWhatIsDropped)
{
  TemporaryDirectory folder;
  const std::string dicom = folder.File("two.dcm"), fib = folder.File("first.fib");
  // The first track set gets two tracks and the one added below gets one, so the number of fibres
  // in the output tells which set was converted.
  vorn::IOUtil::Save(MakeBundle({{{0, 0, 0}, {1, 1, 1}}, {{2, 2, 2}, {3, 3, 3}}}), dicom);
  {
    // A second track set, so the file reads as two tractograms.
    TrcTractographyResults *loaded = nullptr;
    ASSERT_TRUE(TrcTractographyResults::loadFile(dicom.c_str(), loaded).good());
    // loadFile allocates the object and leaves it to the caller, so it is taken over at once; a
    // failed ASSERT further down then still frees it.
    std::unique_ptr<TrcTractographyResults> results(loaded);
    CodeWithModifiers anatomy("");
    anatomy.set("T-A0095", "SRT", "White matter");
    AlgorithmIdentificationMacro algorithm;
    algorithm.getAlgorithmFamilyCode().set("113211", "DCM", "Deterministic");
    algorithm.setAlgorithmName("x");
    algorithm.setAlgorithmVersion("1");
    // Points into the results object, which keeps ownership of the set; the same holds for the
    // track below. Neither is to be deleted here.
    TrcTrackSet *set = nullptr;
    ASSERT_TRUE(results->addTrackSet("SECOND", "second", anatomy, CodeSequenceMacro("113231", "DCM", "Single Tensor"),
                                     algorithm, set)
                  .good());
    const Float32 points[6] = {5, 5, 5, 6, 6, 6};
    const Uint16 colour[3] = {1, 2, 3};
    TrcTrack *track = nullptr;
    // One track of two points; the single colour counts for the whole track.
    ASSERT_TRUE(set->addTrack(points, 2, colour, 1, track).good());
    // Replaces the file with one that holds both sets. This must happen before the converter is
    // started.
    ASSERT_TRUE(results->saveFile(dicom.c_str()).good());
  }
  const ProgramResult result = Convert(dicom, fib);
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("1 dropped"), std::string::npos) << result.out;
  auto converted = vorn::IOUtil::Load<vorn::FiberBundle>(fib);
  ASSERT_TRUE(converted);
  // Two fibres mean the first set alone; the second alone would give one, and both merged three.
  EXPECT_EQ(converted->GetNumFibers(), 2u);
}

// Model images in their own formats are read and written again: the tensor
// and ODF files the reconstruction apps make convert to another name with the
// same voxels (compared through ITK's NRRD reader, not ours).
TEST(FormatConverter, ConvertsModelImagesInTheirOwnFormats)
{
  TemporaryDirectory folder;
  const std::string dwi = folder.File("phantom.dwi");
  // The phantom DWI feeds both reconstructions, so each step has to succeed before the next can
  // run.
  ASSERT_EQ(RunProgram(BuiltProgram("VornPhantomDwi"), {"-o", dwi}).exitCode, 0);
  ASSERT_EQ(RunProgram(BuiltProgram("VornTensorReconstruction"), {"-i", dwi, "-o", folder.File("t.dti")}).exitCode, 0);
  // With --output_sampled the run is expected to leave sh.odf beside the named output; the loop
  // below reads that file, not sh.nii.gz.
  ASSERT_EQ(RunProgram(BuiltProgram("VornQballReconstruction"),
                       {"-i", dwi, "-o", folder.File("sh.nii.gz"), "--output_sampled"})
              .exitCode,
            0);

  for (const char *name : {"t.dti", "sh.odf"})
  {
    SCOPED_TRACE(name);
    const std::string in = folder.File(name);
    // The prefix changes the name but keeps the extension, so the output is written in the format
    // of the input.
    const std::string out = folder.File(std::string("copy_") + name);
    const ProgramResult run = Convert(in, out);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    using VoxelImage = itk::VectorImage<float, 3>;
    auto read = [](const std::string &path) {
      auto reader = itk::ImageFileReader<VoxelImage>::New();
      reader->SetImageIO(itk::NrrdImageIO::New()); // whatever the extension says
      reader->SetFileName(path);
      reader->Update();
      // Returned as a smart pointer, so the image outlives the reader, which is gone when the
      // lambda ends.
      return VoxelImage::Pointer(reader->GetOutput());
    };
    const VoxelImage::Pointer original = read(in), copy = read(out);
    ASSERT_EQ(original->GetLargestPossibleRegion(), copy->GetLargestPossibleRegion());
    ASSERT_EQ(original->GetNumberOfComponentsPerPixel(), copy->GetNumberOfComponentsPerPixel());
    // The buffer holds single floats, all components of a voxel together. The pixel count alone
    // would cover only part of it: with six components a voxel, one sixth.
    const std::size_t values =
      original->GetLargestPossibleRegion().GetNumberOfPixels() * original->GetNumberOfComponentsPerPixel();
    EXPECT_TRUE(std::equal(original->GetBufferPointer(), original->GetBufferPointer() + values,
                           copy->GetBufferPointer()));
    for (unsigned int d = 0; d < 3; ++d)
      EXPECT_NEAR(original->GetOrigin()[d], copy->GetOrigin()[d], 1e-6);
  }
}
