#include "vornFiberAppsTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>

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
  FiberAppFiles files;
  const std::string tck = files.folder.File("b.tck");
  WriteAsTck(files.bundle, tck);
  const std::string reference = files.folder.File("ref.nii.gz");
  FiberAppFiles::WriteGrid<unsigned char>(reference, [](int, int, int) { return 0; });
  const std::vector<std::vector<std::string>> optionSets = {{"--reference_image", reference},
                                                            {"--reference_image", reference, "--normalize"},
                                                            {"--reference_image", reference, "--upsampling", "1.5"},
                                                            {"--upsampling", "2", "--normalize"},
                                                            {}};
  for (const auto &options : optionSets)
  {
    const std::vector<std::string> common = options;
    auto arguments = [&](const std::string &in, const std::string &out)
    {
      std::vector<std::string> all = {"-i", in, "-o", out};
      all.insert(all.end(), common.begin(), common.end());
      return all;
    };
    const std::string streamed = files.folder.File("streamed.nrrd"), loaded = files.folder.File("loaded.nrrd");
    ASSERT_EQ(TractDensity(arguments(tck, streamed)).exitCode, 0);
    ASSERT_EQ(TractDensity(arguments(files.bundle, loaded)).exitCode, 0);
    EXPECT_EQ(Pixels<FloatImage>(streamed), Pixels<FloatImage>(loaded)) << ::testing::PrintToString(options);
    EXPECT_GT(Max(ReadImage<FloatImage>(streamed).GetPointer()), 0.0);

    std::vector<std::string> binary = arguments(tck, streamed);
    binary.push_back("--binary");
    ASSERT_EQ(TractDensity(binary).exitCode, 0);
    binary[1] = files.bundle;
    binary[3] = loaded;
    ASSERT_EQ(TractDensity(binary).exitCode, 0);
    EXPECT_EQ(Pixels<ByteImage>(streamed), Pixels<ByteImage>(loaded));
  }

  // Cut short, the file still gives an image (without the track left open),
  // and says what was missing.
  const std::string cut = files.folder.File("cut.tck"), out = files.folder.File("cut.nrrd");
  WriteAsTck(files.bundle, cut, true);
  const ProgramResult run = TractDensity({"-i", cut, "-o", out, "--reference_image", reference});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("ends with a track of 3 points that no separator closes"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("has no end-of-data marker"), std::string::npos) << run.out;
  EXPECT_NEAR(Sum(ReadImage<FloatImage>(out).GetPointer()), TotalLength - std::sqrt(100.0 + 64.0 + 16.0), 0.1);
}

TEST(VornTractDensity, BrokenTckFileIsRefusedAsWhenLoadedWhole)
{
  FiberAppFiles files;
  const std::string reference = files.folder.File("ref.nii.gz");
  FiberAppFiles::WriteGrid<unsigned char>(reference, [](int, int, int) { return 0; });
  const std::string out = files.folder.File("tdi.nrrd");
  const std::string tck = files.folder.File("broken.tck");
  const std::vector<std::string> headers = {"mrtrix trucks\nEND\n",
                                            "mrtrix tracks\ndatatype: Int8\nfile: . 64\nEND\n",
                                            "mrtrix tracks\ndatatype: Float32LE\nfile: . 9999\nEND\n",
                                            "mrtrix tracks\ndatatype: Float32LE\nfile: . 64\n"};
  for (const std::string &header : headers)
  {
    std::ofstream(tck, std::ios::binary) << header;
    const ProgramResult streamed = TractDensity({"-i", tck, "-o", out, "--reference_image", reference});
    // The endpoint image is always made from the loaded bundle.
    const ProgramResult loaded = TractDensity({"-i", tck, "-o", out, "--endpoints"});
    EXPECT_EQ(streamed.exitCode, 1) << header;
    const std::string reason = "Cannot read tck file " + tck;
    const auto at = loaded.err.find("Cannot read \"" + tck + "\"");
    ASSERT_NE(at, std::string::npos) << loaded.err;
    EXPECT_NE(loaded.err.find(reason), std::string::npos) << loaded.err;
    // The same message, naming the file and the reason, ends both runs.
    EXPECT_NE(streamed.err.find(loaded.err.substr(at)), std::string::npos) << streamed.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << header;
  }
}

TEST(VornTractDensity, StreamsWithoutTheBundleLibrariesAndLoadsThemForTheRest)
{
  // The streaming path's program loads no library of the bundle side, nor any
  // VTK library: its memory at start is the core's without VTK.
  const std::string program = BuiltProgram("VornTractDensity");
  std::string libraries;
  FILE *pipe = popen(("ldd '" + program + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe))
    libraries += buffer;
  ASSERT_EQ(pclose(pipe), 0) << libraries;
  EXPECT_NE(libraries.find("libVornFiberBundleStream.so"), std::string::npos) << libraries;
  const std::regex bundleSide(
    R"(lib(VornFiberBundle|VornDiffusionImage|VornRidedOvazurazor|VornPlanarFigure|VornCoreVtk)\.so|libvtk)");
  EXPECT_FALSE(std::regex_search(libraries, bundleSide)) << libraries;

  // A tck file without tracks: the streamed image has the grid of the loaded
  // empty bundle; the loaded path (an empty .fib) works from the companion.
  FiberAppFiles files;
  const std::string empty = files.folder.File("empty.fib"), tck = files.folder.File("empty.tck");
  vorn::IOUtil::Save(vorn::FiberBundle::New(), empty);
  WriteAsTck(empty, tck);
  const std::string streamed = files.folder.File("streamed.nrrd"), loaded = files.folder.File("loaded.nrrd");
  ASSERT_EQ(TractDensity({"-i", tck, "-o", streamed, "--upsampling", "2"}).exitCode, 0);
  ASSERT_EQ(TractDensity({"-i", empty, "-o", loaded, "--upsampling", "2"}).exitCode, 0);
  const auto streamedImage = ReadImage<FloatImage>(streamed), loadedImage = ReadImage<FloatImage>(loaded);
  EXPECT_EQ(streamedImage->GetLargestPossibleRegion(), loadedImage->GetLargestPossibleRegion());
  EXPECT_EQ(streamedImage->GetOrigin(), loadedImage->GetOrigin());
  EXPECT_EQ(streamedImage->GetSpacing(), loadedImage->GetSpacing());
  EXPECT_EQ(Pixels<FloatImage>(streamed), Pixels<FloatImage>(loaded));
}
