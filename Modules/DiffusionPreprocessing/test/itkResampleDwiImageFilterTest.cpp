/*
 * Checks the DWI resampling filter against ITK's own scalar resampling, against grids worked out
 * by hand and against a linear ramp with known values. The typed tests build a three-channel
 * image, let the filter resample it and compare each channel with ResampleChannel(), which uses
 * the filter's output as its grid. The other tests cover the geometry: the outer corner of the
 * image stays in place while spacing and size change. The last ones check which grids are refused,
 * and that neither a refused nor a repeated run disturbs an output handed out earlier.
 */
#include "itkResampleDwiImageFilter.h"
#include "vornDiffusionPreprocessingInstances.h"
#include "vornDiffusionPreprocessingTestHelpers.h"

#include <gtest/gtest.h>

#include <itkBSplineInterpolateImageFunction.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkNearestNeighborInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>
#include <itkVectorIndexSelectionCastImageFilter.h>
#include <itkWindowedSincInterpolateImageFunction.h>

#include <limits>

using namespace vorn::testing;

namespace
{
  using Vector3 = itk::Vector<double, 3>;

  Vector3 Vec(double x, double y, double z)
  {
    Vector3 v;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    return v;
  }

  itk::Point<double, 3> Pt(double x, double y, double z)
  {
    itk::Point<double, 3> p;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    return p;
  }

  template <class TScalar>
  typename itk::VectorImage<TScalar, 3>::Pointer ThreeChannelImage(Vector3 spacing = Vec(1.5, 2.0, 1.25),
                                                                   itk::Point<double, 3> origin = Pt(1, -2, 3),
                                                                   itk::Matrix<double, 3, 3> direction = RotationZ(30))
  {
    return MakeVectorImage<TScalar>(
      {{ 6, 5, 4 }},
      3,
      [](const itk::Index<3> &i, unsigned int c) {
        // The squared and mixed terms make the values non-linear, so the interpolators give
        // different results between voxels. Channel 1 at index (1, 2, 3) is 100 + 37.5 - 22 + 45 -
        // 6 = 154.5, which the cast turns into 154 for short.
        return static_cast<TScalar>(100.0 * c + 37.5 * i[0] - 11.0 * i[1] + 5.0 * i[2] * i[2] - 3.0 * i[0] * i[1]);
      },
      spacing,
      origin,
      direction);
  }

  /** The interpolator each mode stands for, built here independently of the filter. */
  template <class TImage>
  typename itk::InterpolateImageFunction<TImage, double>::Pointer ReferenceInterpolator(int mode)
  {
    // Modes 1 and 4 both reach the default branch, so the filter is expected to interpolate
    // linearly for either of them.
    switch (mode)
    {
      case 0:
        // The raw pointer is turned into the returned smart pointer before the temporary from
        // New() is destroyed, so the object stays alive.
        return itk::NearestNeighborInterpolateImageFunction<TImage, double>::New().GetPointer();
      case 2:
        return itk::BSplineInterpolateImageFunction<TImage, double, double>::New().GetPointer();
      case 3:
        return itk::WindowedSincInterpolateImageFunction<TImage,
                                                         3,
                                                         itk::Function::HammingWindowFunction<3, double, double>,
                                                         itk::ZeroFluxNeumannBoundaryCondition<TImage, TImage>,
                                                         double>::New()
          .GetPointer();
      default:
        return itk::LinearInterpolateImageFunction<TImage, double>::New().GetPointer();
    }
  }

  /** ITK's resampling of one channel onto the grid of the filter's output. */
  template <class TScalar>
  typename itk::Image<TScalar, 3>::Pointer ResampleChannel(const itk::VectorImage<TScalar, 3> *input,
                                                          unsigned int channel,
                                                          const itk::VectorImage<TScalar, 3> *grid,
                                                          int mode)
  {
    using ScalarImageType = itk::Image<TScalar, 3>;
    // ITK's scalar interpolators work on single-component images, so one channel is pulled out
    // first.
    auto select = itk::VectorIndexSelectionCastImageFilter<itk::VectorImage<TScalar, 3>, ScalarImageType>::New();
    select->SetInput(input);
    select->SetIndex(channel);
    auto resample = itk::ResampleImageFilter<ScalarImageType, ScalarImageType, double, double>::New();
    resample->SetInput(select->GetOutput());
    // Takes origin, spacing, direction and region from the filter's output. The comparison
    // therefore covers pixel values only; the grid itself is checked by the geometry tests.
    resample->SetOutputParametersFromImage(grid);
    resample->SetInterpolator(ReferenceInterpolator<ScalarImageType>(mode));
    resample->Update();
    return resample->GetOutput();
  }

  /** World position of a continuous index: the outer corner of voxel 0 is at (-0.5, -0.5, -0.5). */
  template <class TImage>
  itk::Point<double, 3> World(const TImage *image, double i, double j, double k)
  {
    itk::ContinuousIndex<double, 3> index;
    index[0] = i;
    index[1] = j;
    index[2] = k;
    itk::Point<double, 3> p;
    image->TransformContinuousIndexToPhysicalPoint(index, p);
    return p;
  }
} // namespace

// Each typed test runs for short, where interpolated values must be converted to integers, and for
// double, where they are kept as they are.
template <class TScalar>
class ResampleDwiImageFilterTyped : public ::testing::Test
{
};
using ScalarTypes = ::testing::Types<short, double>;
TYPED_TEST_SUITE(ResampleDwiImageFilterTyped, ScalarTypes);

TYPED_TEST(ResampleDwiImageFilterTyped, EveryChannelEqualsItksResamplingWithTheModesInterpolator)
{
  using FilterType = itk::ResampleDwiImageFilter<TypeParam>;
  const auto input = ThreeChannelImage<TypeParam>();
  for (const int mode : { 0, 1, 2, 3, 4 })
  {
    typename FilterType::Pointer filter = FilterType::New();
    filter->SetInput(input);
    // The setter derives the output size from the input's grid, so the input has to be set first.
    filter->SetNewSpacing(Vec(1.0, 1.3, 0.9));
    filter->SetInterpolation(static_cast<typename FilterType::InterpolationMode>(mode));
    filter->Update();
    const auto output = filter->GetOutput();
    ASSERT_EQ(output->GetVectorLength(), 3u);
    EXPECT_EQ(output->GetDirection(), input->GetDirection());
    for (unsigned int channel = 0; channel < 3; ++channel)
    {
      const auto expected = ResampleChannel<TypeParam>(input, channel, output, mode);
      // Points outside the input become 0 in the reference, and two images full of zeros would
      // agree without proving anything. Hence the count of non-zero voxels.
      unsigned int nonZero = 0;
      for (itk::ImageRegionConstIteratorWithIndex<itk::Image<TypeParam, 3>> it(expected,
                                                                               expected->GetLargestPossibleRegion());
           !it.IsAtEnd();
           ++it)
      {
        // Equality is exact, for double too: sample positions, interpolation and pixel conversion
        // all have to agree with ITK's.
        ASSERT_EQ(output->GetPixel(it.GetIndex())[channel], it.Get())
          << "mode " << mode << " channel " << channel << " at " << it.GetIndex();
        nonZero += it.Get() != 0;
      }
      EXPECT_GT(nonZero, 10u);
    }
  }
}

TYPED_TEST(ResampleDwiImageFilterTyped, TheSameGridWithNearestNeighbourGivesTheInput)
{
  using FilterType = itk::ResampleDwiImageFilter<TypeParam>;
  const auto input = ThreeChannelImage<TypeParam>();
  typename FilterType::Pointer filter = FilterType::New();
  filter->SetInput(input);
  // Spacing and region are given directly here, not derived from the input by one of the
  // convenience setters.
  filter->SetOutputSpacing(input->GetSpacing());
  filter->SetOutputRegion(input->GetLargestPossibleRegion());
  // With identical grids each output centre falls on an input centre, so nearest neighbour must
  // return the stored pixel unchanged.
  filter->SetInterpolation(FilterType::NearestNeighbour);
  filter->Update();
  const auto output = filter->GetOutput();
  EXPECT_EQ(output->GetOrigin(), input->GetOrigin());
  for (itk::ImageRegionConstIteratorWithIndex<itk::VectorImage<TypeParam, 3>> it(input,
                                                                               input->GetLargestPossibleRegion());
       !it.IsAtEnd();
       ++it)
    ASSERT_EQ(output->GetPixel(it.GetIndex()), it.Get()) << it.GetIndex();
}

TEST(ResampleDwiImageFilter, HalvingTheSpacingKeepsTheOuterCorner)
{
  using FilterType = itk::ResampleDwiImageFilter<short>;
  // With spacing 2 and origin 0 the outer corner lies at -1. Voxels of size 1 starting there have
  // their first centre at -1 + 0.5 = -0.5, the origin expected below.
  const auto input = ThreeChannelImage<short>(Vec(2, 2, 2), Pt(0, 0, 0), itk::Matrix<double, 3, 3>::GetIdentity());
  FilterType::Pointer filter = FilterType::New();
  filter->SetInput(input);
  filter->SetOutputSpacing(Vec(1, 1, 1));
  filter->SetOutputRegion(itk::ImageRegion<3>({{ 0, 0, 0 }}, {{ 12, 10, 8 }}));
  filter->Update();
  EXPECT_EQ(filter->GetOutput()->GetOrigin(), Pt(-0.5, -0.5, -0.5));
  EXPECT_EQ(filter->GetOutput()->GetVectorLength(), 3u);
  EXPECT_EQ(filter->GetOutput()->GetBufferedRegion().GetSize(), itk::Size<3>({{ 12, 10, 8 }}));
}

TEST(ResampleDwiImageFilter, FlippedAndRotatedGridsStayInPlace)
{
  using FilterType = itk::ResampleDwiImageFilter<double>;
  // Negating x and y is a half turn about z, so the grid runs towards smaller world coordinates on
  // both axes. A corner shift that ignored the direction matrix would move the image.
  itk::Matrix<double, 3, 3> flipped;
  flipped.SetIdentity();
  flipped[0][0] = -1;
  flipped[1][1] = -1;
  for (const itk::Matrix<double, 3, 3> &direction : { flipped, RotationZ(30) })
  {
    // A world-linear ramp, sampled at the voxel centres.
    const auto ramp = [](const itk::Point<double, 3> &p) { return 0.5 * p[0] - 0.25 * p[1] + 2.0 * p[2] + 7.0; };
    auto input = MakeVectorImage<double>({{ 6, 5, 4 }}, 2, [](const itk::Index<3> &, unsigned int) { return 0.0; },
                                         Vec(2, 2, 3), Pt(10, -5, 2), direction);
    for (itk::ImageRegionIteratorWithIndex<itk::VectorImage<double, 3>> it(input, input->GetLargestPossibleRegion());
         !it.IsAtEnd();
         ++it)
    {
      itk::Point<double, 3> p;
      input->TransformIndexToPhysicalPoint(it.GetIndex(), p);
      // Get() on a vector image returns a pixel that refers to the image buffer, so assigning to
      // its components writes into the image.
      it.Get()[0] = ramp(p);
      it.Get()[1] = -ramp(p);
    }

    FilterType::Pointer filter = FilterType::New();
    filter->SetInput(input);
    // The factor multiplies the size and divides the spacing: 6 x 5 x 4 voxels of 2 x 2 x 3 become
    // 12 x 10 x 6 voxels of 1 x 1 x 2.
    filter->SetSamplingFactor(Vec(2, 2, 1.5));
    filter->Update();
    const auto output = filter->GetOutput();
    EXPECT_EQ(output->GetDirection(), direction);
    EXPECT_EQ(output->GetSpacing(), Vec(1, 1, 2));
    EXPECT_EQ(output->GetLargestPossibleRegion().GetSize(), itk::Size<3>({{ 12, 10, 6 }}));
    const itk::Point<double, 3> corner = World(input.GetPointer(), -0.5, -0.5, -0.5);
    EXPECT_LT(World(output, -0.5, -0.5, -0.5).EuclideanDistanceTo(corner), 1e-12);
    // The far corner stays too, since the extent is unchanged.
    EXPECT_LT(World(output, 11.5, 9.5, 5.5).EuclideanDistanceTo(World(input.GetPointer(), 5.5, 4.5, 3.5)), 1e-12);

    // Only centres between the first and last input centres are compared, since linear
    // interpolation reproduces a ramp only where it has neighbours on both sides. That leaves 10 x
    // 8 x 4 = 320 of the 720 output voxels, and the lower limit after the loop ensures that the
    // comparison really took place.
    unsigned int interior = 0;
    for (itk::ImageRegionConstIteratorWithIndex<itk::VectorImage<double, 3>> it(output,
                                                                              output->GetLargestPossibleRegion());
         !it.IsAtEnd();
         ++it)
    {
      itk::Point<double, 3> p;
      output->TransformIndexToPhysicalPoint(it.GetIndex(), p);
      itk::ContinuousIndex<double, 3> inInput;
      input->TransformPhysicalPointToContinuousIndex(p, inInput);
      bool inside = true;
      for (unsigned int d = 0; d < 3; ++d)
        inside = inside && inInput[d] >= 0 && inInput[d] <= input->GetLargestPossibleRegion().GetSize(d) - 1.0;
      if (!inside)
        continue;
      ++interior;
      ASSERT_NEAR(it.Get()[0], ramp(p), 1e-9) << it.GetIndex();
      ASSERT_NEAR(it.Get()[1], -ramp(p), 1e-9) << it.GetIndex();
    }
    EXPECT_GT(interior, 200u);
  }
}

TEST(ResampleDwiImageFilter, GridSettersReadTheInputsGrid)
{
  using FilterType = itk::ResampleDwiImageFilter<short>;
  // The extent is 100 x 10 x 14 world units, and the start index is not zero so that losing it
  // would be noticed.
  const auto input = MakeVectorImage<short>({{ 100, 10, 7 }}, 1, [](const itk::Index<3> &, unsigned int) { return 1; },
                                            Vec(1, 1, 2), Pt(0, 0, 0), itk::Matrix<double, 3, 3>::GetIdentity(),
                                            {{ 5, -2, 3 }});
  FilterType::Pointer filter = FilterType::New();
  filter->SetInput(input);

  // Sizes are rounded down: 14 / 3 gives 4 slices and 7 * 1.5 = 10.5 gives 10. The first two
  // setters keep the start index (5, -2, 3), while the third takes index and size from its
  // argument and fits the spacing: 100 / 50 = 2. The cases share one filter, so each result must
  // come from the input's grid and not from the preceding case.
  const struct
  {
    std::function<void()> set;
    Vector3 spacing;
    itk::ImageRegion<3> region;
  } cases[] = {
    { [&] { filter->SetNewSpacing(Vec(3, 3, 3)); }, Vec(3, 3, 3), { {{ 5, -2, 3 }}, {{ 33, 3, 4 }} } },
    { [&] { filter->SetSamplingFactor(Vec(2, 0.5, 1.5)); }, Vec(0.5, 2, 2.0 / 1.5), { {{ 5, -2, 3 }}, {{ 200, 5, 10 }} } },
    { [&] { filter->SetNewImageSize({ {{ 0, 0, 0 }}, {{ 50, 20, 7 }} }); }, Vec(2, 0.5, 2), { {{ 0, 0, 0 }}, {{ 50, 20, 7 }} } },
  };
  for (const auto &c : cases)
  {
    const itk::ModifiedTimeType before = filter->GetMTime();
    c.set();
    // The pipeline reruns a filter only when its modified time has risen, so a setter that left it
    // alone would have no effect on the next update.
    EXPECT_GT(filter->GetMTime(), before);
    // Computes the output's grid without producing pixels.
    filter->UpdateOutputInformation();
    EXPECT_EQ(filter->GetOutput()->GetSpacing(), c.spacing);
    EXPECT_EQ(filter->GetOutput()->GetLargestPossibleRegion(), c.region);
  }
}

TEST(ResampleDwiImageFilter, UnsetSpacingIsOneMillimetre)
{
  using FilterType = itk::ResampleDwiImageFilter<short>;
  FilterType::Pointer filter = FilterType::New();
  filter->SetInput(ThreeChannelImage<short>());
  // Only the region is set. The input's spacing is 1.5, 2, 1.25, so the expected 1, 1, 1 cannot
  // have been taken from it.
  filter->SetOutputRegion(itk::ImageRegion<3>({{ 0, 0, 0 }}, {{ 2, 2, 2 }}));
  filter->Update();
  EXPECT_EQ(filter->GetOutput()->GetSpacing(), Vec(1, 1, 1));
}

TEST(ResampleDwiImageFilter, RefusesGridsThatCannotBeResampledOnto)
{
  using FilterType = itk::ResampleDwiImageFilter<short>;
  // NaN fails every ordered comparison and infinity is greater than zero, so a bare "less than or
  // equal to zero" test would let both pass.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto input = ThreeChannelImage<short>();
  const itk::ImageRegion<3> good({{ 0, 0, 0 }}, {{ 3, 3, 3 }});

  FilterType::Pointer filter = FilterType::New();
  filter->SetInput(input);
  filter->SetOutputSpacing(Vec(1, 1, 1));
  filter->SetOutputRegion(good);
  filter->Update();
  // One valid run comes first, so that there is an earlier output which the refused runs below
  // must leave alone.
  const DwiType::Pointer firstOutput = filter->GetOutput();

  // A factor of 0.01 is positive but shrinks 6 voxels to 0.06, rounded down to 0, so it is refused
  // for its empty region and not for the factor.
  const struct
  {
    std::function<void(FilterType *)> set;
    const char *message;
  } cases[] = {
    { [](FilterType *f) { f->SetOutputSpacing(Vec(1, 0, 1)); }, "Output spacing [1, 0, 1] must be positive" },
    { [](FilterType *f) { f->SetOutputSpacing(Vec(1, 1, -2)); }, "Output spacing [1, 1, -2] must be positive" },
    { [nan](FilterType *f) { f->SetOutputSpacing(Vec(nan, 1, 1)); }, "Output spacing [nan, 1, 1] must be positive" },
    { [inf](FilterType *f) { f->SetOutputSpacing(Vec(1, inf, 1)); }, "Output spacing [1, inf, 1] must be positive" },
    { [](FilterType *f) { f->SetOutputRegion(itk::ImageRegion<3>({{ 0, 0, 0 }}, {{ 3, 0, 3 }})); },
      "Output region of size [3, 0, 3] is empty." },
    { [](FilterType *f) { f->SetSamplingFactor(Vec(1, 0, 1)); }, "Sampling factor [1, 0, 1] must be positive" },
    { [](FilterType *f) { f->SetSamplingFactor(Vec(0.01, 1, 1)); }, "Output region of size [0, 5, 4] is empty." },
    { [](FilterType *f) { f->SetNewSpacing(Vec(-1, 1, 1)); }, "Spacing [-1, 1, 1] must be positive" },
    { [](FilterType *f) { f->SetNewImageSize(itk::ImageRegion<3>({{ 0, 0, 0 }}, {{ 0, 2, 2 }})); },
      "New image size [0, 2, 2] is empty." },
    { [](FilterType *f) { f->SetInput(nullptr); f->SetNewSpacing(Vec(1, 1, 1)); },
      "Set the input before the output grid" },
    { [](FilterType *f) { f->SetInput(nullptr); }, "Input Primary is required but not set." },
  };
  for (const auto &c : cases)
  {
    // Restores a valid state before each case, which is also needed because the last two cases
    // remove the input.
    filter->SetInput(input);
    filter->SetOutputSpacing(Vec(1, 1, 1));
    filter->SetOutputRegion(good);
    try
    {
      // The setter sits inside the try block along with Update(), so a case passes whichever of
      // the two throws.
      c.set(filter);
      // Forces a fresh run even if the setter left the modified time unchanged.
      filter->Modified();
      filter->Update();
      ADD_FAILURE() << c.message << ": no exception";
    }
    catch (const itk::ExceptionObject &e)
    {
      // Searches for a part of the text, because ITK puts the class name and object address in
      // front of the message.
      EXPECT_NE(std::string(e.GetDescription()).find(c.message), std::string::npos)
        << e.GetDescription() << " lacks " << c.message;
    }
    // The filter must still hold the same output object, with its old spacing and region.
    EXPECT_EQ(filter->GetOutput(), firstOutput) << c.message;
    EXPECT_EQ(firstOutput->GetSpacing(), Vec(1, 1, 1)) << c.message;
    EXPECT_EQ(firstOutput->GetLargestPossibleRegion(), good) << c.message;
  }
}

TEST(ResampleDwiImageFilter, EachRunMakesANewOutput)
{
  using FilterType = itk::ResampleDwiImageFilter<short>;
  FilterType::Pointer filter = FilterType::New();
  filter->SetInput(ThreeChannelImage<short>());
  filter->SetNewSpacing(Vec(1, 1, 1));
  filter->SetInterpolation(FilterType::NearestNeighbour);
  filter->Update();
  // The smart pointer keeps the first output alive when the filter moves on to another one.
  const DwiType::Pointer first = filter->GetOutput();
  // At spacing 1 this voxel lies at input index (2.5, 2.25, 1.5), between centres on every axis,
  // so nearest neighbour and linear give different values.
  const itk::Index<3> probe = {{ 4, 5, 2 }};
  const auto kept = itk::VariableLengthVector<short>(first->GetPixel(probe));

  filter->SetInterpolation(FilterType::Linear);
  filter->Update();
  // Compares object identity: the second run must not reuse the image that the caller still holds.
  EXPECT_NE(filter->GetOutput(), first);
  EXPECT_EQ(first->GetPixel(probe), kept);
  EXPECT_NE(filter->GetOutput()->GetPixel(probe), kept);
}
