#include "vornFiberAppsTestFixture.h"
#include "vornTestLoadedLibraries.h"
#include "../../../FiberBundle/test/vornTckTestFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

using namespace vorn::testing;

namespace
{
  using FloatImage = itk::Image<float, 3>;
  using ByteImage = itk::Image<unsigned char, 3>;

  ProgramResult TractDensity(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornTractDensity"), arguments);
  }

  /** The fibers of a bundle file as a tck file: Float32LE, x and y negated,
   *  each track closed by a NaN triple, then the end marker; `cut` leaves the
   *  end marker and the last track's separator out. */
  void WriteAsTck(const std::string &bundlePath, const std::string &path, bool cut = false)
  {
    auto bundle = vorn::IOUtil::Load<vorn::FiberBundle>(bundlePath);
    vtkPolyData *fibers = bundle->GetFiberPolyData();
    std::vector<float> values;
    for (vtkIdType i = 0; i < fibers->GetNumberOfCells(); ++i)
    {
      vtkIdType count = 0;
      const vtkIdType *ids = nullptr;
      fibers->GetLines()->GetCellAtId(i, count, ids);
      for (vtkIdType j = 0; j < count; ++j)
      {
        double p[3];
        fibers->GetPoint(ids[j], p);
        values.insert(values.end(), {static_cast<float>(-p[0]), static_cast<float>(-p[1]), static_cast<float>(p[2])});
      }
      values.insert(values.end(), 3, std::nanf(""));
    }
    if (cut)
      values.resize(values.size() - 3);
    else
      values.insert(values.end(), 3, INFINITY);
    std::string header = "mrtrix tracks\ndatatype: Float32LE\nfile: . 64\nEND\n";
    header.resize(64, ' ');
    std::ofstream file(path, std::ios::binary);
    file << header;
    file.write(reinterpret_cast<const char *>(values.data()), static_cast<std::streamsize>(4 * values.size()));
  }

  template <typename TImage>
  std::vector<typename TImage::PixelType> Pixels(const std::string &path)
  {
    auto image = ReadImage<TImage>(path);
    return {image->GetBufferPointer(), image->GetBufferPointer() + image->GetPixelContainer()->Size()};
  }

  /** Fiber length inside the bundle's own grid: 80 bundle fibers of 9 mm and the stray diagonal. */
  const double TotalLength = 80 * 9.0 + std::sqrt(100.0 + 64.0 + 16.0);
} // namespace

TEST(VornTractDensity, DensityBinaryAndEndpointImages)
{
  FiberAppFiles files;
  const std::string tdi = files.folder.File("tdi.nrrd");
  ProgramResult run = TractDensity({"-i", files.bundle, "-o", tdi});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(StoredComponentType(tdi), itk::IOComponentEnum::FLOAT);
  auto density = ReadImage<FloatImage>(tdi);
  EXPECT_NEAR(Sum(density.GetPointer()), TotalLength, 1e-2); // absolute values
  EXPECT_EQ(density->GetLargestPossibleRegion().GetSize(), (FloatImage::SizeType{{10, 8, 4}}));

  const std::string normalised = files.folder.File("tdi_norm.nii.gz");
  run = TractDensity({"-i", files.bundle, "-o", normalised, "--normalize"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Max(ReadImage<FloatImage>(normalised).GetPointer()), 1.0);

  // Binary on a reference grid.
  const std::string reference = files.folder.File("ref.nii.gz");
  FiberAppFiles::WriteGrid<float>(reference, [](int, int, int) { return 0.0f; });
  const std::string envelope = files.folder.File("env.nii.gz");
  run = TractDensity({"-i", files.bundle, "-o", envelope, "--binary", "--reference_image", reference});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(StoredComponentType(envelope), itk::IOComponentEnum::UCHAR);
  auto binary = ReadImage<itk::Image<unsigned char, 3>>(envelope);
  EXPECT_EQ(binary->GetLargestPossibleRegion().GetSize(), (FloatImage::SizeType{{11, 9, 5}}));
  EXPECT_EQ(Max(binary.GetPointer()), 1.0);
  EXPECT_GT(Sum(binary.GetPointer()), 20.0);

  // Endpoints win over binary: one count per fiber end on the truncated
  // grid, which leaves out the stray fiber's end on the far corner.
  const std::string ends = files.folder.File("ends.nrrd");
  run = TractDensity({"-i", files.bundle, "-o", ends, "--binary", "--endpoints"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(StoredComponentType(ends), itk::IOComponentEnum::UINT);
  EXPECT_EQ(Sum(ReadImage<itk::Image<unsigned int, 3>>(ends).GetPointer()), 2.0 * 81 - 1);
}

TEST(VornTractDensity, UnusableInputsWriteNothing)
{
  FiberAppFiles files;
  const std::string out = files.folder.File("tdi.nrrd");
  struct Case
  {
    const char *name;
    std::vector<std::string> arguments;
    std::string message; // part of what is printed
  };
  const std::string missing = files.folder.File("missing.fib");
  const Case cases[] = {
      {"missing input", {"-i", missing, "-o", out}, missing},
      {"image as tractogram", {"-i", files.mask, "-o", out}, "File " + files.mask + " does not hold a tractogram."},
      {"tractogram as reference",
       {"-i", files.bundle, "-o", out, "--reference_image", files.bundle},
       "File " + files.bundle + " does not hold an image."},
      {"zero upsampling", {"-i", files.bundle, "-o", out, "--upsampling", "0"}, "upsampling factor"},
  };
  for (const Case &c : cases)
  {
    const ProgramResult run = TractDensity(c.arguments);
    EXPECT_EQ(run.exitCode, 1) << c.name;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
  }
}

TEST(VornTractDensity, TckFileGivesTheSameImageAsTheLoadedBundle)
{
  // A tck file is streamed; the same fibers in a .fib file are loaded whole.
  // Every density option must give the same voxels, on a reference grid and
  // on the grid of the tractogram's bounding box.
  // A .trk file is streamed fiber by fiber; its fibers, as the TrackVis
  // reader places them, in a .fib file are loaded whole.
  FiberAppFiles files;
  const std::string tck = files.folder.File("b.tck");
  WriteAsTck(files.bundle, tck);
  const std::string trk = files.folder.File("b.trk"), trkFibers = files.folder.File("trk.fib");
  vorn::IOUtil::Save(vorn::IOUtil::Load<vorn::FiberBundle>(files.bundle), trk);
  vorn::IOUtil::Save(vorn::IOUtil::Load<vorn::FiberBundle>(trk), trkFibers);
  const std::string reference = files.folder.File("ref.nii.gz");
  FiberAppFiles::WriteGrid<unsigned char>(reference, [](int, int, int) { return 0; });
  const std::vector<std::vector<std::string>> optionSets = {{"--reference_image", reference},
                                                            {"--reference_image", reference, "--normalize"},
                                                            {"--reference_image", reference, "--upsampling", "1.5"},
                                                            {"--upsampling", "2", "--normalize"},
                                                            {}};
  for (const auto &[streamedInput, loadedInput] :
       {std::pair<std::string, std::string>{tck, files.bundle}, std::pair<std::string, std::string>{trk, trkFibers}})
  for (const auto &options : optionSets)
  {
    SCOPED_TRACE(streamedInput);
    const std::vector<std::string> common = options;
    auto arguments = [&](const std::string &in, const std::string &out)
    {
      std::vector<std::string> all = {"-i", in, "-o", out};
      all.insert(all.end(), common.begin(), common.end());
      return all;
    };
    const std::string streamed = files.folder.File("streamed.nrrd"), loaded = files.folder.File("loaded.nrrd");
    ASSERT_EQ(TractDensity(arguments(streamedInput, streamed)).exitCode, 0);
    ASSERT_EQ(TractDensity(arguments(loadedInput, loaded)).exitCode, 0);
    EXPECT_EQ(Pixels<FloatImage>(streamed), Pixels<FloatImage>(loaded)) << ::testing::PrintToString(options);
    EXPECT_GT(Max(ReadImage<FloatImage>(streamed).GetPointer()), 0.0);

    std::vector<std::string> binary = arguments(streamedInput, streamed);
    binary.push_back("--binary");
    ASSERT_EQ(TractDensity(binary).exitCode, 0);
    binary[1] = loadedInput;
    binary[3] = loaded;
    ASSERT_EQ(TractDensity(binary).exitCode, 0);
    EXPECT_EQ(Pixels<ByteImage>(streamed), Pixels<ByteImage>(loaded));
  }

  // Cut short, the file is refused on either road, naming what is missing,
  // and nothing is written.
  const std::string cut = files.folder.File("cut.tck"), out = files.folder.File("cut.nrrd");
  WriteAsTck(files.bundle, cut, true);
  for (const std::vector<std::string> &options : {std::vector<std::string>{"--reference_image", reference},
                                                  std::vector<std::string>{}, std::vector<std::string>{"--endpoints"}})
  {
    std::vector<std::string> all = {"-i", cut, "-o", out};
    all.insert(all.end(), options.begin(), options.end());
    const ProgramResult run = TractDensity(all);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find("Cannot read tck file " + cut + ": its data end without the end-of-data marker"),
              std::string::npos)
      << run.out << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(VornTractDensity, BrokenTckFileIsRefusedOnBothPaths)
{
  FiberAppFiles files;
  const std::string reference = files.folder.File("ref.nii.gz");
  FiberAppFiles::WriteGrid<unsigned char>(reference, [](int, int, int) { return 0; });
  const std::string out = files.folder.File("tdi.nrrd");
  const std::string tck = files.folder.File("broken.tck");
  const std::string offsetHeader = "mrtrix tracks\ndatatype: Float32LE\nfile: . 9999\nEND\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"mrtrix trucks\nEND\n", "the first line is not \"mrtrix tracks\""},
      {"mrtrix tracks\ndatatype: Int8\nfile: . 64\nEND\n", "unsupported datatype \"Int8\""},
      {offsetHeader,
       "the data offset 9999 lies beyond the end of the file (" + std::to_string(offsetHeader.size()) + " bytes)"},
      {"mrtrix tracks\ndatatype: Float32LE\nfile: . 64\n", "the header has no END line"}};
  for (const auto &[header, reason] : cases)
  {
    std::ofstream(tck, std::ios::binary) << header;
    const std::string expected = "Cannot read tck file " + tck + ": " + reason;
    // The density streams tck files; the endpoint image is made from the
    // loaded bundle. Both name the file and the reason, and write nothing.
    for (const bool endpoints : {false, true})
    {
      std::vector<std::string> arguments = {"-i", tck, "-o", out, "--reference_image", reference};
      if (endpoints)
        arguments.push_back("--endpoints");
      const ProgramResult run = TractDensity(arguments);
      EXPECT_EQ(run.exitCode, 1) << header;
      EXPECT_NE(run.err.find(expected), std::string::npos) << expected << "\n" << run.err;
      EXPECT_FALSE(std::filesystem::exists(out)) << header;
    }
  }
}

TEST(VornTractDensity, StreamsWithoutTheBundleLibrariesAndLoadsThemForTheRest)
{
  // What a run really loads, at start and later: streaming a tck file loads
  // no library of the bundle side, nor any VTK library; the whole-bundle path
  // (any other format) loads its companion and the bundle side with it.
  FiberAppFiles files;
  const std::string tck = files.folder.File("b.tck");
  WriteAsTck(files.bundle, tck);
  const std::string streamedOut = files.folder.File("streamed.nrrd"), loadedOut = files.folder.File("loaded.nrrd");
  const LoadedLibrariesRun streamed =
      RunListingLoadedLibraries(BuiltProgram("VornTractDensity"), {"-i", tck, "-o", streamedOut});
  ASSERT_EQ(streamed.run.exitCode, 0) << streamed.run.out;
  EXPECT_TRUE(streamed.Loaded("^libVornFiberBundleStream\\.so$")) << streamed.List();
  const std::string bundleSide =
      "^lib(VornFiberBundle|VornDiffusionImage|VornRidedOvazurazor|VornPlanarFigure|VornCoreVtk|VornTractDensityLoaded)"
      "\\.so$|^libvtk";
  EXPECT_FALSE(streamed.Loaded(bundleSide)) << streamed.List();
  const std::string trk = files.folder.File("b.trk");
  vorn::IOUtil::Save(vorn::IOUtil::Load<vorn::FiberBundle>(files.bundle), trk);
  const LoadedLibrariesRun streamedTrk =
      RunListingLoadedLibraries(BuiltProgram("VornTractDensity"), {"-i", trk, "-o", files.folder.File("trk.nrrd")});
  ASSERT_EQ(streamedTrk.run.exitCode, 0) << streamedTrk.run.out;
  EXPECT_FALSE(streamedTrk.Loaded(bundleSide)) << streamedTrk.List();

  const LoadedLibrariesRun loaded =
      RunListingLoadedLibraries(BuiltProgram("VornTractDensity"), {"-i", files.bundle, "-o", loadedOut});
  ASSERT_EQ(loaded.run.exitCode, 0) << loaded.run.out;
  EXPECT_TRUE(loaded.Loaded("^libVornTractDensityLoaded\\.so$")) << loaded.List();
  EXPECT_TRUE(loaded.Loaded("^libVornFiberBundle\\.so$")) << loaded.List();
  EXPECT_EQ(Pixels<FloatImage>(streamedOut), Pixels<FloatImage>(loadedOut));

  // A tck file without tracks: the streamed image has the grid of the loaded
  // empty bundle; the loaded path (an empty .fib) works from the companion.
  const std::string empty = files.folder.File("empty.fib"), emptyTck = files.folder.File("empty.tck");
  vorn::IOUtil::Save(vorn::FiberBundle::New(), empty);
  WriteAsTck(empty, emptyTck);
  ASSERT_EQ(TractDensity({"-i", emptyTck, "-o", streamedOut, "--upsampling", "2"}).exitCode, 0);
  ASSERT_EQ(TractDensity({"-i", empty, "-o", loadedOut, "--upsampling", "2"}).exitCode, 0);
  const auto streamedImage = ReadImage<FloatImage>(streamedOut), loadedImage = ReadImage<FloatImage>(loadedOut);
  EXPECT_EQ(streamedImage->GetLargestPossibleRegion(), loadedImage->GetLargestPossibleRegion());
  EXPECT_EQ(streamedImage->GetOrigin(), loadedImage->GetOrigin());
  EXPECT_EQ(streamedImage->GetSpacing(), loadedImage->GetSpacing());
  EXPECT_EQ(Pixels<FloatImage>(streamedOut), Pixels<FloatImage>(loadedOut));
}

TEST(VornTractDensity, DwiOrAnyFourDimensionalReferenceGivesItsGrid)
{
  // A 4-D image of 12 x 10 x 6 voxels of 1 x 1.5 x 2 mm, away from the origin,
  // with 7 volumes: once as a plain 4-D image, once as a DWI (side files).
  FiberAppFiles files;
  const std::string tck = files.folder.File("b.tck");
  WriteAsTck(files.bundle, tck);
  using FourD = itk::Image<short, 4>;
  auto image = FourD::New();
  image->SetRegions(FourD::SizeType{{12, 10, 6, 7}});
  const double spacing[4] = {1, 1.5, 2, 1};
  image->SetSpacing(spacing);
  const double origin[4] = {-1, -2, -0.5, 0};
  image->SetOrigin(origin);
  image->Allocate(true);
  image->FillBuffer(100);
  const std::string plain = files.folder.File("four.nii.gz"), dwi = files.folder.File("dwi.nii.gz");
  for (const std::string &path : {plain, dwi})
  {
    auto writer = itk::ImageFileWriter<FourD>::New();
    writer->SetInput(image);
    writer->SetFileName(path);
    writer->Update();
  }
  std::ofstream(files.folder.File("dwi.bval")) << "0 1000 1000 1000 1000 1000 1000\n";
  std::ofstream(files.folder.File("dwi.bvec")) << "0 1 0 0 0.7071 0.7071 0\n0 0 1 0 0.7071 0 0.7071\n"
                                                  "0 0 0 1 0 0.7071 0.7071\n";
  for (const std::string &reference : {plain, dwi})
    for (const std::string &input : {files.bundle, tck})
      for (const char *kind : {"", "--binary", "--endpoints"})
      {
        SCOPED_TRACE(reference + " " + input + " " + kind);
        const std::string out = files.folder.File("density.nrrd");
        std::vector<std::string> arguments = {"-i", input, "-o", out, "--reference_image", reference};
        if (*kind)
          arguments.push_back(kind);
        const ProgramResult run = TractDensity(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        auto io = itk::ImageIOFactory::CreateImageIO(out.c_str(), itk::ImageIOFactory::ReadMode);
        io->SetFileName(out);
        io->ReadImageInformation();
        ASSERT_EQ(io->GetNumberOfDimensions(), 3u);
        for (unsigned int d = 0; d < 3; ++d)
        {
          EXPECT_EQ(io->GetDimensions(d), image->GetLargestPossibleRegion().GetSize()[d]) << d;
          EXPECT_NEAR(io->GetSpacing(d), spacing[d], 1e-6) << d;
          EXPECT_NEAR(io->GetOrigin(d), origin[d], 1e-5) << d;
        }
      }
}

TEST(VornTractDensity, AGridTooLargeForMemoryIsRefusedNamingItsSize)
{
  // Two streamlines 900 m apart (within the coordinates a tractogram may
  // hold): their bounding box, in 1 mm voxels, fits in no memory.
  FiberAppFiles files;
  TckFile tck;
  tck.triples = {{0, 0, 0}, {1, 1, 1}, {TckFile::NaN, TckFile::NaN, TckFile::NaN}, {9e5, 9e5, 9e5}, {9e5, 9e5, 9e5 + 1},
                 {TckFile::NaN, TckFile::NaN, TckFile::NaN}, {TckFile::Inf, TckFile::Inf, TckFile::Inf}};
  const std::string path = files.folder.File("far.tck"), out = files.folder.File("far.nrrd");
  tck.Write(path);
  for (const bool endpoints : {false, true})
  {
    std::vector<std::string> arguments = {"-i", path, "-o", out};
    if (endpoints)
      arguments.push_back("--endpoints");
    const ProgramResult run = TractDensity(arguments);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("voxels does not fit in memory"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}
