/*
 * Checks how fiber segments become peak vectors per voxel: clustering by angle, normalisation, the
 * limit on peaks, the role of the mask and the refusal of bad settings. The first test calls
 * ClusterDirections directly with known angles and weights. The others send a bundle, mostly with
 * a mask, through Update and read two results together: the 4D direction image, with three
 * components per peak along its last axis, and the image of peak counts. Segments are mostly kept
 * inside a single voxel so that raw peak lengths equal segment lengths.
 */
#include "itkTractsToVectorImageFilter.h"
#include "vornFiberDerivedImagesTestHelpers.h"
#include "vornTestObliqueGeometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

using namespace vorn::testing;

namespace
{
  using VectorFilter = itk::TractsToVectorImageFilter<float>;
  using Directions = VectorFilter::DirectionContainerType;
  using DirectionImage = VectorFilter::DirectionImageType;
  using MaskImage = VectorFilter::UcharImageType;

  // Radians per degree: multiply to get radians, divide to get back to degrees.
  const double Degree = 3.141592653589793 / 180.0;

  // Builds unit vectors in the x-y plane, so that a test can state directions as angles from the x
  // axis.
  Directions::Pointer InPlane(std::initializer_list<double> degrees)
  {
    auto directions = Directions::New();
    for (double angle : degrees)
      directions->push_back(VectorFilter::DirectionType(std::cos(angle * Degree), std::sin(angle * Degree), 0));
    return directions;
  }

  // Compares signed components, so a peak pointing the opposite way fails. Tests where the sign is
  // open compare absolute values instead.
  void ExpectVector(const VectorFilter::DirectionType &actual, double length, double angle)
  {
    EXPECT_NEAR(actual[0], length * std::cos(angle * Degree), 1e-9);
    EXPECT_NEAR(actual[1], length * std::sin(angle * Degree), 1e-9);
    EXPECT_NEAR(actual[2], 0, 1e-9);
  }

  /** Peak n of a voxel as a vector. */
  VectorFilter::DirectionType Peak(const DirectionImage *image, int x, int y, int z, int n)
  {
    VectorFilter::DirectionType v;
    // The components of all peaks lie one after another on the fourth axis: peak 2 occupies
    // indices 6, 7 and 8.
    for (int c = 0; c < 3; ++c)
      v[c] = image->GetPixel({{x, y, z, 3 * n + c}});
    return v;
  }

  /** A 5 x 5 x 5 mask of ones with 1 mm voxels. */
  MaskImage::Pointer Ones()
  {
    auto mask = MakeGrid<MaskImage>(5, 5, 5);
    mask->FillBuffer(1);
    return mask;
  }

  /** In voxel (2,2,2): x, y and z segments of 0.9998, 0.8 and 0.5 mm; in
   *  voxel (1,1,1) an x segment of 0.8 mm. All weights 1. */
  vorn::FiberBundle::Pointer ThreeDirections()
  {
    // The ends at 1.5001 and 2.4999 stay just inside voxel 2, which spans 1.5 to 2.5, so no part
    // of the segment reaches a neighbour.
    return MakeBundle({{{1.5 + 0.0001, 2, 2}, {2.4999, 2, 2}},
                       {{2, 2.4, 2}, {2, 1.6, 2}},
                       {{2.1, 2.1, 1.6}, {2.1, 2.1, 2.1}},
                       {{0.6, 1, 1}, {1.4, 1, 1}}});
  }

  VectorFilter::Pointer Filter(vorn::FiberBundle *bundle, MaskImage *mask)
  {
    auto filter = VectorFilter::New();
    filter->SetFiberBundle(bundle);
    filter->SetMaskImage(mask);
    return filter;
  }
} // namespace

TEST(TractsToVectorImageFilter, ClusterDirectionsMergesByAngle)
{
  auto filter = VectorFilter::New();
  // The threshold is the cosine of the angle, so a larger value merges less.
  filter->SetAngularThreshold(static_cast<float>(std::cos(30 * Degree)));
  auto peaks = filter->ClusterDirections(InPlane({0, 10, 90}), {1, 1, 3});
  ASSERT_EQ(peaks->size(), 2u);
  // 0 and 10 degrees with weight 1 each merge into length 2 at 5 degrees. This peak comes before
  // the longer one at 90 degrees, so the result here is not sorted by length.
  ExpectVector(peaks->ElementAt(0), 2, 5);
  ExpectVector(peaks->ElementAt(1), 3, 90);

  // 0 and 20 merge, 20 and 40 merge (20 joins both), then the two means merge.
  filter->SetAngularThreshold(static_cast<float>(std::cos(25 * Degree)));
  peaks = filter->ClusterDirections(InPlane({0, 20, 40}), {1, 1, 1});
  ASSERT_EQ(peaks->size(), 1u);
  // The length is 4 although the weights sum to 3, because the direction at 20 degrees counts in
  // both first-round clusters. Their means at 10 and 30 degrees have length 2 each and lie within
  // the 25 degree threshold.
  EXPECT_NEAR(peaks->ElementAt(0).magnitude(), 4, 1e-9);
  EXPECT_NEAR(std::atan2(peaks->ElementAt(0)[1], peaks->ElementAt(0)[0]) / Degree, 20, 1e-4);

  // Opposite directions join with flipped sign; a single direction is scaled by its weight.
  peaks = filter->ClusterDirections(InPlane({0, 180}), {1, 2});
  ASSERT_EQ(peaks->size(), 1u);
  // Either input may set the sign, so only the size is checked: 1 + 2 = 3. Added without the flip,
  // the two would leave a length of 1.
  EXPECT_NEAR(std::fabs(peaks->ElementAt(0)[0]), 3, 1e-9);
  peaks = filter->ClusterDirections(InPlane({45}), {2});
  ExpectVector(peaks->ElementAt(0), 2, 45);
}

TEST(TractsToVectorImageFilter, OppositeSegmentsInOneVoxelGiveOnePeak)
{
  // The same 0.8 mm piece is run in both senses. Summed as plain vectors the two would cancel and
  // leave no peak.
  auto bundle = MakeBundle({{{1.6, 2, 2}, {2.4, 2, 2}}, {{2.4, 2, 2}, {1.6, 2, 2}}});
  auto filter = Filter(bundle, Ones());
  filter->Update();
  EXPECT_EQ(filter->GetNumDirectionsImage()->GetPixel({{2, 2, 2}}), 1);
  const auto peak = Peak(filter->GetDirectionImage(), 2, 2, 2, 0);
  EXPECT_NEAR(std::fabs(peak[0]), 1, 1e-6); // global maximum: the only peak has length 1
  EXPECT_NEAR(peak[1], 0, 1e-6);
  EXPECT_EQ(Sum(filter->GetNumDirectionsImage()), 1.0);
}

TEST(TractsToVectorImageFilter, NormalisationsAndDirectionLimit)
{
  struct Case
  {
    VectorFilter::NormalizationMethod method;
    unsigned long maxDirections;
    double lengths[3]; // of the peaks of voxel (2,2,2)
    double otherVoxel; // length of the peak in voxel (1,1,1)
  };
  // Raw peaks: x 0.9998, y 0.8, z 0.5 in voxel (2,2,2); x 0.8 in (1,1,1).
  const double x = 0.9998;
  // The voxel (1,1,1) tells the first and third methods apart: its 0.8 mm peak is divided by
  // 0.9998, the longest of the image, under GlobalMaximum, but by itself under VoxelWiseMaximum.
  // The last case keeps one peak per voxel and leaves the scale unchanged.
  const Case cases[] = {
      {VectorFilter::GlobalMaximum, 3, {1, 0.8 / x, 0.5 / x}, 0.8 / x},
      {VectorFilter::SingleVector, 3, {1, 1, 1}, 1},
      {VectorFilter::VoxelWiseMaximum, 3, {1, 0.8 / x, 0.5 / x}, 1},
      {VectorFilter::GlobalMaximum, 1, {1, 0, 0}, 0.8 / x},
  };
  for (const Case &c : cases)
  {
    auto filter = Filter(ThreeDirections(), Ones());
    filter->SetNormalizationMethod(c.method);
    filter->SetMaxNumDirections(c.maxDirections);
    filter->Update();
    const DirectionImage *image = filter->GetDirectionImage();
    ASSERT_EQ(image->GetLargestPossibleRegion().GetSize(3), 3 * c.maxDirections);
    for (unsigned int n = 0; n < c.maxDirections; ++n)
      EXPECT_NEAR(Peak(image, 2, 2, 2, n).magnitude(), c.lengths[n], 1e-5) << c.method << " peak " << n;
    // Squaring removes the sign, which is not fixed. Together with length 1, a squared x component
    // of 1 means the peak lies along x.
    EXPECT_NEAR(Peak(image, 2, 2, 2, 0)[0] * Peak(image, 2, 2, 2, 0)[0], 1, 1e-5); // longest first: x
    EXPECT_NEAR(Peak(image, 1, 1, 1, 0).magnitude(), c.otherVoxel, 1e-5) << c.method;
    EXPECT_EQ(filter->GetNumDirectionsImage()->GetPixel({{2, 2, 2}}), std::min(3ul, c.maxDirections));
  }
}

TEST(TractsToVectorImageFilter, GeneratedMaskCoversTheBundle)
{
  auto bundle = MakeBundle({{{0, 0, 0}, {10, 3, 2}}});
  auto filter = VectorFilter::New();
  filter->SetFiberBundle(bundle);
  filter->Update();
  const MaskImage *mask = filter->GetMaskImage();
  // Without a mask from the caller, the filter has to supply its own. ASSERT stops the test here,
  // since the next lines dereference the pointer.
  ASSERT_NE(mask, nullptr);
  // Each size is the extent of the bundle plus one: 10, 3 and 2 give 11, 4 and 3.
  EXPECT_EQ(mask->GetLargestPossibleRegion().GetSize(), (MaskImage::SizeType{{11, 4, 3}}));
  EXPECT_EQ(Values(mask), (std::vector<double>{1}));
  // Three components for each of the three peaks allowed by default.
  EXPECT_EQ(filter->GetDirectionImage()->GetLargestPossibleRegion().GetSize(3), 9u);
}

TEST(TractsToVectorImageFilter, MaskValuesCountUnlessOnlyItsGeometryIsUsed)
{
  auto mask = Ones();
  mask->SetPixel({{2, 2, 2}}, 0);
  // The second fiber lies in voxel (1,1,1), where the mask is 1. Without it the first run would
  // find no peak at all and Update would throw.
  auto bundle = MakeBundle({{{1.6, 2, 2}, {2.4, 2, 2}}, {{0.6, 1, 1}, {1.4, 1, 1}}});
  auto filter = Filter(bundle, mask);
  filter->Update();
  EXPECT_EQ(filter->GetNumDirectionsImage()->GetPixel({{2, 2, 2}}), 0);
  filter->SetOnlyUseMaskGeometry(true);
  filter->Update();
  EXPECT_EQ(filter->GetNumDirectionsImage()->GetPixel({{2, 2, 2}}), 1);
}

TEST(TractsToVectorImageFilter, MaskStartingAwayFromIndexZero)
{
  // A 3 x 3 x 3 mask whose region starts at (4, 5, 6): both images share its
  // index range and voxels do not collide.
  auto mask = MaskImage::New();
  MaskImage::RegionType region;
  // The indices run from (4,5,6) to (6,7,8). With the default origin 0 and spacing 1, an index
  // equals the world position of its voxel centre.
  region.SetIndex({{4, 5, 6}});
  region.SetSize({{3, 3, 3}});
  mask->SetRegions(region);
  mask->Allocate();
  mask->FillBuffer(1);
  // One fiber lies in the first voxel of the region and one in the last, so an offset computed as
  // if the region began at zero would show at both ends.
  auto bundle = MakeBundle({{{3.6, 5, 6}, {4.4, 5, 6}}, {{6, 7, 7.6}, {6, 7, 8.4}}});
  auto filter = Filter(bundle, mask);
  filter->Update();
  const DirectionImage *image = filter->GetDirectionImage();
  // Only the three spatial axes take over the start of the mask; the peak axis starts at 0.
  EXPECT_EQ(image->GetLargestPossibleRegion().GetIndex(), (DirectionImage::IndexType{{4, 5, 6, 0}}));
  EXPECT_EQ(image->GetLargestPossibleRegion().GetSize(), (DirectionImage::SizeType{{3, 3, 3, 9}}));
  EXPECT_NEAR(std::fabs(Peak(image, 4, 5, 6, 0)[0]), 1, 1e-5);
  EXPECT_NEAR(std::fabs(Peak(image, 6, 7, 8, 0)[2]), 1, 1e-5);
  EXPECT_EQ(Sum(filter->GetNumDirectionsImage()), 2.0);
}

TEST(TractsToVectorImageFilter, RefusedSettingsAndEmptyResults)
{
  auto filter = VectorFilter::New();
  EXPECT_THROW(filter->Update(), itk::ExceptionObject); // no bundle

  // No peak at all: the exception comes after both images are complete.
  filter->SetFiberBundle(vorn::FiberBundle::New());
  // A try block instead of EXPECT_THROW, because the message is checked too and the images are
  // read afterwards.
  try
  {
    filter->Update();
    ADD_FAILURE() << "no exception";
  }
  catch (const itk::ExceptionObject &e)
  {
    EXPECT_STREQ(e.GetDescription(), "Maximum peak size is 0.0!");
  }
  ASSERT_NE(filter->GetNumDirectionsImage(), nullptr);
  EXPECT_EQ(Values(filter->GetDirectionImage()), (std::vector<double>{0}));

  // A bundle and mask that work, so that the exceptions below can come only from the setting under
  // test.
  filter->SetFiberBundle(ThreeDirections());
  filter->SetMaskImage(Ones());
  for (unsigned long count : {0ul, 256ul})
  {
    filter->SetMaxNumDirections(count);
    EXPECT_THROW(filter->Update(), itk::ExceptionObject) << count;
  }
  // Back to a valid count before the threshold is varied. A cosine of 0 would mean merging up to
  // 90 degrees, and NaN compares false with everything.
  filter->SetMaxNumDirections(3);
  for (float cosine : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()})
  {
    filter->SetAngularThreshold(cosine);
    EXPECT_THROW(filter->Update(), itk::ExceptionObject) << cosine;
  }
}

// Segment directions are world directions and stay so: on a mask grid that is
// oblique, permuted and mirrored, with anisotropic voxels, the peaks hold the
// bundle's world direction (not its voxel-axis components).
TEST(TractsToVectorImageFilter, PeaksAreWorldDirectionsOnObliqueGrids)
{
  for (const GridDirection &layout : {TestGridDirections()[2], ObliquePermutedDirection()})
  {
    SCOPED_TRACE(layout.name);
    auto mask = MakeGrid<MaskImage>(9, 8, 10);
    const double spacing[3] = {1.0, 1.25, 0.8}, origin[3] = {4, -20, 33};
    mask->SetSpacing(spacing);
    mask->SetOrigin(origin);
    const auto axes = AsItkDirection<MaskImage::DirectionType>(layout);
    // Spacing, origin and direction must all be set before the centre is computed below, since the
    // transform uses them.
    mask->SetDirection(axes);
    mask->FillBuffer(1);
    itk::Point<double, 3> centre;
    // The middle of the grid is (size - 1) / 2 on each axis: 4, 3.5 and 4.5 for 9, 8 and 10
    // voxels.
    mask->TransformContinuousIndexToPhysicalPoint(itk::ContinuousIndex<double, 3>(std::array<double, 3>{{4, 3.5, 4.5}}.data()),
                                                   centre);
    double d[3] = {-0.80, -0.50, 0.33};
    // With d at unit length, the parameter t below is a distance in millimetres.
    const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double &c : d)
      c /= n;
    // Parallel lines around the centre, sampled every half millimetre.
    std::vector<Fiber> fibers;
    // The offset a * (d[1], -d[0], 0) is perpendicular to d, so the lines are shifted sideways but
    // keep the same direction.
    for (double a : {-0.6, 0.0, 0.6})
    {
      Fiber fiber;
      for (double t = -8; t <= 8; t += 0.5)
        fiber.push_back({centre[0] + t * d[0] + a * d[1], centre[1] + t * d[1] - a * d[0], centre[2] + t * d[2]});
      fibers.push_back(fiber);
    }
    auto filter = VectorFilter::New();
    filter->SetFiberBundle(MakeBundle(fibers));
    filter->SetMaskImage(mask);
    filter->SetNormalizationMethod(VectorFilter::SingleVector);
    filter->Update();
    const DirectionImage *peaks = filter->GetDirectionImage();
    itk::Index<3> voxel;
    // The centre lies on voxel faces along two axes, so the mask itself is asked which voxel it
    // belongs to.
    ASSERT_TRUE(mask->TransformPhysicalPointToIndex(centre, voxel));
    ASSERT_GE(filter->GetNumDirectionsImage()->GetPixel(voxel), 1);
    const auto peak = Peak(peaks, voxel[0], voxel[1], voxel[2], 0);
    EXPECT_LT(AxisAngleDeg(peak.data_block(), d), 1.0);
    // Compares the first column of both direction matrices, which is the world direction of the
    // first index axis.
    for (unsigned int c = 0; c < 3; ++c)
      EXPECT_EQ(peaks->GetDirection()(c, 0), axes(c, 0)) << "the peak image keeps the mask's grid";
  }
}
