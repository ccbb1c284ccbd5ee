/*
 * Extracts the main eigenvector of known tensors and checks the two outputs, a count per voxel and
 * a 4D image with the vector components along its last axis. Extract configures and runs the
 * filter, and Peak collects the three components of a voxel for comparison. The tests cover the FA
 * threshold, scaling, polar form, image geometry and masks. Tensor images are constant in space,
 * so the expected vector follows from the eigenvalues alone.
 */
#include "vornTensorFilterInstantiations.h"
#include "vornTensorFilterTestFixtures.h"
#include "vornTestCaptureStdout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorn::testing::tensors;

namespace
{
  typedef itk::DiffusionTensorPrincipalDirectionImageFilter<float> Filter;
  typedef Filter::ItkUcharImgType CountImage;
  typedef Filter::PeakImageType PeakImage;

  // Smart pointers, so both images outlive the local filter in Extract that made them.
  struct Extraction
  {
    CountImage::Pointer counts;
    PeakImage::Pointer peaks;
  };

  // Also checks that at least one work unit reported its end. Without a mask, SetMaskImage is not
  // called and the filter's default applies.
  Extraction Extract(const TensorImage *tensors,
                     float threshold,
                     bool normalize = true,
                     bool polar = false,
                     CountImage::Pointer mask = nullptr)
  {
    auto filter = Filter::New();
    filter->SetInput(tensors);
    filter->SetFaThreshold(threshold);
    filter->SetNormalizeVectors(normalize);
    filter->SetUsePolarCoordinates(polar);
    if (mask)
      filter->SetMaskImage(mask);
    vorn::testing::CaptureStdout capture;
    filter->Update();
    EXPECT_NE(capture.Stop().find("One Thread finished extraction\n"), std::string::npos);
    return {filter->GetOutput(), filter->GetPeakImage()};
  }

  // The arguments are indices of the peak image, which start at 0 even where the tensor image
  // starts elsewhere.
  vnl_vector_fixed<float, 3> Peak(const PeakImage *peaks, long x, long y = 0, long z = 0)
  {
    vnl_vector_fixed<float, 3> v;
    for (long c = 0; c < 3; ++c)
      v[c] = peaks->GetPixel({{x, y, z, c}});
    return v;
  }

  TensorImage::Pointer Single(const Tensor &t)
  {
    return MakeTensorImage({{1, 1, 1}}, [&](const itk::Index<3> &) { return t; });
  }

  const Tensor Prolate = Diagonal(3e-3, 1e-3, 1e-3);
} // namespace

TEST(DiffusionTensorPrincipalDirectionImageFilter, VectorsCountsAndThreshold)
{
  // FA of the eigenvalues 3, 1, 1: the mean is 5/3, the squared deviations add up to 24/9 and the
  // squares to 11, so FA = sqrt(1.5 * (24/9) / 11) = sqrt(4/11), about 0.603.
  const float fa = std::sqrt(4.0f / 11.0f);
  struct Case
  {
    const char *what;
    Tensor tensor;
    float threshold;
    bool normalize;
    bool polar;
    vnl_vector_fixed<float, 3> expected; // up to sign in Cartesian form
    unsigned char count;
  };
  // Count and vector are separate results: the isotropic voxel under the threshold has a zero
  // vector but count 1, while zero trace gives count 0. Polar vectors hold the radius first and
  // the angle from z last, hence 0 for +z and pi/2 for +x.
  const Case cases[] = {
      {"unit vector along x", Prolate, 0, true, false, {1, 0, 0}, 1},
      {"scaled by FA", Prolate, 0, false, false, {fa, 0, 0}, 1},
      {"FA equal to the threshold passes", Prolate, fa, true, false, {1, 0, 0}, 1},
      {"isotropic: below the default threshold", Diagonal(1e-3, 1e-3, 1e-3), 0.2f, true, false, {0, 0, 0}, 1},
      {"zero trace", Diagonal(1e-3, -1e-3, 0), 0, true, false, {0, 0, 0}, 0},
      {"polar +z", Diagonal(1e-3, 1e-3, 3e-3), 0, true, true, {1, 0, 0}, 1},
      {"polar +x", Prolate, 0, true, true, {1, 0, static_cast<float>(M_PI / 2)}, 1},
  };
  for (const Case &c : cases)
  {
    const Extraction run = Extract(Single(c.tensor), c.threshold, c.normalize, c.polar);
    vnl_vector_fixed<float, 3> v = Peak(run.peaks, 0);
    // An eigenvector's sign is arbitrary, so an opposed one is turned before comparing. Polar
    // values are left alone, because negating radius and angles does not give the opposite
    // direction. A zero vector has product 0 and stays.
    if (!c.polar && dot_product(v, c.expected) < 0)
      v *= -1.0f;
    for (unsigned int i = 0; i < 3; ++i)
      EXPECT_NEAR(v[i], c.expected[i], 1e-6) << c.what << ", component " << i;
    EXPECT_EQ(run.counts->GetPixel({{0, 0, 0}}), c.count) << c.what;
  }
}

TEST(DiffusionTensorPrincipalDirectionImageFilter, PeakImageGeometryAndFreshOutputs)
{
  const TensorImage::Pointer tensors =
      MakeTensorImage({{3, 2, 2}}, [](const itk::Index<3> &) { return Prolate; }, {{1, 2, 3}});
  TensorImage::DirectionType direction;
  direction.Fill(0);
  // Swaps the x and y axes, so a direction matrix that was left at identity would be noticed.
  direction[0][1] = direction[1][0] = direction[2][2] = 1;
  tensors->SetDirection(direction);

  auto filter = Filter::New();
  EXPECT_TRUE(filter->GetPeakImage().IsNull());
  filter->SetInput(tensors);
  filter->SetFaThreshold(0);
  // Stays in scope to the end of the test and so covers the second Update as well.
  vorn::testing::CaptureStdout quiet;
  filter->Update();
  // Holding the first run's images lets the end of the test check that the second run did not
  // write into them.
  const PeakImage::Pointer peaks = filter->GetPeakImage();
  const CountImage::Pointer counts = filter->GetOutput();

  const PeakImage::SizeType size = {{3, 2, 2, 3}};
  EXPECT_EQ(peaks->GetLargestPossibleRegion().GetSize(), size);
  EXPECT_EQ(peaks->GetLargestPossibleRegion().GetIndex(), PeakImage::IndexType({{0, 0, 0, 0}}));
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(peaks->GetSpacing()[i], tensors->GetSpacing()[i]);
    // The origin passes through float on its way, so the expected value is rounded the same way
    // before the exact comparison.
    EXPECT_EQ(peaks->GetOrigin()[i], static_cast<double>(static_cast<float>(tensors->GetOrigin()[i])));
    for (unsigned int j = 0; j < 3; ++j)
      EXPECT_EQ(peaks->GetDirection()[i][j], direction[i][j]);
    EXPECT_EQ(peaks->GetDirection()[i][3], 0);
    EXPECT_EQ(peaks->GetDirection()[3][i], 0);
  }
  EXPECT_EQ(peaks->GetSpacing()[3], 1.0);
  EXPECT_EQ(peaks->GetOrigin()[3], 0.0);
  EXPECT_EQ(peaks->GetDirection()[3][3], 1.0);
  EXPECT_NEAR(std::fabs(Peak(peaks, 2, 1, 1)[0]), 1, 1e-6);
  EXPECT_EQ(counts->GetLargestPossibleRegion(), tensors->GetLargestPossibleRegion());
  // The last voxel in the input's own indices, (1, 2, 3) + (2, 1, 1); in the peak image the same
  // voxel is (2, 1, 1), as read above.
  EXPECT_EQ(counts->GetPixel({{3, 3, 4}}), 1);

  // A second run installs new images.
  filter->SetFaThreshold(0.9f);
  // The threshold of 0.9 exceeds the FA of 0.603, so this run yields zero vectors that are easy to
  // tell from the first run's unit vectors.
  filter->Update();
  EXPECT_NE(filter->GetOutput(), counts.GetPointer());
  EXPECT_NE(filter->GetPeakImage(), peaks);
  EXPECT_EQ(Peak(filter->GetPeakImage(), 0), (vnl_vector_fixed<float, 3>(0, 0, 0)));
  EXPECT_NEAR(std::fabs(Peak(peaks, 0)[0]), 1, 1e-6) << "the first run's peaks were overwritten";
}

TEST(DiffusionTensorPrincipalDirectionImageFilter, MaskSkipsVoxelsAndMustMatchTheInput)
{
  const TensorImage::Pointer tensors = MakeTensorImage({{2, 2, 1}}, [](const itk::Index<3> &) { return Prolate; });
  auto mask = CountImage::New();
  mask->CopyInformation(tensors);
  mask->SetRegions(tensors->GetLargestPossibleRegion());
  mask->Allocate();
  mask->FillBuffer(1);
  mask->SetPixel({{1, 0, 0}}, 0);

  const Extraction run = Extract(tensors, 0, true, false, mask);
  // Count 0 sets a masked voxel apart from an isotropic one under the threshold, which has count
  // 1.
  EXPECT_EQ(run.counts->GetPixel({{1, 0, 0}}), 0);
  EXPECT_EQ(Peak(run.peaks, 1), (vnl_vector_fixed<float, 3>(0, 0, 0)));
  EXPECT_EQ(run.counts->GetPixel({{0, 0, 0}}), 1);

  auto other = CountImage::New();
  // Half the input's size in y: 2 x 1 x 1 against 2 x 2 x 1.
  other->SetRegions(itk::ImageRegion<3>({{0, 0, 0}}, {{2, 1, 1}}));
  other->Allocate();
  other->FillBuffer(1);
  auto filter = Filter::New();
  filter->SetInput(tensors);
  filter->SetMaskImage(other);
  // A try block instead of EXPECT_THROW, because the text must also name the mask as the cause.
  try
  {
    filter->Update();
    FAIL() << "a mask of another size was accepted";
  }
  catch (const itk::ExceptionObject &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("mask"), std::string::npos) << e.GetDescription();
  }

  // Same size but never allocated: nothing to read.
  auto empty = CountImage::New();
  // Sets the region without a buffer, so a check that compares sizes alone would accept this mask.
  empty->SetLargestPossibleRegion(tensors->GetLargestPossibleRegion());
  filter->SetMaskImage(empty);
  EXPECT_THROW(filter->Update(), itk::ExceptionObject);
}
