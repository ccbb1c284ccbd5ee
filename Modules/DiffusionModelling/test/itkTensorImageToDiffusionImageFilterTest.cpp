/*
 * Runs the tensor-to-DWI filter on tiny images whose signals can be worked out by hand, and checks
 * the L2-norm filter on its own at the end. Tensors from the shared fixtures go through the filter
 * with a gradient list and a b-value, and the stored samples are read back voxel by voxel. The
 * hand-worked signals rest on one pairing: the voxel with the smallest norm gets baseline 0 and
 * the one with the largest gets the full baseline maximum. One test passes the DWI on to the
 * tensor fit and compares the result with the starting tensors.
 */
#include "vornTensorFilterInstantiations.h"
#include "vornTensorFilterTestFixtures.h"
#include "vornTestCaptureStdout.h"

#include <itkImageRegionConstIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <limits>

using namespace vorn::testing::tensors;

namespace
{
  typedef itk::TensorImageToDiffusionImageFilter<float, short> Filter;
  typedef itk::TensorToL2NormImageFilter<TensorImage, itk::Image<float, 3>> NormFilter;

  // At b = 1000 this gives b·gᵀDg = 1 along any unit direction, so the signal there is S0·e⁻¹.
  const Tensor Isotropic = Diagonal(1e-3, 1e-3, 1e-3);

  /** Two voxels along x: their tensors. */
  TensorImage::Pointer TwoVoxels(const Tensor &first, const Tensor &second)
  {
    return MakeTensorImage({{2, 1, 1}}, [&](const itk::Index<3> &i) { return i[0] == 0 ? first : second; });
  }

  // Copies the components of voxel (x, 0, 0) into a vector, so that one EXPECT_EQ checks the whole
  // signal, its length included, and prints both sides on failure.
  std::vector<short> Values(const Dwi *dwi, long x)
  {
    const Dwi::PixelType p = dwi->GetPixel({{x, 0, 0}});
    return std::vector<short>(p.GetDataPointer(), p.GetDataPointer() + p.GetSize());
  }

  // Directions: unit, zero, length 0.5 (b = 250), and one along which the tensor below has q < 0.
  const std::vector<Direction> ExampleDirections = {
      Direction(1, 0, 0), Direction(0, 0, 0), Direction(0, 0.5, 0), Direction(0, 0, 1)};
} // namespace

TEST(TensorImageToDiffusionImageFilter, ExampleSignals)
{
  // The quadratic form is 1e-3 along x and y but -1e-3 along z, so just the last example direction
  // meets a negative value.
  const Tensor negativeAlongZ = Diagonal(1e-3, 1e-3, -1e-3);
  auto filter = Filter::New();
  // The zero tensor fixes the low end of the norm range. The isotropic voxel is then the maximum
  // and gets S0 = 10000.
  filter->SetInput(TwoVoxels(Diagonal(0, 0, 0), Isotropic));
  filter->SetGradientList(MakeDirections(ExampleDirections));
  filter->SetReferenceBValue(1000);
  filter->Update();
  const Dwi *dwi = filter->GetOutput();

  EXPECT_EQ(dwi->GetVectorLength(), 4u);
  // The background holds the smallest norm: baseline 0 and so every component 0. 10000·e⁻¹ is stored as 3678.
  EXPECT_EQ(Values(dwi, 0), std::vector<short>({0, 0, 0, 0}));
  // The exponents b·gᵀDg are 1, 0, 0.25 and 1: 10000·e⁻¹ = 3678.8, 10000, 10000·e^-0.25 = 7788.0
  // and 3678.8 again, each cut to an integer.
  EXPECT_EQ(Values(dwi, 1), std::vector<short>({3678, 10000, 7788, 3678}));

  auto negative = Filter::New();
  negative->SetInput(TwoVoxels(Diagonal(0, 0, 0), negativeAlongZ));
  negative->SetGradientList(MakeDirections(ExampleDirections));
  negative->SetReferenceBValue(1000);
  negative->Update();
  // Along z the plain formula would give 10000·e ≈ 27183, more than the baseline; the expected
  // sample is 0 instead.
  EXPECT_EQ(Values(negative->GetOutput(), 1), std::vector<short>({3678, 10000, 7788, 0}));
}

TEST(TensorImageToDiffusionImageFilter, RoundTripThroughTheTensorFitRecoversTheTensors)
{
  const TensorImage::Pointer truth = MakeTensorImage(
      {{4, 3, 3}},
      [](const itk::Index<3> &i)
      {
        if (i[0] == 0 && i[1] == 0 && i[2] == 0)
          return Diagonal(0, 0, 0); // background: baseline 0
        // Size and orientation both vary: at x = 0 the angle is 0, at x = 3 it is 1.5 rad with a
        // largest eigenvalue of 1.8e-3. Swapped components would therefore show up as errors.
        return Rotated(Diagonal(1.5e-3 + 0.1e-3 * i[0], 0.5e-3, 0.35e-3), Direction(i[1], 1, i[2]), 0.5 * i[0]);
      });
  // Simulation and fit must share this list, because component n of the DWI belongs to direction
  // n. The fit also needs the baseline entry to have an S0.
  const std::vector<Direction> directions = WithBaselines(1, FibonacciDirections(30));

  auto toDwi = Filter::New();
  toDwi->SetInput(truth);
  toDwi->SetGradientList(MakeDirections(directions));
  toDwi->SetReferenceBValue(1000);
  toDwi->Update();

  auto fit = itk::TensorReconstructionWithEigenvalueCorrectionFilter<short, float>::New();
  fit->SetGradientImage(MakeDirections(directions), toDwi->GetOutput());
  fit->SetReferenceBValue(1000);
  // The fit prints progress lines to stdout; capturing them keeps the test log readable.
  vorn::testing::CaptureStdout quiet;
  fit->Update();
  quiet.Stop();

  for (itk::ImageRegionConstIteratorWithIndex<TensorImage> it(truth, truth->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
  {
    const Tensor expected = it.Get();
    const Tensor actual = fit->GetOutput()->GetPixel(it.GetIndex());
    // Frobenius norm, which makes the tolerance relative: a norm of 1.6e-3 allows an error of
    // 3.2e-6. The zero background has to come back exactly.
    const double scale = std::sqrt(expected.GetInnerScalarProduct());
    for (unsigned int c = 0; c < 6; ++c)
      EXPECT_NEAR(actual[c], expected[c], scale == 0 ? 0 : 2e-3 * scale) << it.GetIndex() << " component " << c;
  }
}

TEST(TensorImageToDiffusionImageFilter, NewInputOrRangeGivesANewBaseline)
{
  auto filter = Filter::New();
  filter->SetGradientList(MakeDirections(ExampleDirections));
  filter->SetReferenceBValue(1000);
  filter->SetInput(TwoVoxels(Diagonal(0, 0, 0), Isotropic));
  filter->Update();

  // The same filter with the voxels swapped: a stale baseline would give the isotropic voxel S0 = 0.
  filter->SetInput(TwoVoxels(Isotropic, Diagonal(0, 0, 0)));
  filter->Update();
  EXPECT_EQ(Values(filter->GetOutput(), 0), std::vector<short>({3678, 10000, 7788, 3678}));
  EXPECT_EQ(Values(filter->GetOutput(), 1), std::vector<short>({0, 0, 0, 0}));

  // The same image changed in place.
  TensorImage::Pointer image = const_cast<TensorImage *>(filter->GetInput());
  image->SetPixel({{1, 0, 0}}, Diagonal(2e-3, 2e-3, 2e-3));
  image->SetPixel({{0, 0, 0}}, Diagonal(0, 0, 0));
  // SetPixel does not touch the image's modification time. Without this call Update would take the
  // output as current and not run again.
  image->Modified();
  filter->Update();
  EXPECT_EQ(Values(filter->GetOutput(), 0), std::vector<short>({0, 0, 0, 0}));
  // Component 1 belongs to the zero direction, so it shows S0 without any attenuation.
  EXPECT_EQ(Values(filter->GetOutput(), 1)[1], 10000);

  filter->SetBaselineMaximum(5000);
  filter->Update();
  EXPECT_EQ(Values(filter->GetOutput(), 1)[1], 5000);
}

TEST(TensorImageToDiffusionImageFilter, NotFiniteNormGivesBaselineZero)
{
  // xy = 1, xz = -1, yz = 1 on a zero diagonal has a NaN norm; it must not disturb the other voxels' baselines.
  const TensorImage::Pointer image = MakeTensorImage({{3, 1, 1}},
                                                     [](const itk::Index<3> &i)
                                                     {
                                                       if (i[0] == 0)
                                                         return MakeTensor(0, 1, -1, 0, 1, 0);
                                                       // The zero tensor gives the smallest finite norm and
                                                       // the isotropic one the largest, so voxel 2 must
                                                       // match the two-voxel example exactly.
                                                       return i[0] == 1 ? Diagonal(0, 0, 0) : Isotropic;
                                                     });
  auto filter = Filter::New();
  filter->SetInput(image);
  filter->SetGradientList(MakeDirections(ExampleDirections));
  filter->SetReferenceBValue(1000);
  filter->Update();
  EXPECT_EQ(Values(filter->GetOutput(), 0), std::vector<short>({0, 0, 0, 0}));
  EXPECT_EQ(Values(filter->GetOutput(), 2), std::vector<short>({3678, 10000, 7788, 3678}));
}

TEST(TensorImageToDiffusionImageFilter, RefusesAMissingOrEmptyGradientList)
{
  // One filter meets all the refusals in turn, so an Update that threw must not keep the next one
  // from running its checks.
  auto filter = Filter::New();
  filter->SetInput(TwoVoxels(Diagonal(0, 0, 0), Isotropic));
  EXPECT_THROW(filter->Update(), itk::ExceptionObject);

  filter->SetGradientList(Directions::New());
  try
  {
    filter->Update();
    FAIL() << "an empty gradient list was accepted";
  }
  catch (const itk::ExceptionObject &e)
  {
    EXPECT_STREQ(e.GetDescription(), "Error: gradient list is empty, cannot generate DWI.");
    EXPECT_STREQ(e.GetLocation(), "Unknown");
  }

  // A negative b-value would raise the signal above S0 and out of the sample range.
  filter->SetGradientList(MakeDirections(ExampleDirections));
  filter->SetReferenceBValue(-1000);
  EXPECT_THROW(filter->Update(), itk::ExceptionObject);
}

TEST(TensorImageToDiffusionImageFilter, ChangedBValueReRunsTheFilter)
{
  auto filter = Filter::New();
  filter->SetInput(TwoVoxels(Diagonal(0, 0, 0), Isotropic));
  filter->SetGradientList(MakeDirections(ExampleDirections));
  filter->SetReferenceBValue(1000);
  filter->Update();
  // Nothing else changes before the second Update. If the setter did not mark the filter as
  // modified, the old 3678 would remain.
  filter->SetReferenceBValue(2000);
  filter->Update();
  EXPECT_EQ(Values(filter->GetOutput(), 1)[0], 1353); // 10000·e⁻²
}

TEST(TensorToL2NormImageFilter, ExampleNorms)
{
  // In the second case 1² + 2² + 3² + 2·1·1 = 16, so the norm is 4, which a float holds exactly.
  const std::pair<Tensor, float> cases[] = {
      {Diagonal(0, 0, 0), 0.0f},
      {MakeTensor(1, 1, 1, 2, 0, 3), 4.0f}, // cross terms 2·xy·xz, not the Frobenius √18
      {MakeTensor(0, 1, -1, 0, 1, 0), std::numeric_limits<float>::quiet_NaN()},
  };
  for (const auto &c : cases)
  {
    auto norm = NormFilter::New();
    norm->SetInput(MakeTensorImage({{1, 1, 1}}, [&](const itk::Index<3> &) { return c.first; }));
    norm->Update();
    const float value = norm->GetOutput()->GetPixel({{0, 0, 0}});
    // NaN compares unequal even to itself, so EXPECT_EQ could not confirm the third case.
    if (std::isnan(c.second))
      EXPECT_TRUE(std::isnan(value)) << value;
    else
      EXPECT_EQ(value, c.second);
  }
}
