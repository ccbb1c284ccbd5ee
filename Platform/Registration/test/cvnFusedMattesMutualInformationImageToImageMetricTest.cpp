/*
 * Compares a fused variant of the Mattes mutual information metric with ITK's own, bit by bit.
 * Both metrics get equal settings on the same synthetic image pair and are evaluated at the same
 * transform parameters; then value, derivative, pixel count and joint histogram are compared. This
 * works only if everything that affects rounding or sampling, such as the seed and the number of
 * work units, is the same on both sides. A second test covers settings for which the fused metric
 * reports that its fast pass is not in use, and the control object that creates it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "itkAffineTransform.h"
#include "itkImage.h"
#include "itkImageMaskSpatialObject.h"
#include "itkImageRegionIteratorWithIndex.h"
#include "itkLinearInterpolateImageFunction.h"
#include "itkMattesMutualInformationImageToImageMetric.h"
#include "itkNearestNeighborInterpolateImageFunction.h"

#include "cvnCachedJacobianEuler3DTransform.h"
#include "cvnFusedMattesMutualInformationImageToImageMetric.h"
#include "cvnITKMetricControl.h"

namespace
{
  using Image = itk::Image<float, 3>;
  using Plain = itk::MattesMutualInformationImageToImageMetric<Image, Image>;
  using Fused = cvn::algorithm::itk::FusedMattesMutualInformationImageToImageMetric<Image, Image>;
  using Euler = cvn::algorithm::itk::CachedJacobianEuler3DTransform<double>;
  using Affine = itk::AffineTransform<double, 3>;
  using Linear = itk::LinearInterpolateImageFunction<Image, double>;
  using Mask = itk::ImageMaskSpatialObject<3>;

  /** A small head-like volume: a blob with an off-centre bright spot and a
   *  ramp, so that every Parzen bin and gradient direction is exercised; the
   *  moving one with another contrast. Oblique grids that differ, or one
   *  axis-aligned grid of power-of-two spacings for both (at the identity
   *  every sample then falls on a voxel of the moving image: the
   *  interpolators' own branches). `permuted`: the moving grid's first two
   *  axes swapped and its third reversed (each spacing then lies along
   *  another physical axis). */
  Image::Pointer MakeImage(bool moving, bool alignedGrid = false, bool permuted = false)
  {
    auto image = Image::New();
    Image::SizeType size = {{moving && !alignedGrid ? 21u : 19u, 17u, 14u}};
    image->SetRegions(Image::RegionType(size));
    // The fixed grid has spacing (1.5, 1.5, 2), the moving one (1.5, 1.25, 2), and the aligned
    // grid (2, 1, 2) for both, whose powers of two keep the index arithmetic free of rounding.
    const double spacing[3] = {alignedGrid ? 2.0 : 1.5, moving && !alignedGrid ? 1.25 : alignedGrid ? 1.0 : 1.5, 2.0};
    image->SetSpacing(spacing);
    // With the third axis reversed, the 14 slices run from 13.5 down to 13.5 - 13 * 2 = -12.5, so
    // the moving volume still covers the same space as the fixed one.
    const double origin[3] = {-14.0, moving && !alignedGrid ? -11.3 : -12.0, moving && permuted ? 13.5 : -13.5};
    image->SetOrigin(origin);
    Image::DirectionType direction;
    // The angles are in radians. The two oblique grids are turned against each other by 0.12 +
    // 0.07 = 0.19.
    const double a = alignedGrid ? 0.0 : moving ? 0.12 : -0.07;
    direction.SetIdentity();
    direction(0, 0) = std::cos(a);
    direction(0, 1) = -std::sin(a);
    direction(1, 0) = std::sin(a);
    direction(1, 1) = std::cos(a);
    if (moving && permuted)
    {
      Image::DirectionType swap;
      swap.Fill(0.0);
      swap(0, 1) = swap(1, 0) = 1.0;
      swap(2, 2) = -1.0;
      // Multiplying from the right rearranges columns, which are the axis directions in ITK: the
      // first two change places and the third changes sign. The two sign changes of the
      // determinant cancel, so the matrix remains a proper rotation.
      direction = direction * swap;
    }
    image->SetDirection(direction);
    image->Allocate();
    itk::ImageRegionIteratorWithIndex<Image> it(image, image->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it)
    {
      // Intensities are computed from the physical position, not the index, so both images show
      // the same object whatever their grids, and they match at the identity transform.
      Image::PointType p;
      image->TransformIndexToPhysicalPoint(it.GetIndex(), p);
      const double r2 = (p[0] * p[0]) / 100.0 + (p[1] * p[1]) / 64.0 + (p[2] * p[2]) / 81.0;
      const double spot = std::exp(-((p[0] - 4) * (p[0] - 4) + (p[1] + 2) * (p[1] + 2) + p[2] * p[2]) / 8.0);
      // The first term falls from about 100 in the middle to 50 where r2 = 1, an ellipsoid with
      // half axes 10, 8 and 9. The ramp keeps the gradient from vanishing in the flat parts.
      const double value = 100.0 / (1.0 + std::exp(8.0 * (r2 - 1.0))) + 60.0 * spot + 0.8 * p[0] + 0.3 * p[2];
      // The moving contrast is inverted: 0 becomes 300 and 100 becomes 300 - 170 = 130.
      it.Set(static_cast<float>(moving ? 300.0 - 1.7 * value : value));
    }
    return image;
  }

  // One row of the comparison. The default of the last field lets rows leave it out; it affects
  // only the moving image.
  struct Setting
  {
    std::string name;
    bool allPixels;
    unsigned int workUnits;
    bool affine;
    bool movingMask;
    bool alignedGrid;
    bool permutedGrid = false;
  };

  /** Both metrics made alike; the fused one must take its fast pass. */
  template <class TMetric>
  typename TMetric::Pointer MakeMetric(const Setting &setting,
                                       const Image::Pointer &fixed,
                                       const Image::Pointer &moving,
                                       itk::Transform<double, 3, 3> *transform,
                                       const Mask::Pointer &mask)
  {
    auto metric = TMetric::New();
    metric->SetFixedImage(fixed);
    metric->SetMovingImage(moving);
    metric->SetFixedImageRegion(fixed->GetLargestPossibleRegion());
    metric->SetInterpolator(Linear::New());
    metric->SetTransform(transform);
    metric->SetNumberOfHistogramBins(30);
    metric->UseExplicitPDFDerivativesOn();
    // The work units' partial sums are added up in floating point, so another number of units
    // could change the last bits. Both metrics therefore get the same number.
    metric->SetNumberOfWorkUnits(setting.workUnits);
    if (setting.allPixels)
      metric->SetUseAllPixels(true);
    else
    {
      // The samples are drawn at random. The equal seed makes both metrics draw the same 1500,
      // without which their results could not agree.
      metric->SetNumberOfFixedImageSamples(1500);
      metric->ReinitializeSeed(7);
    }
    if (setting.movingMask)
      metric->SetMovingImageMask(mask);
    // Initialize() comes last because it samples the fixed image and sets up the histograms from
    // the settings made above.
    metric->Initialize();
    return metric;
  }

  Mask::Pointer MakeMask(const Image::Pointer &moving)
  {
    using MaskImage = Mask::ImageType;
    auto maskImage = MaskImage::New();
    // Takes spacing, origin and direction from the moving image, so that the mask covers the same
    // physical space even when the axes are swapped.
    maskImage->CopyInformation(moving);
    maskImage->SetRegions(moving->GetLargestPossibleRegion());
    maskImage->Allocate();
    itk::ImageRegionIteratorWithIndex<MaskImage> it(maskImage, maskImage->GetLargestPossibleRegion());
    // Cuts off one corner of the grid: index (18, j, 7) has the sum 25 and is inside, (18, j, 8)
    // has 26 and is outside.
    for (; !it.IsAtEnd(); ++it)
      it.Set(it.GetIndex()[0] + it.GetIndex()[2] < 26 ? 1 : 0);
    auto mask = Mask::New();
    mask->SetImage(maskImage);
    // Has to follow SetImage(), since the spatial object derives its bounds from the image here.
    mask->Update();
    return mask;
  }

  // Stricter than ==: it tells 0.0 from -0.0, and it accepts two NaNs if their bits are the same.
  bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
} // namespace

// The fused pass gives ITK's value and derivative to the last bit: all
// pixels and random samples, one to five work units, the Euler and the
// affine transform, with and without a moving mask, on one aligned grid at
// the identity (samples on voxels), and at placements that move samples onto
// and past the moving buffer's border (the derivative calculator's zero
// rule, samples dropped).
TEST(FusedMattesMutualInformationImageToImageMetric, ValueAndDerivativeAreTheToolkitsBitForBit)
{
  const Setting settings[] = {
    {"all pixels, 1 unit, Euler", true, 1, false, false, false},
    {"all pixels, 4 units, Euler", true, 4, false, false, false},
    {"samples, 3 units, Euler", false, 3, false, false, false},
    {"samples, 5 units, affine", false, 5, true, false, false},
    {"all pixels, 2 units, Euler, moving mask", true, 2, false, true, false},
    {"all pixels, 3 units, Euler, one aligned grid", true, 3, false, false, true},
    {"samples, 3 units, Euler, moving grid axis-swapped and reversed", false, 3, false, false, false, true},
    {"all pixels, 1 unit, affine, moving grid axis-swapped and reversed", true, 1, true, false, false, true},
  };
  // A fixed seed makes the placements repeatable. The generator runs on through all settings, so
  // inserting or moving a row changes the placements of the rows after it.
  std::mt19937 random(5);
  std::uniform_real_distribution<double> angle(-0.15, 0.15), shift(-6.0, 6.0), linear(-0.08, 0.08);
  for (const Setting &setting : settings)
  {
    SCOPED_TRACE(setting.name);
    const Image::Pointer fixed = MakeImage(false, setting.alignedGrid);
    const Image::Pointer moving = MakeImage(true, setting.alignedGrid, setting.permutedGrid);
    const Mask::Pointer mask = MakeMask(moving);
    // Each metric gets a transform of its own, because an evaluation writes the parameters into
    // it.
    itk::Transform<double, 3, 3>::Pointer plainTransform, fusedTransform;
    if (setting.affine)
    {
      plainTransform = Affine::New().GetPointer();
      fusedTransform = Affine::New().GetPointer();
    }
    else
    {
      plainTransform = Euler::New().GetPointer();
      fusedTransform = Euler::New().GetPointer();
    }
    itk::Transform<double, 3, 3>::FixedParametersType centre(3);
    centre[0] = setting.alignedGrid ? 0.0 : 1.0;
    centre[1] = setting.alignedGrid ? 0.0 : -0.5;
    centre[2] = setting.alignedGrid ? 0.0 : 0.25;
    plainTransform->SetFixedParameters(centre);
    fusedTransform->SetFixedParameters(centre);
    auto plain = MakeMetric<Plain>(setting, fixed, moving, plainTransform, mask);
    auto fused = MakeMetric<Fused>(setting, fixed, moving, fusedTransform, mask);
    // Without this check a metric that fell back to ITK's code would be compared with ITK itself,
    // and the test would pass without testing the fused pass.
    ASSERT_TRUE(fused->GetUsesFusedPass());
    ASSERT_EQ(plain->GetNumberOfFixedImageSamples(), fused->GetNumberOfFixedImageSamples());

    const unsigned int n = plainTransform->GetNumberOfParameters();
    for (int trial = 0; trial < 8; ++trial)
    {
      Plain::ParametersType parameters(n);
      parameters.Fill(0.0);
      if (setting.affine)
      {
        // The first nine affine parameters are the matrix row by row, so 0, 4 and 8 are the
        // diagonal. Trial 0 is the exact identity; later trials disturb each entry by up to 0.08.
        for (unsigned int i = 0; i < 9; ++i)
          parameters[i] = (i % 4 == 0 ? 1.0 : 0.0) + (trial > 0 ? linear(random) : 0.0);
      }
      else if (trial > 0)
        for (unsigned int i = 0; i < 3; ++i)
          parameters[i] = angle(random);
      // The last three parameters are the translation in both cases: 3 to 5 of the 6 Euler
      // parameters, 9 to 11 of the 12 affine ones. Trials 6 and 7 stretch the shift from at most 6
      // to 6 * 1.6 = 9.6, to push more samples out of the moving image.
      if (trial > 0)
        for (unsigned int i = n - 3; i < n; ++i)
          parameters[i] = shift(random) * (trial > 5 ? 1.6 : 1.0);
      SCOPED_TRACE(trial);
      Plain::MeasureType plainValue = 0, fusedValue = 0;
      Plain::DerivativeType plainDerivative, fusedDerivative;
      plain->GetValueAndDerivative(parameters, plainValue, plainDerivative);
      fused->GetValueAndDerivative(parameters, fusedValue, fusedDerivative);
      EXPECT_TRUE(SameBits(plainValue, fusedValue)) << plainValue << " vs " << fusedValue;
      // The sizes must agree before the loop reads both arrays up to n.
      ASSERT_EQ(plainDerivative.GetSize(), fusedDerivative.GetSize());
      for (unsigned int i = 0; i < n; ++i)
        EXPECT_TRUE(SameBits(plainDerivative[i], fusedDerivative[i]))
          << i << ": " << plainDerivative[i] << " vs " << fusedDerivative[i];
      EXPECT_EQ(plain->GetNumberOfPixelsCounted(), fused->GetNumberOfPixelsCounted());
      // The joint histogram that the metric shows is the last evaluation's.
      const auto *a = plain->GetJointPDF()->GetBufferPointer();
      const auto *b = fused->GetJointPDF()->GetBufferPointer();
      const auto bins = plain->GetJointPDF()->GetBufferedRegion().GetNumberOfPixels();
      // ASSERT stops at the first differing bin; otherwise one fault could report up to 30 * 30 =
      // 900 of them.
      for (std::size_t i = 0; i < bins; ++i)
        ASSERT_TRUE(SameBits(a[i], b[i])) << "joint PDF bin " << i;
    }
  }
}

// Settings the fused pass does not serve leave the computation to the
// toolkit's own code (same numbers, no fast pass); the metric control makes
// the fused kind, under the toolkit's class name.
TEST(FusedMattesMutualInformationImageToImageMetric, OtherSettingsFallBackAndTheControlMakesTheFusedKind)
{
  const Image::Pointer fixed = MakeImage(false);
  const Image::Pointer moving = MakeImage(true);
  const Setting setting{"nearest neighbour", true, 2, false, false, false};
  // Each pass changes one condition only: the first uses another interpolator with the derivative
  // setting left alone, the second keeps the linear interpolator and turns explicit PDF
  // derivatives off.
  for (bool implicitDerivatives : {false, true})
  {
    SCOPED_TRACE(implicitDerivatives ? "implicit PDF derivatives" : "nearest-neighbour interpolator");
    auto plainTransform = Euler::New();
    auto fusedTransform = Euler::New();
    auto plain = Plain::New();
    auto fused = Fused::New();
    // Both metrics are set up through the base class pointer, so the same calls reach them in the
    // same order.
    for (Plain *metric : {plain.GetPointer(), static_cast<Plain *>(fused.GetPointer())})
    {
      metric->SetFixedImage(fixed);
      metric->SetMovingImage(moving);
      metric->SetFixedImageRegion(fixed->GetLargestPossibleRegion());
      if (implicitDerivatives)
      {
        metric->SetInterpolator(Linear::New());
        metric->UseExplicitPDFDerivativesOff();
      }
      else
        metric->SetInterpolator(itk::NearestNeighborInterpolateImageFunction<Image, double>::New());
      // The comparison with the plain metric's pointer picks the transform that belongs to the
      // metric being set up.
      metric->SetTransform(metric == plain.GetPointer() ? static_cast<Euler *>(plainTransform)
                                                        : static_cast<Euler *>(fusedTransform));
      metric->SetNumberOfHistogramBins(20);
      metric->SetUseAllPixels(true);
      metric->SetNumberOfWorkUnits(setting.workUnits);
      metric->Initialize();
    }
    // Using the fast pass depends on the settings and is already decided after Initialize(),
    // before any evaluation.
    EXPECT_FALSE(fused->GetUsesFusedPass());
    Plain::ParametersType parameters(6);
    parameters.Fill(0.0);
    // One angle and one shift differ from zero, so the comparison is made away from the identity.
    parameters[2] = 0.05;
    parameters[4] = 1.5;
    Plain::MeasureType plainValue = 0, fusedValue = 0;
    Plain::DerivativeType plainDerivative, fusedDerivative;
    plain->GetValueAndDerivative(parameters, plainValue, plainDerivative);
    fused->GetValueAndDerivative(parameters, fusedValue, fusedDerivative);
    EXPECT_TRUE(SameBits(plainValue, fusedValue));
    for (unsigned int i = 0; i < 6; ++i)
      EXPECT_TRUE(SameBits(plainDerivative[i], fusedDerivative[i])) << i;
  }

  using Control = cvn::algorithm::itk::ITKMetricControl<Plain>;
  auto control = Control::New();
  // The control is instantiated with the plain ITK type, yet the object it holds is the fused
  // kind.
  EXPECT_NE(dynamic_cast<Fused *>(control->getConcreteMetric()), nullptr);
  // The name stays that of the ITK class, so code that goes by the class name sees no difference.
  EXPECT_STREQ(control->getConcreteMetric()->GetNameOfClass(), "MattesMutualInformationImageToImageMetric");
}
