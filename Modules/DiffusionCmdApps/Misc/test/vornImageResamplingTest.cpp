// The resampler's work run in memory: the DWI path and the spacing parser.
#include "vornDiffusionPropertyHelper.h"
#include "vornImageResampling.h"
#include "vornMiscAppsTestImages.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <itkLinearInterpolateImageFunction.h>
#include <itkVectorImage.h>
#include <itkVectorIndexSelectionCastImageFilter.h>

#include <gtest/gtest.h>

using namespace vorn::testing;
using Helper = vorn::DiffusionPropertyHelper;

namespace
{
  using DwiImage = itk::VectorImage<short, 3>;
  using ShortImage = itk::Image<short, 3>;

  /** 101x3x3 voxels of 1 mm, three volumes: b0 and two directions at b 1000. */
  vorn::Image::Pointer MakeDwi(DwiImage::Pointer &itkDwi)
  {
    // Handed back through the parameter too, so that tests can compute expected values from the
    // ITK image itself.
    itkDwi = DwiImage::New();
    DwiImage::SizeType size = {{101, 3, 3}};
    itkDwi->SetRegions(size);
    itkDwi->SetNumberOfComponentsPerPixel(3);
    DwiImage::PointType origin;
    origin[0] = 2;
    origin[1] = -1;
    origin[2] = 4;
    itkDwi->SetOrigin(origin);
    DwiImage::DirectionType direction;
    direction.SetIdentity();
    // Flipped x and y axes make the sign of the origin shift matter when the grid is resampled.
    direction(0, 0) = -1;
    direction(1, 1) = -1;
    itkDwi->SetDirection(direction);
    itkDwi->Allocate();
    const std::size_t voxels = itkDwi->GetLargestPossibleRegion().GetNumberOfPixels();
    // The channels of a voxel lie next to each other in the buffer. Their values grow at different
    // rates, so mixed-up channels are noticed: voxel 1 holds -197, -196 and -195. The modulo keeps
    // everything between -200 and 799.
    for (std::size_t v = 0; v < voxels; ++v)
      for (unsigned int c = 0; c < 3; ++c)
        itkDwi->GetBufferPointer()[3 * v + c] = static_cast<short>((v * (c + 3)) % 1000 - 200);

    vorn::Image::Pointer dwi;
    vorn::CastToVornImage(itkDwi.GetPointer(), dwi);
    auto gradients = Helper::GradientDirectionsContainerType::New();
    // The zero vector stands for the b0 volume; the other two have length 1, so they carry the
    // full reference b value.
    gradients->push_back(Helper::GradientDirectionType(0.0));
    gradients->push_back(Helper::GradientDirectionType(1, 0, 0));
    gradients->push_back(Helper::GradientDirectionType(0, 0.6, 0.8));
    // Gradients and b value are set before InitializeImage, the same order that
    // ResampleDwiBySpacing follows.
    Helper::SetGradientContainer(dwi, gradients);
    Helper::SetReferenceBValue(dwi, 1000);
    Helper::InitializeImage(dwi);
    return dwi;
  }
} // namespace

// Each channel of the result is ITK's linear resampling of that channel onto
// the DWI grid (truncated size, outer corner of voxel 0 in place); the
// diffusion encoding is carried over.
TEST(ImageResampling, DwiBySpacingResamplesEachChannel)
{
  DwiImage::Pointer itkDwi;
  vorn::Image::Pointer dwi = MakeDwi(itkDwi);
  ASSERT_TRUE(Helper::IsDiffusionWeightedImage(dwi));

  vorn::Image::Pointer result = vorn::ResampleDwiBySpacing(dwi, {2, 2, 2});
  ASSERT_TRUE(Helper::IsDiffusionWeightedImage(result));
  EXPECT_FLOAT_EQ(Helper::GetReferenceBValue(result), 1000);
  const auto *inGradients = Helper::GetGradientContainer(dwi);
  const auto *outGradients = Helper::GetGradientContainer(result);
  ASSERT_EQ(outGradients->Size(), 3u);
  // Compared by value per volume, the zero vector of the b0 included, so a reordered or normalised
  // container would fail.
  for (unsigned int c = 0; c < 3; ++c)
    for (unsigned int d = 0; d < 3; ++d)
      EXPECT_NEAR(outGradients->ElementAt(c)[d], inGradients->ElementAt(c)[d], 1e-12);
  // MakeDwi sets no measurement frame of its own, so the result is expected to have the identity.
  const auto frame = Helper::GetMeasurementFrame(result);
  for (unsigned int i = 0; i < 3; ++i)
    for (unsigned int j = 0; j < 3; ++j)
      EXPECT_EQ(frame(i, j), i == j ? 1.0 : 0.0);

  DwiImage::Pointer output;
  vorn::CastToItkImage(result.GetPointer(), output);
  const auto size = output->GetLargestPossibleRegion().GetSize();
  EXPECT_EQ(size[0], 50u); // 101 voxels of 1 mm at 2 mm, truncated
  // 3 voxels of 1 mm at 2 mm are 1.5, truncated to 1.
  EXPECT_EQ(size[1], 1u);

  // The grid is taken from the output, so the loop below first checks its spacing and origin
  // against values derived from the input; otherwise a misplaced grid would be used on both sides.
  GridOf<ShortImage> grid{size, output->GetSpacing(), output->GetOrigin(), output->GetDirection()};
  for (unsigned int d = 0; d < 3; ++d)
  {
    // With half the spacing difference being 0.5 mm, the origin (2, -1, 4) moves to (1.5, -1.5,
    // 4.5). Along x the outer edge of voxel 0 stays at 2.5: 2 + 0.5 before, 1.5 + 1 after.
    EXPECT_DOUBLE_EQ(grid.spacing[d], 2.0);
    // origin' = o + D (s' - s) / 2 with D = diag(-1, -1, 1)
    EXPECT_NEAR(grid.origin[d], itkDwi->GetOrigin()[d] + itkDwi->GetDirection()(d, d) * 0.5, 1e-12);
  }
  for (unsigned int c = 0; c < 3; ++c)
  {
    SCOPED_TRACE(c);
    // Takes channel c out of the vector image, so that the scalar resampler can serve as the
    // measure for it.
    auto select = itk::VectorIndexSelectionCastImageFilter<DwiImage, ShortImage>::New();
    select->SetInput(itkDwi);
    select->SetIndex(c);
    select->Update();
    auto expected =
      ItkResample<ShortImage>(select->GetOutput(), grid, itk::LinearInterpolateImageFunction<ShortImage, double>::New());
    auto actual = itk::VectorIndexSelectionCastImageFilter<DwiImage, ShortImage>::New();
    actual->SetInput(output);
    actual->SetIndex(c);
    actual->Update();
    // The voxels are compared exactly, so the conversion of interpolated values back to short has
    // to agree with ITK's as well.
    EXPECT_TRUE(SameImage<ShortImage>(actual->GetOutput(), expected));
  }

  // A scalar image of the same grid rounds its size instead.
  ShortImage::Pointer scalar = MakeImage<ShortImage>(
    GridOf<ShortImage>{itkDwi->GetLargestPossibleRegion().GetSize(), itkDwi->GetSpacing(), itkDwi->GetOrigin(),
                       itkDwi->GetDirection()},
    [](auto, auto) { return short(1); });
  // 101 voxels of 1 mm at 2 mm are 50.5; adding 0.5 before truncation gives 51, where the DWI
  // above got 50.
  vorn::Image::Pointer scalarImage;
  vorn::CastToVornImage(scalar.GetPointer(), scalarImage);
  EXPECT_EQ(vorn::ResampleImageBySpacing(scalarImage, {2, 2, 2}, vorn::ResamplingInterpolation::Linear)->GetDimension(0),
            51u);
}

// 3 voxels at 4 mm are 0.75, which truncates to 0. Rounding as for scalar images would give 1 and
// let it through, so this also pins down the DWI size rule.
TEST(ImageResampling, DwiRefusesEmptyAxisBeforeResampling)
{
  DwiImage::Pointer itkDwi;
  vorn::Image::Pointer dwi = MakeDwi(itkDwi);
  EXPECT_THROW(vorn::ResampleDwiBySpacing(dwi, {2, 4, 1}), std::invalid_argument); // 3 voxels of 1 mm at 4 mm
}

TEST(ImageResampling, SpacingParsing)
{
  struct Good
  {
    std::string text;
    std::array<double, 3> spacing;
  };
  // Covers blanks around an item, an exponent, and a fourth item that is ignored even when it is
  // not a number.
  for (const Good &c : std::vector<Good>{{"2.5,2.5,2.5", {2.5, 2.5, 2.5}},
                                         {"1,1,3", {1, 1, 3}},
                                         {" 1, 0.25 ,3e0", {1, 0.25, 3}},
                                         {"1,2,3,4", {1, 2, 3}},
                                         {"1,2,3,x", {1, 2, 3}}})
    EXPECT_EQ(vorn::ParseResamplingSpacing(c.text), c.spacing) << c.text;
  // "1,,1" has three items with an empty one in the middle; "inf" and "nan" do parse as numbers
  // and have to be turned away by the range check.
  for (const std::string bad : {"", "1,1", "a,1,1", "1,,1", "2.5mm,1,1", "0,1,1", "-1,1,1", "1,inf,1", "1,1,nan"})
    EXPECT_THROW(vorn::ParseResamplingSpacing(bad), std::invalid_argument) << bad;
}

// The program on DWI files: the DWI NRRD reader and writer carry the encoding
// through; a DWI without a spacing is refused and nothing is written.
TEST(VornImageResampler, DwiFileBySpacingKeepsItsEncoding)
{
  TemporaryDirectory folder;
  DwiImage::Pointer itkDwi;
  vorn::Image::Pointer dwi = MakeDwi(itkDwi);
  vorn::IOUtil::Save(dwi, folder.File("dwi.nrrd"), false);

  const ProgramResult run = RunProgram(
    BuiltProgram("VornImageResampler"), {"-i", folder.File("dwi.nrrd"), "-o", folder.File("out.nrrd"), "-s", "2,2,2"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  // Loaded without naming a preferred reader, so the file alone has to be enough to be recognised
  // as a DWI.
  vorn::Image::Pointer result = vorn::IOUtil::Load<vorn::Image>(folder.File("out.nrrd"));
  ASSERT_TRUE(result);
  ASSERT_TRUE(Helper::IsDiffusionWeightedImage(result));
  EXPECT_EQ(result->GetDimension(0), 50u);
  EXPECT_EQ(Helper::GetReferenceBValue(result), 1000.0f);
  const auto in = Helper::GetGradientContainer(dwi);
  const auto out = Helper::GetGradientContainer(result);
  ASSERT_EQ(out->Size(), in->Size());
  // The tolerance is wider than the 1e-12 of the in-memory test, since these values have been
  // written to a file and read back.
  for (unsigned int i = 0; i < in->Size(); ++i)
    for (unsigned int d = 0; d < 3; ++d)
      EXPECT_NEAR(out->ElementAt(i)[d], in->ElementAt(i)[d], 1e-6) << i;
  EXPECT_TRUE(Helper::GetMeasurementFrame(result).is_identity());

  // The DWI serves as its own reference, so the grids fit and the refusal can only come from the
  // combination of a DWI with -r. A separate output name is needed because out.nrrd already exists
  // from the first run.
  const ProgramResult refused = RunProgram(
    BuiltProgram("VornImageResampler"),
    {"-i", folder.File("dwi.nrrd"), "-o", folder.File("refused.nrrd"), "-r", folder.File("dwi.nrrd")});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("Not supported yet, to resample a DWI please set a new spacing."), std::string::npos)
    << refused.out;
  EXPECT_FALSE(std::filesystem::exists(folder.File("refused.nrrd")));
}
