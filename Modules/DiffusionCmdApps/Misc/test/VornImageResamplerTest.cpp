/*
 * Runs the built VornImageResampler on small synthetic images and checks the files it writes. Most
 * tests follow one path: build an image from a Grid, save it with SaveItk, run the program through
 * Resampler, then reload the output and compare it with values worked out independently. The
 * expected voxels come from ItkResample, from a formula in world coordinates or from the input
 * labels. Each test that needs files has its own TemporaryDirectory, so none depends on what
 * another one wrote. Exit codes are asserted before an output is loaded, so a failed run is
 * reported as such and not as a load error.
 */
#include "vornMiscAppsTestImages.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <itkLinearInterpolateImageFunction.h>
#include <itkWindowedSincInterpolateImageFunction.h>

#include <gtest/gtest.h>

#include <set>

using namespace vorn::testing;

namespace
{
  using DoubleImage = itk::Image<double, 3>;
  using ShortImage = itk::Image<short, 3>;
  using LabelImage = itk::Image<unsigned short, 3>;

  // Exercises the whole way from option parsing to the written file; the result carries the exit
  // code and both output streams, which the tests print when a run fails.
  ProgramResult Resampler(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornImageResampler"), arguments);
  }

  // Gives an axis-aligned grid at the world origin. Tests that need a shifted or oblique image
  // overwrite origin and direction afterwards, before calling MakeImage.
  template <typename TImage>
  GridOf<TImage> Grid(unsigned int nx, unsigned int ny, unsigned int nz, double sx, double sy, double sz)
  {
    GridOf<TImage> grid;
    grid.size = {{nx, ny, nz}};
    grid.spacing[0] = sx;
    grid.spacing[1] = sy;
    grid.spacing[2] = sz;
    // GridOf has no initial values of its own, so origin and direction are set here along with the
    // rest.
    grid.origin.Fill(0);
    grid.direction.SetIdentity();
    return grid;
  }

  // Gives neighbouring voxels different values, so a shift or a swapped axis shows up. For the
  // non-negative indices used here the result lies between -40 and 56: index (1,1,1) gives 51 - 40
  // = 11, and (10,3,0) gives 109 % 97 - 40 = -28.
  short Pattern(const ShortImage::IndexType &i, const ShortImage::PointType &)
  {
    return static_cast<short>((i[0] * 7 + i[1] * 13 + i[2] * 31) % 97 - 40);
  }
} // namespace

// Spacing mode: the input's origin and direction, rounded size, double voxels
// exactly as ITK's linear resampling gives them.
TEST(VornImageResampler, SpacingModeKeepsPlacementAndMatchesItk)
{
  TemporaryDirectory folder;
  auto grid = Grid<ShortImage>(100, 100, 30, 2, 2, 3);
  // An origin off zero with a rotated direction, so that a resampler dropping either one fails the
  // comparison below.
  grid.origin[0] = 5;
  grid.origin[1] = -3;
  grid.origin[2] = 7;
  grid.direction = RotationZ(30);
  auto input = MakeImage<ShortImage>(grid, Pattern);
  SaveItk(input.GetPointer(), folder.File("in.nrrd"));

  const ProgramResult run = Resampler({"-i", folder.File("in.nrrd"), "-o", folder.File("out.nrrd"), "-s", "1,1,3"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  auto output = LoadItk<DoubleImage>(folder.File("out.nrrd"));
  // Checked on the image as loaded, because LoadItk converts to the requested pixel type and would
  // hide a file stored as short.
  EXPECT_EQ(LoadImage(folder.File("out.nrrd"))->GetPixelType().GetComponentType(), itk::IOComponentEnum::DOUBLE);

  DoubleImage::Pointer doubleInput;
  // The expected image starts from the saved file and not from the one in memory, so both sides
  // have been through the same write and read of the geometry.
  CastToItkImage(LoadImage(folder.File("in.nrrd")).GetPointer(), doubleInput);
  // 100 voxels of 2 mm at 1 mm give 200, and 30 voxels of 3 mm at 3 mm stay 30. The z spacing is
  // therefore taken over from the input grid, and only x and y are replaced below.
  GridOf<DoubleImage> expectedGrid{{{200, 200, 30}}, grid.spacing, grid.origin, grid.direction};
  expectedGrid.spacing[0] = 1;
  expectedGrid.spacing[1] = 1;
  auto expected = ItkResample<DoubleImage>(
    doubleInput, expectedGrid, itk::LinearInterpolateImageFunction<DoubleImage, double>::New());
  EXPECT_TRUE(SameImage<DoubleImage>(output, expected));
}

// Fractional spacings are read whole; items after the third are ignored.
TEST(VornImageResampler, FractionalSpacing)
{
  TemporaryDirectory folder;
  SaveItk(MakeImage<ShortImage>(Grid<ShortImage>(10, 10, 10, 1, 1, 1), Pattern).GetPointer(), folder.File("in.nrrd"));
  const ProgramResult run =
    Resampler({"-i", folder.File("in.nrrd"), "-o", folder.File("out.nrrd"), "--spacing", "2.5,2.5,2.5,9"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  auto output = LoadItk<DoubleImage>(folder.File("out.nrrd"));
  for (unsigned int d = 0; d < 3; ++d)
  {
    EXPECT_DOUBLE_EQ(output->GetSpacing()[d], 2.5);
    EXPECT_EQ(output->GetLargestPossibleRegion().GetSize()[d], 4u); // 10 / 2.5 + 0.5, truncated
  }
}

// An oblique image resampled linearly: interior voxels of a world-linear ramp
// equal the ramp at their world centres, so the grid sits where it should.
TEST(VornImageResampler, ObliqueImageStaysInPlace)
{
  TemporaryDirectory folder;
  auto grid = Grid<DoubleImage>(12, 12, 12, 1, 1.5, 2);
  grid.origin[0] = -4;
  grid.origin[1] = 9;
  grid.origin[2] = 2;
  grid.direction = RotationZ(30);
  // Linear interpolation reproduces a linear function up to rounding, so the expected value at a
  // point needs no second resampler. The three slopes differ, which makes an exchange of world
  // axes visible.
  auto ramp = [](const DoubleImage::PointType &p) { return 0.5 * p[0] - 1.25 * p[1] + 2 * p[2] + 3; };
  SaveItk(MakeImage<DoubleImage>(grid, [&](auto, const DoubleImage::PointType &p) { return ramp(p); }).GetPointer(),
          folder.File("in.nrrd"));

  // The new sizes are 24, 36 and 48 voxels, from 12 voxels of 1, 1.5 and 2 mm.
  ASSERT_EQ(Resampler({"-i", folder.File("in.nrrd"), "-o", folder.File("out.nrrd"), "-s", "0.5,0.5,0.5"}).exitCode, 0);
  auto output = LoadItk<DoubleImage>(folder.File("out.nrrd"));
  for (unsigned int i = 0; i < 3; ++i)
    for (unsigned int j = 0; j < 3; ++j)
      EXPECT_NEAR(output->GetDirection()(i, j), grid.direction(i, j), 1e-9);
  const auto size = output->GetLargestPossibleRegion().GetSize();
  // Counts the compared voxels, so that the test cannot pass with a loop that skipped everything.
  unsigned int checked = 0;
  for (itk::ImageRegionConstIteratorWithIndex<DoubleImage> it(output, output->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
  {
    const auto index = it.GetIndex();
    bool interior = true;
    // The upper margin leaves out voxels beyond the last input centre, where there is no neighbour
    // to interpolate with. Along x that centre lies 11 mm from the first, which is output index 22
    // of 0 to 23; the test stops at index 17.
    for (unsigned int d = 0; d < 3; ++d)
      interior = interior && index[d] >= 2 && index[d] + 6 < static_cast<long>(size[d]);
    if (!interior)
      continue;
    DoubleImage::PointType world;
    output->TransformIndexToPhysicalPoint(index, world);
    ASSERT_NEAR(it.Get(), ramp(world), 1e-9) << index;
    ++checked;
  }
  // The margins leave 16 x 28 x 40 = 17920 voxels, well above this bound.
  EXPECT_GT(checked, 1000u);
}

// Nearest neighbour keeps the input's pixel type, so labels above 255 survive.
TEST(VornImageResampler, NearestNeighbourKeepsLabels)
{
  TemporaryDirectory folder;
  // 300 and 1000 do not fit in 8 bits and 40000 does not fit in a signed short, so a detour
  // through a narrower type would change them.
  const std::vector<unsigned short> labels{0, 7, 300, 1000, 40000};
  auto input = MakeImage<LabelImage>(Grid<LabelImage>(8, 7, 6, 1, 1, 1), [&](const LabelImage::IndexType &i, auto) {
    return labels[static_cast<std::size_t>(i[0] + 2 * i[1] + 3 * i[2]) % labels.size()];
  });
  SaveItk(input.GetPointer(), folder.File("labels.nrrd"));

  // The first spacing forces a real resampling; the second gives back the input grid, where the
  // output has to be an exact copy.
  for (const std::string spacing : {"0.5,0.7,1.3", "1,1,1"})
  {
    SCOPED_TRACE(spacing);
    const std::string out = folder.File("out.nrrd");
    // Both -n and -w are given: the checks below hold only if nearest neighbour wins over the
    // windowed sinc.
    ASSERT_EQ(Resampler({"-i", folder.File("labels.nrrd"), "-o", out, "-s", spacing, "-n", "-w"}).exitCode, 0);
    EXPECT_EQ(LoadImage(out)->GetPixelType().GetComponentType(), itk::IOComponentEnum::USHORT);
    auto output = LoadItk<LabelImage>(out);
    const std::size_t n = output->GetLargestPossibleRegion().GetNumberOfPixels();
    // An interpolation that blends neighbours would produce values between the labels, for example
    // 150 between 0 and 300.
    for (std::size_t v = 0; v < n; ++v)
      ASSERT_TRUE(std::count(labels.begin(), labels.end(), output->GetBufferPointer()[v])) << v;
    if (spacing == "1,1,1")
    {
      EXPECT_TRUE(SameImage<LabelImage>(output, input));
    }
  }
}

// Reference mode: the reference's grid; linear unless --win-sinc asks for a
// windowed sinc of radius 3.
TEST(VornImageResampler, ReferenceModeTakesReferenceGrid)
{
  TemporaryDirectory folder;
  auto inputGrid = Grid<DoubleImage>(10, 9, 8, 1, 1, 1);
  auto input = MakeImage<DoubleImage>(inputGrid, [](const DoubleImage::IndexType &i, auto) {
    return std::sin(0.9 * i[0]) + std::cos(0.7 * i[1]) * i[2];
  });
  SaveItk(input.GetPointer(), folder.File("in.nrrd"));
  // This grid lies wholly between the input's voxel centres. Along world x it runs from about 0.25
  // to 8.9 while the centres span 0 to 9, so the comparison is about interpolation and not about
  // values outside the input.
  auto refGrid = Grid<DoubleImage>(7, 6, 5, 1.3, 1.1, 1.2);
  refGrid.origin[0] = 1.2;
  refGrid.origin[1] = 0.4;
  refGrid.origin[2] = 0.7;
  refGrid.direction = RotationZ(10);
  // The reference's placement, on a short image: only its grid counts.
  {
    auto reference = MakeImage<ShortImage>(
      GridOf<ShortImage>{refGrid.size, refGrid.spacing, refGrid.origin, refGrid.direction}, Pattern);
    SaveItk(reference.GetPointer(), folder.File("ref.nrrd"));
  }

  using Sinc = itk::WindowedSincInterpolateImageFunction<DoubleImage, 3, itk::Function::HammingWindowFunction<3>,
                                                         itk::ZeroFluxNeumannBoundaryCondition<DoubleImage>, double>;
  // Pairs the extra command line flags with the ITK interpolator that has to give the same voxels.
  struct Case
  {
    std::vector<std::string> flags;
    itk::InterpolateImageFunction<DoubleImage, double>::Pointer interpolator;
  };
  const std::vector<Case> cases{{{}, itk::LinearInterpolateImageFunction<DoubleImage, double>::New().GetPointer()},
                                {{"-w"}, Sinc::New().GetPointer()}};
  for (const Case &c : cases)
  {
    // Prints 0 for the linear case and 1 for the windowed sinc.
    SCOPED_TRACE(c.flags.size());
    std::vector<std::string> arguments{"-i", folder.File("in.nrrd"), "-o", folder.File("out.nrrd"), "-r",
                                       folder.File("ref.nrrd")};
    arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
    const ProgramResult run = Resampler(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // Computed from the double image in memory on refGrid, while the program had to take that grid
    // from the short reference file.
    auto expected = ItkResample<DoubleImage>(input, refGrid, c.interpolator);
    EXPECT_TRUE(SameImage<DoubleImage>(LoadItk<DoubleImage>(folder.File("out.nrrd")), expected));
  }
}

// Every refusal ends with exit 1 and writes nothing; the spacing errors are
// one line naming the value.
TEST(VornImageResampler, RefusalsWriteNothing)
{
  TemporaryDirectory folder;
  SaveItk(MakeImage<ShortImage>(Grid<ShortImage>(10, 10, 10, 1, 1, 1), Pattern).GetPointer(), folder.File("in.nrrd"));
  const std::string in = folder.File("in.nrrd");
  const std::string out = folder.File("out.nrrd");
  struct Case
  {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The "1,1,25" case passes the parser but fails on the size: 10 voxels of 1 mm at 25 mm give 0.4
  // + 0.5, truncated to 0. The last case has no -o, and its empty message matches any text, so
  // only the exit code and the absent file count there.
  const std::vector<Case> cases{
    {{"-i", in, "-o", out}, "No information how to resample is supplied. Use eigther --spacing or --reference !"},
    {{"-i", in, "-o", out, "-s", "0,1,1"}, "Spacing \"0,1,1\": \"0\" is not a positive finite value."},
    {{"-i", in, "-o", out, "-s", "1,1"}, "Spacing \"1,1\" needs three values in mm, x,y,z."},
    {{"-i", in, "-o", out, "-s", "a,1,1"}, "Spacing \"a,1,1\": \"a\" is not a number."},
    {{"-i", in, "-o", out, "-s", "1,nan,1"}, "is not a positive finite value."},
    {{"-i", in, "-o", out, "-s", "1,1,-2"}, "is not a positive finite value."},
    {{"-i", in, "-o", out, "-s", "1,1,25"}, "leaves no voxel along axis 2"},
    {{"-i", folder.File("missing.nrrd"), "-o", out, "-s", "1,1,1"}, "missing.nrrd"},
    {{"-i", in, "-o", out, "-r", folder.File("missing-ref.nrrd")}, "missing-ref.nrrd"},
    {{"-i", in, "-s", "1,1,1"}, ""},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.arguments.back());
    const ProgramResult run = Resampler(c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
    // Only entries holding the complete parser message start with "Spacing"; for these stderr must
    // consist of that line alone. The other entries are fragments and are just searched for.
    if (c.message.rfind("Spacing", 0) == 0)
    {
      EXPECT_EQ(run.err, c.message + "\n");
    }
    // All cases share one output name, so the check after each run points to the first case that
    // wrote something.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// Help has to succeed although the input and output options are missing. The texts are matched
// letter for letter, as the program prints them.
TEST(VornImageResampler, HelpWithoutOtherOptions)
{
  for (const std::string flag : {"--help", "-h"})
  {
    const ProgramResult run = Resampler({flag});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Resample an image to eigther a specific spacing or to a reference image."),
              std::string::npos);
    EXPECT_NE(run.out.find("Nearest Neighbor"), std::string::npos);
  }
}
