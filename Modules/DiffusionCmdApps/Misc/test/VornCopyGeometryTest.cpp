/*
 * Runs the VornCopyGeometry program on small generated images and reads its output back, to check
 * which parts of the geometry come from the reference and which stay the input's. MakeGrid
 * describes a placement, Numbered fills it with recognisable voxel values, and the images pass to
 * the program as NRRD files in a temporary folder of the test's own. Voxels are compared exactly,
 * geometry within 1e-9. The last test covers the refusals through exit code, error text and the
 * absence of an output file.
 */
#include "vornMiscAppsTestImages.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

using namespace vorn::testing;

namespace
{
  using FloatImage = itk::Image<float, 3>;

  ProgramResult CopyGeometry(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornCopyGeometry"), arguments);
  }

  // Sizes are in voxels and the angle goes to RotationZ, so the tests tilt grids about one axis
  // only.
  GridOf<FloatImage> MakeGrid(unsigned int nx, unsigned int ny, unsigned int nz, double s0, double s1, double s2,
                              double o0, double o1, double o2, double degrees)
  {
    GridOf<FloatImage> grid;
    grid.size = {{nx, ny, nz}};
    grid.spacing[0] = s0;
    grid.spacing[1] = s1;
    grid.spacing[2] = s2;
    grid.origin[0] = o0;
    grid.origin[1] = o1;
    grid.origin[2] = o2;
    grid.direction = RotationZ(degrees);
    return grid;
  }

  // The value encodes the index: voxel (2, 3, 1) holds 2 + 30 + 100 = 132. Values stay distinct
  // while the x and y sizes are at most 10, so a flipped or reordered buffer shows up.
  FloatImage::Pointer Numbered(const GridOf<FloatImage> &grid)
  {
    return MakeImage<FloatImage>(grid, [](const FloatImage::IndexType &i, auto) {
      return static_cast<float>(i[0] + 10 * i[1] + 100 * i[2]);
    });
  }

  // World position of the middle of the grid. Integer indices lie at voxel centres, so the middle
  // is (size - 1) / 2: index 4 for 9 voxels, 1.5 for 4. With spacing 0.5, origin 1 and no
  // rotation, 9 voxels give 1 + 4 * 0.5 = 3. The region must start at index 0, as its start is not
  // added.
  FloatImage::PointType Centre(const FloatImage *image)
  {
    itk::ContinuousIndex<double, 3> index;
    for (unsigned int d = 0; d < 3; ++d)
      index[d] = (image->GetLargestPossibleRegion().GetSize()[d] - 1) / 2.0;
    FloatImage::PointType centre;
    image->TransformContinuousIndexToPhysicalPoint(index, centre);
    return centre;
  }

  void ExpectSameVoxels(const FloatImage *a, const FloatImage *b)
  {
    // The sizes must agree before the loop, which takes its count from a and reads both buffers. A
    // failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(a->GetLargestPossibleRegion().GetSize(), b->GetLargestPossibleRegion().GetSize());
    const std::size_t n = a->GetLargestPossibleRegion().GetNumberOfPixels();
    for (std::size_t v = 0; v < n; ++v)
      ASSERT_EQ(a->GetBufferPointer()[v], b->GetBufferPointer()[v]) << v;
  }
} // namespace

// Without alignment the input takes the reference's whole placement and keeps
// its own size and voxels.
TEST(VornCopyGeometry, CopiesReferencePlacement)
{
  TemporaryDirectory folder;
  auto input = Numbered(MakeGrid(6, 5, 4, 1, 1, 1, 0, 0, 0, 0));
  // Differs from the input in size, spacing, origin and rotation, so a value that was not copied
  // cannot pass by coincidence.
  auto referenceGrid = MakeGrid(3, 3, 3, 2, 3, 4, 10, 20, 30, 30);
  SaveItk(input.GetPointer(), folder.File("in.nrrd"));
  SaveItk(Numbered(referenceGrid).GetPointer(), folder.File("ref.nrrd"));

  const ProgramResult run =
    CopyGeometry({"-i", folder.File("in.nrrd"), "--ref", folder.File("ref.nrrd"), "-o", folder.File("out.nrrd")});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  auto output = LoadItk<FloatImage>(folder.File("out.nrrd"));
  ExpectSameVoxels(output, input);
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_NEAR(output->GetOrigin()[i], referenceGrid.origin[i], 1e-9);
    EXPECT_NEAR(output->GetSpacing()[i], referenceGrid.spacing[i], 1e-9);
    for (unsigned int j = 0; j < 3; ++j)
      EXPECT_NEAR(output->GetDirection()(i, j), referenceGrid.direction(i, j), 1e-9);
  }
}

// Alignment moves only the origin, so that the world centres coincide, also
// for different spacings and a rotated reference; a centred input stays put.
TEST(VornCopyGeometry, AlignsWorldCentres)
{
  TemporaryDirectory folder;
  SaveItk(Numbered(MakeGrid(5, 4, 3, 2, 3, 4, 10, -20, 30, 30)).GetPointer(), folder.File("ref.nrrd"));
  // Read back from the file, so the expected centre comes from the geometry the program itself is
  // given.
  auto reference = LoadItk<FloatImage>(folder.File("ref.nrrd"));

  struct Case
  {
    std::string flag;
    GridOf<FloatImage> grid;
  };
  auto centred = MakeGrid(9, 7, 5, 0.5, 1, 1.5, 0, 0, 0, -15);
  {
    // Place the centred input's origin so that its centre is the reference's.
    auto probe = Numbered(centred);
    // With spacing and direction fixed, the centre moves one for one with the origin, so the
    // difference of the centres is the shift the origin needs.
    const auto shift = Centre(reference) - Centre(probe);
    for (unsigned int d = 0; d < 3; ++d)
      centred.origin[d] += shift[d];
  }
  // Covers the short and the long flag, odd and even sizes, and grids with and without rotation.
  // The centred grid must stay last, since the loop recognises it by position.
  const std::vector<Case> cases{{"-a", MakeGrid(9, 7, 5, 0.5, 1, 1.5, 1, 2, 3, 0)},
                                {"--alignCentroid", MakeGrid(4, 6, 8, 1.2, 0.7, 2.2, -5, 8, 0, -15)},
                                {"-a", centred}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.flag);
    auto input = Numbered(c.grid);
    SaveItk(input.GetPointer(), folder.File("in.nrrd"));
    const ProgramResult run = CopyGeometry(
      {"-i", folder.File("in.nrrd"), "--ref", folder.File("ref.nrrd"), "-o", folder.File("out.nrrd"), c.flag});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    auto output = LoadItk<FloatImage>(folder.File("out.nrrd"));
    ExpectSameVoxels(output, input);
    const auto centre = Centre(output);
    const auto referenceCentre = Centre(reference);
    for (unsigned int i = 0; i < 3; ++i)
    {
      EXPECT_NEAR(centre[i], referenceCentre[i], 1e-9);
      // Compared with the input's grid, not the reference's: alignment must leave spacing and
      // direction alone.
      EXPECT_NEAR(output->GetSpacing()[i], c.grid.spacing[i], 1e-9);
      for (unsigned int j = 0; j < 3; ++j)
        EXPECT_NEAR(output->GetDirection()(i, j), c.grid.direction(i, j), 1e-9);
    }
    // Compares addresses, which works because c is a reference into cases; a copy would never
    // match.
    if (&c == &cases.back())
    {
      for (unsigned int i = 0; i < 3; ++i)
        EXPECT_NEAR(output->GetOrigin()[i], c.grid.origin[i], 1e-9);
    }
  }
}

// A missing option or an unreadable input ends with exit 1 and no output.
TEST(VornCopyGeometry, RefusalsWriteNothing)
{
  TemporaryDirectory folder;
  SaveItk(Numbered(MakeGrid(3, 3, 3, 1, 1, 1, 0, 0, 0, 0)).GetPointer(), folder.File("img.nrrd"));
  {
    // The inner scope closes the stream, so the text is on disk before the program reads it.
    std::ofstream text(folder.File("notes.txt"));
    text << "not an image\n";
  }
  const std::string img = folder.File("img.nrrd");
  const std::string out = folder.File("out.nrrd");
  // The first four lists lack at least one required option; the last two are complete but name a
  // missing file and a text file as input.
  const std::vector<std::vector<std::string>> cases{
    {},
    {"-i", img, "-o", out},
    {"--ref", img, "-o", out},
    {"-i", img, "--ref", img},
    {"-i", folder.File("missing.nrrd"), "--ref", img, "-o", out},
    {"-i", folder.File("notes.txt"), "--ref", img, "-o", out},
  };
  for (const auto &arguments : cases)
  {
    SCOPED_TRACE(arguments.size());
    const ProgramResult run = CopyGeometry(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(out));
    // Six arguments mean that every option is present, so the input is at fault and the error must
    // name its path, arguments[1]. The check also keeps the empty list from being indexed.
    if (arguments.size() == 6)
    {
      EXPECT_NE(run.err.find(arguments[1]), std::string::npos) << run.err;
    }
  }
}
