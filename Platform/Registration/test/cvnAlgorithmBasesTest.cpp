/*
 * Checks the base classes that hold an algorithm's images, masks and resolution pyramids, and the
 * helper that turns a mask's bounding box into an image region. Small host structs derive from the
 * bases so that the tests can create them and reach inherited members. The stamp tests read a
 * modification time, change something through a setter and compare, so their statements depend on
 * order. The region tests place a box on an image grid and compare the result with the image's own
 * index conversion or with numbers worked out by hand.
 */
#include <gtest/gtest.h>

#include "itkBoxSpatialObject.h"
#include "itkEuler3DTransform.h"
#include "itkImage.h"
#include "itkMultiResolutionPyramidImageFilter.h"

#include "cvnImageRegistrationAlgorithmBase.h"
#include "cvnMaskBoundingBoxHelper.h"
#include "cvnMaskedRegistrationAlgorithmBase.h"
#include "cvnModifiableMultiResImageRegistrationAlgorithmBase.h"
#include "cvnNoComponentInitializationPolicy.h"
#include "cvnSealedImagePyramidesPolicy.h"

namespace
{
  using ShortImage = itk::Image<short, 3>;
  using Pyramid = itk::MultiResolutionPyramidImageFilter<ShortImage, ShortImage>;
  using PyramidesPolicy =
    cvn::algorithm::SealedImagePyramidesPolicy<Pyramid, Pyramid, cvn::algorithm::itk::NoComponentInitializationPolicy>;
  using Box = itk::BoxSpatialObject<3>;
  using Helper = cvn::algorithm::MaskBoundingBoxHelper<3>;

  // The using-declaration makes PrintSelf public here. Calling it directly yields just the base's
  // own lines, without the header that Print would add.
  struct ImageHost : cvn::algorithm::ImageRegistrationAlgorithmBase<ShortImage, ShortImage>
  {
    using cvn::algorithm::ImageRegistrationAlgorithmBase<ShortImage, ShortImage>::PrintSelf;
  };

  // The empty derivation is enough to create an object, so the base leaves no pure virtual
  // function open.
  struct MaskHost : cvn::algorithm::MaskedRegistrationAlgorithmBase<3, 3>
  {
  };

  // Fills in the base's virtual functions with constants and empty handlers, so the schedules seen
  // in the test come from the base and the policy alone. The using-declarations open the policy's
  // smart pointers for inspection.
  struct PyramidHost
    : cvn::algorithm::ModifiableMultiResImageRegistrationAlgorithmBase<ShortImage, ShortImage, PyramidesPolicy>
  {
    bool hasLevelCount() const override { return true; }
    unsigned int doGetCurrentLevel() const override { return 0; }
    void onMovingImagePyramideChange(const itk::EventObject &) override {}
    void onTargetImagePyramideChange(const itk::EventObject &) override {}
    using PyramidesPolicy::m_spMovingPyramide;
    using PyramidesPolicy::m_spOnMovingPyramideChange;
    using PyramidesPolicy::m_spTargetPyramide;
  };

  // Sets up the geometry of a 10 x 10 x 10 image and no more. Allocate() is not called, so there
  // is no pixel buffer to read; index conversion and the largest region work without one.
  ShortImage::Pointer makeImage(const ShortImage::DirectionType &direction, const ShortImage::PointType &origin)
  {
    auto image = ShortImage::New();
    ShortImage::SizeType size;
    size.Fill(10);
    image->SetRegions(size);
    ShortImage::SpacingType spacing;
    // Unequal spacings expose a mixed-up axis: with zero origin and identity direction, index 2
    // lies at 2.0, 3.0 and 4.0 on the three axes.
    spacing[0] = 1.0;
    spacing[1] = 1.5;
    spacing[2] = 2.0;
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->SetDirection(direction);
    return image;
  }

  // The position is the lower corner and the size extends upwards from it: x = -4 with sx = 6
  // covers -4 to 2. Size zero gives a single point. The box is returned without Update(), which a
  // caller must run before reading the world-space bounds itself.
  Box::Pointer makeBox(double x, double y, double z, double sx, double sy, double sz)
  {
    auto box = Box::New();
    Box::PointType position;
    position[0] = x;
    position[1] = y;
    position[2] = z;
    Box::SizeType size;
    size[0] = sx;
    size[1] = sy;
    size[2] = sz;
    box->SetPositionInObjectSpace(position);
    box->SetSizeInObjectSpace(size);
    return box;
  }
} // namespace

TEST(AlgorithmBases, ImageTimeStampsOnlyForADifferentImage)
{
  ImageHost host;
  // A stamp of 0 stands for an image that was not set yet.
  EXPECT_EQ(host.getMovingImageMTime(), 0u);
  auto image = ShortImage::New();
  host.setMovingImage(image);
  const auto first = host.getMovingImageMTime();
  EXPECT_GT(first, 0u);
  // Setting the same pointer again must not move the stamp, or results based on this image would
  // look outdated.
  host.setMovingImage(image);
  EXPECT_EQ(host.getMovingImageMTime(), first);
  EXPECT_EQ(host.getMovingImage(), image.GetPointer());
  // Going from an image to null is a change too, so the stamp advances. The target side keeps its
  // own stamp and stays at 0.
  host.setMovingImage(nullptr);
  EXPECT_GT(host.getMovingImageMTime(), first);
  EXPECT_EQ(host.getTargetImageMTime(), 0u);

  std::ostringstream printed;
  // Must come after the reset above: both pointers are null by now, hence the two zeros in the
  // text.
  host.PrintSelf(printed, itk::Indent(0));
  EXPECT_EQ(printed.str(), "Moving image: 0\nTarget image: 0\n");
}

TEST(AlgorithmBases, MaskValidatorsFollowTheMask)
{
  MaskHost host;
  EXPECT_EQ(host.getMovingMaskValidator().getMTime(), 0u); // idle validator
  auto mask = Box::New();
  host.setMovingMask(mask);
  // The repeated call must not take another reference; the exact count of 3 below would reveal a
  // leftover one.
  host.setMovingMask(mask);
  EXPECT_EQ(mask->GetReferenceCount(), 3); // ours, the base's and its validator's
  EXPECT_EQ(host.getMovingMaskValidator().getWatchedObject(), mask.GetPointer());
  const auto watched = host.getMovingMaskValidator().getMTime();
  // The mask is changed directly, without telling the host. The validator still reports the new
  // time because it watches the object.
  mask->Modified();
  EXPECT_GT(host.getMovingMaskValidator().getMTime(), watched);
  EXPECT_EQ(host.getMovingMaskValidator().getMTime(), mask->GetMTime());
  // The local smart pointer keeps the mask alive after the host lets go, so its time can still be
  // read for the last comparison.
  host.setMovingMask(nullptr);
  EXPECT_EQ(host.getMovingMaskValidator().getWatchedObject(), nullptr);
  // Clearing is itself a change a registration must be older than.
  EXPECT_GT(host.getMovingMaskValidator().getMTime(), mask->GetMTime());
}

TEST(AlgorithmBases, PyramidesAndSchedules)
{
  PyramidHost host;
  EXPECT_NE(host.m_spMovingPyramide.GetPointer(), nullptr);
  EXPECT_NE(host.m_spTargetPyramide.GetPointer(), nullptr);
  EXPECT_LT(host.m_spTargetPyramide->GetMTime(), host.m_spMovingPyramide->GetMTime()); // target created first
  EXPECT_NE(host.m_spOnMovingPyramideChange.GetPointer(), nullptr);
  // Still 0 although the pyramids exist and carry times of their own, so this stamp is not simply
  // the pyramid's MTime.
  EXPECT_EQ(host.getMovingPyramideMTime(), 0u);
  EXPECT_EQ(host.getTargetPyramideMTime(), 0u);
  EXPECT_EQ(host.getMovingResolutionDimensions(), 3u);

  // Without an explicit schedule the factors halve from level to level and end at 1: three levels
  // give 4, 2, 1 on each axis.
  host.setResolutionLevels(3);
  EXPECT_EQ(host.getResolutionLevels(), 3u);
  for (const auto &schedule : { host.getMovingSchedule(), host.getTargetSchedule() })
  {
    ASSERT_EQ(schedule.rows(), 3u);
    ASSERT_EQ(schedule.cols(), 3u);
    const unsigned int expected[3] = { 4, 2, 1 };
    for (unsigned int level = 0; level < 3; ++level)
      for (unsigned int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(schedule[level][axis], expected[level]);
  }

  // Rows are levels and columns are axes. Row 0 becomes (1, 1, 2) and row 1 (1, 1, 1), so one axis
  // differs and no factor grows towards the finer level.
  PyramidHost::ScheduleType schedule(2, 3);
  schedule.Fill(1);
  schedule[0][2] = 2;
  host.setSchedule(schedule);
  EXPECT_EQ(host.getMovingSchedule(), schedule);
  EXPECT_EQ(host.getTargetSchedule(), schedule);
  // The level count follows the rows of the new schedule, replacing the 3 set earlier.
  EXPECT_EQ(host.getResolutionLevels(), 2u);

  // Two columns do not fit three image axes. The call must throw before it stores anything, so the
  // former schedule is still there.
  PyramidHost::ScheduleType wrong(2, 2);
  wrong.Fill(1);
  EXPECT_THROW(host.setSchedule(wrong), cvn::core::ExceptionObject);
  EXPECT_EQ(host.getMovingSchedule(), schedule);
  // With factors that halve down to 1, 33 levels would have to start at 2 to the power 32, one
  // more than a 32-bit unsigned int can hold.
  EXPECT_THROW(host.setResolutionLevels(33), cvn::core::ExceptionObject);
}

// Rotating about three axes means that the lowest and highest index on an axis can come from
// different corners. The expected region is therefore gathered from every corner of the box, not
// from two opposite ones.
TEST(MaskBoundingBoxHelper, MatchesTheImagesOwnIndexOnAnObliqueImage)
{
  auto rotation = itk::Euler3DTransform<double>::New();
  rotation->SetRotation(0.3, -0.2, 0.5);
  ShortImage::PointType origin;
  origin[0] = -3.0;
  origin[1] = 2.0;
  origin[2] = 1.0;
  auto image = makeImage(rotation->GetMatrix(), origin);
  auto mask = makeBox(-1.0, 3.0, 2.0, 4.0, 5.0, 3.0);
  mask->Update();

  ShortImage::IndexType lower;
  ShortImage::IndexType upper;
  // Starting at the far ends of the index type lets the first corner replace both bounds.
  lower.Fill(std::numeric_limits<itk::IndexValueType>::max());
  upper.Fill(std::numeric_limits<itk::IndexValueType>::lowest());
  for (const auto &corner : mask->GetMyBoundingBoxInWorldSpace()->ComputeCorners())
  {
    const auto index = image->TransformPhysicalPointToIndex(corner);
    for (unsigned int i = 0; i < 3; ++i)
    {
      lower[i] = std::min(lower[i], index[i]);
      upper[i] = std::max(upper[i], index[i]);
    }
  }

  ShortImage::RegionType region;
  EXPECT_TRUE(Helper::computeBoundingImageRegion(mask, image, region));
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(region.GetIndex()[i], lower[i]);
    // Both bounds belong to the region, hence the + 1: indices 2 to 5 make a size of 4.
    EXPECT_EQ(region.GetSize()[i], static_cast<itk::SizeValueType>(upper[i] - lower[i] + 1));
  }
}

TEST(MaskBoundingBoxHelper, RoundingPointsAndPlacement)
{
  ShortImage::DirectionType identity;
  identity.SetIdentity();
  ShortImage::PointType zero;
  zero.Fill(0.0);
  auto image = makeImage(identity, zero); // spacing (1, 1.5, 2), 10 x 10 x 10

  // A one-point mask at index coordinates (2.5, -2.5, 0): halves round up.
  ShortImage::RegionType region;
  // On the second axis -3.75 / 1.5 = -2.5, which becomes -2; rounding away from zero would give
  // -3. The corners coincide, so lowest and highest index are equal and each size is 1.
  Helper::computeBoundingImageRegion(makeBox(2.5, -3.75, 0.0, 0.0, 0.0, 0.0), image, region);
  EXPECT_EQ(region.GetIndex()[0], 3);
  EXPECT_EQ(region.GetIndex()[1], -2);
  EXPECT_EQ(region.GetIndex()[2], 0);
  for (unsigned int i = 0; i < 3; ++i)
    EXPECT_EQ(region.GetSize()[i], 1u);

  // Partly outside: the region reaches beyond the image.
  Helper::computeBoundingImageRegion(makeBox(-4.0, 3.0, 3.0, 6.0, 3.0, 4.0), image, region);
  // The box covers x = -4 to 2 at spacing 1, so indices -4 to 2, seven in number. The helper does
  // not clip to the image; the caller does that with Crop.
  EXPECT_EQ(region.GetIndex()[0], -4);
  EXPECT_EQ(region.GetSize()[0], 7u);
  EXPECT_TRUE(region.Crop(image->GetLargestPossibleRegion()));

  // Wholly outside: no overlap at all.
  Helper::computeBoundingImageRegion(makeBox(100.0, 100.0, 100.0, 2.0, 2.0, 2.0), image, region);
  // The box starts near index (100, 67, 50), while the image ends at 9 on each axis. Crop reports
  // the missing overlap by returning false.
  EXPECT_FALSE(region.Crop(image->GetLargestPossibleRegion()));
}

TEST(MaskBoundingBoxHelper, NullArgumentsAreRefused)
{
  auto image = ShortImage::New();
  auto mask = Box::New();
  ShortImage::RegionType region;
  // The 7 is a marker: if it is still there after the exception, the output region was left
  // untouched.
  region.SetIndex(0, 7);
  // Runs one refused call and checks text, file and marker. ADD_FAILURE does not end the test, so
  // the remaining combinations still run if one call fails to throw.
  const auto expectThrow = [&](const Box *m, const ShortImage *i, const std::string &message) {
    try
    {
      Helper::computeBoundingImageRegion(m, i, region);
      ADD_FAILURE() << "no exception";
    }
    catch (const cvn::core::ExceptionObject &e)
    {
      EXPECT_EQ(std::string(e.GetDescription()), "Exception: " + message);
      EXPECT_EQ(std::string(e.GetFile()), "Code/Algorithms/Common/include/cvnMaskBoundingBoxHelper");
    }
    EXPECT_EQ(region.GetIndex()[0], 7);
  };
  // With both arguments null the mask message appears, which fixes the order of the two checks.
  expectThrow(nullptr, nullptr, "Cannot compute bounding box. Mask pointer is Null.");
  expectThrow(nullptr, image, "Cannot compute bounding box. Mask pointer is Null.");
  expectThrow(mask, nullptr, "Cannot compute bounding box. Reference image pointer is Null.");
}
