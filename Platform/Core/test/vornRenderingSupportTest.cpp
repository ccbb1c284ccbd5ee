/*
 * Covers the data behind a rendered view: level windows, colour and clipping properties, plane
 * geometry, the bounding geometry of a data storage, the joining of images over time, and unique
 * identifiers. Most tests build small images with one shared helper, place them by spacing or
 * origin, and compare the result with numbers that can be worked out by hand. The tests share no
 * objects, so they can run in any order.
 */
#include "vornArbitraryTimeGeometry.h"
#include "vornClippingProperty.h"
#include "vornColorProperty.h"
#include "vornDataNode.h"
#include "vornImage.h"
#include "vornImageReadAccessor.h"
#include "vornLevelWindowProperty.h"
#include "vornPlaneGeometry.h"
#include "vornPlaneGeometryData.h"
#include "vornStandaloneDataStorage.h"
#include "vornTemporalJoinImagesFilter.h"
#include "vornUIDGenerator.h"

#include <itkImage.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>

namespace
{
  // Gives a one-component 3-D double image with all voxels set to one value, so that a test can
  // tell by that value which image a voxel came from.
  vorn::Image::Pointer MakeImage(unsigned int x, unsigned int y, unsigned int z, double value = 0.0)
  {
    auto image = vorn::Image::New();
    const unsigned int size[3] = {x, y, z};
    image->Initialize(vorn::MakePixelType<itk::Image<double, 3>>(1), 3, size);
    std::vector<double> voxels(x * y * z, value);
    image->SetVolume(voxels.data());
    return image;
  }
} // namespace

TEST(LevelWindow, BoundsExpandOrClampTheRange)
{
  // The arguments are level and window width: 127.5 plus and minus half of 255 gives the bounds 0
  // and 255.
  vorn::LevelWindow levelWindow(127.5, 255.0);
  EXPECT_EQ(levelWindow.GetLowerWindowBound(), 0.0);
  EXPECT_EQ(levelWindow.GetUpperWindowBound(), 255.0);
  levelWindow.SetRangeMinMax(0.0, 255.0);
  // A window of zero width is accepted and does not shrink the range.
  levelWindow.SetWindowBounds(0.0, 0.0, true);
  EXPECT_EQ(levelWindow.GetWindow(), 0.0);
  EXPECT_EQ(levelWindow.GetRangeMax(), 255.0);

  levelWindow.SetWindowBounds(300.0, -20.0, true); // swapped, range grows
  EXPECT_EQ(levelWindow.GetLowerWindowBound(), -20.0);
  EXPECT_EQ(levelWindow.GetRangeMin(), -20.0);
  EXPECT_EQ(levelWindow.GetRangeMax(), 300.0);
  levelWindow.SetRangeMinMax(0.0, 100.0); // window clamped into the range
  EXPECT_EQ(levelWindow.GetLowerWindowBound(), 0.0);
  EXPECT_EQ(levelWindow.GetUpperWindowBound(), 100.0);
  // Without expansion the lower bound is cut to the range's 0, leaving 0 to 50: the level is 25,
  // and Map(25) gives 25 / 50 = 0.5. Values outside the window map to 0 or 1.
  levelWindow.SetWindowBounds(-50.0, 50.0, false);
  EXPECT_EQ(levelWindow.GetLowerWindowBound(), 0.0);
  EXPECT_EQ(levelWindow.GetLevel(), 25.0);
  EXPECT_DOUBLE_EQ(levelWindow.Map(25.0), 0.5);
  EXPECT_EQ(levelWindow.Map(-1.0), 0.0);
  EXPECT_EQ(levelWindow.Map(1000.0), 1.0);

  auto property = vorn::LevelWindowProperty::New(levelWindow);
  auto copy = property->Clone();
  EXPECT_TRUE(*property == *copy);
  levelWindow.SetLevelWindow(10.0, 4.0);
  // The two differ afterwards only if the property follows neither its clone nor the local level
  // window it was made from.
  copy->SetLevelWindow(levelWindow);
  EXPECT_FALSE(*property == *copy);
}

TEST(DisplayProperties, ColourAndClippingValues)
{
  auto node = vorn::DataNode::New();
  // Values no colour here uses, so the successful read further down is seen to overwrite them.
  float rgb[3] = {9, 9, 9};
  EXPECT_FALSE(node->GetColor(rgb));
  node->SetColor(1.0f, 0.5f, 0.0f);
  ASSERT_TRUE(node->GetColor(rgb));
  EXPECT_EQ(rgb[1], 0.5f);
  EXPECT_NE(dynamic_cast<vorn::ColorProperty *>(node->GetProperty("color")), nullptr);

  nlohmann::json j;
  ASSERT_TRUE(node->GetProperty("color")->ToJSON(j));
  auto colour = vorn::ColorProperty::New();
  ASSERT_TRUE(colour->FromJSON(j));
  EXPECT_TRUE(*colour == *node->GetProperty("color"));
  // Two numbers do not make a colour of three channels, so the array is refused.
  EXPECT_FALSE(colour->FromJSON(nlohmann::json::array({1, 2})));

  auto clipping = vorn::ClippingProperty::New();
  EXPECT_FALSE(clipping->GetClippingEnabled()) << "a zero normal is off";
  vorn::Vector3D normal;
  normal.Fill(0.0);
  normal[2] = 1.0;
  clipping->SetNormal(normal);
  EXPECT_TRUE(clipping->GetClippingEnabled());
  auto copy = clipping->Clone();
  EXPECT_TRUE(*copy == *clipping);
  // Assignment between two clipping properties succeeds, as both are of the same class.
  EXPECT_TRUE(vorn::ClippingProperty::New()->AssignProperty(*clipping));
}

TEST(PlaneGeometry, MapsBetweenItsFrameAndTheWorld)
{
  auto image = MakeImage(4, 5, 6);
  vorn::Vector3D spacing;
  spacing[0] = 2.0, spacing[1] = 3.0, spacing[2] = 4.0;
  image->GetGeometry(0)->SetSpacing(spacing);
  // Slice 2 with a spacing of 4 mm lies at z = 8. Plane coordinates are millimetres, so the 2 and
  // 3 mm in-plane spacing does not scale them.
  const vorn::PlaneGeometry *plane = image->GetSlicedGeometry(0)->GetPlaneGeometry(2);
  vorn::Point2D mm;
  mm[0] = 3.0, mm[1] = 1.5;
  vorn::Point3D world;
  plane->Map(mm, world);
  EXPECT_NEAR(world[0], 3.0, 1e-12);
  EXPECT_NEAR(world[1], 1.5, 1e-12);
  EXPECT_NEAR(world[2], 8.0, 1e-12);
  world[2] = 11.0; // off the plane: projected
  vorn::Point2D back;
  plane->Map(world, back);
  EXPECT_NEAR(back[0], 3.0, 1e-12);
  EXPECT_NEAR(back[1], 1.5, 1e-12);
  // The point was moved to z = 11 while the plane is at 8, hence a distance of 3 on the positive
  // side.
  EXPECT_NEAR(plane->SignedDistance(world), 3.0, 1e-12);

  auto data = vorn::PlaneGeometryData::New();
  auto shared = vorn::PlaneGeometry::New();
  data->SetPlaneGeometry(shared);
  EXPECT_EQ(data->GetPlaneGeometry(), shared.GetPointer());
}

TEST(DataStorage, BoundingGeometryCoversTheCountedNodes)
{
  auto storage = vorn::StandaloneDataStorage::New();
  EXPECT_TRUE(storage->ComputeBoundingGeometry3D().IsNull()) << "empty storage";

  auto image = MakeImage(10, 20, 30);
  vorn::Vector3D spacing;
  spacing[0] = 1.0, spacing[1] = 2.0, spacing[2] = 3.0;
  image->GetGeometry(0)->SetSpacing(spacing);
  auto node = vorn::DataNode::New();
  node->SetData(image);
  storage->Add(node);
  // A far-away node that does not count.
  auto far = MakeImage(2, 2, 2);
  vorn::Point3D origin;
  origin.Fill(500.0);
  far->GetGeometry(0)->SetOrigin(origin);
  auto helper = vorn::DataNode::New();
  helper->SetData(far);
  // This node stays out of the bounds without its key being passed to the call; "visible" counts
  // only when it is named, as the last check shows.
  helper->SetBoolProperty("includeInBoundingBox", false);
  storage->Add(helper);
  auto hidden = vorn::DataNode::New();
  hidden->SetData(MakeImage(2, 2, 2));
  hidden->GetData()->GetGeometry(0)->SetOrigin(origin);
  hidden->SetBoolProperty("visible", false);
  storage->Add(hidden);

  // Both other nodes sit at 500 mm, so if either were counted the extents compared below would be
  // far too large.
  const vorn::TimeGeometry::Pointer bounds = storage->ComputeBoundingGeometry3D(nullptr, "visible");
  ASSERT_TRUE(bounds.IsNotNull());
  const vorn::BaseGeometry::Pointer box = bounds->GetGeometryForTimeStep(0);
  EXPECT_EQ(bounds->CountTimeSteps(), 1u);
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    EXPECT_NEAR(box->GetSpacing()[axis], spacing[axis], 1e-12);
    EXPECT_NEAR(box->GetOrigin()[axis], 0.0, 1e-12) << "the image's own voxel centres";
    EXPECT_NEAR(box->GetExtentInMM(axis), image->GetGeometry(0)->GetExtentInMM(axis), 1e-9);
  }
  // The box now reaches from the first image near 0 to the hidden node at 500, so its x extent
  // exceeds 400.
  EXPECT_GT(storage->ComputeBoundingGeometry3D()->GetGeometryForTimeStep(0)->GetExtentInMM(0), 400.0)
    << "without the key the hidden node counts";
}

TEST(TemporalJoinImagesFilter, JoinsFramesIntoTimeStepsWithTheirBounds)
{
  auto filter = vorn::TemporalJoinImagesFilter::New();
  for (unsigned int i = 0; i < 3; ++i)
    filter->SetInput(i, MakeImage(2, 2, 2, 10.0 * i));
  // One minimum and three maxima describe the steps 1 to 6, 6 to 11 and 11 to 16: the maximum of
  // one step is the minimum of the next.
  filter->SetFirstMinTimeBound(1.0);
  filter->SetMaxTimeBounds({6.0, 11.0, 16.0});
  filter->Update();
  vorn::Image *joined = filter->GetOutput();
  ASSERT_EQ(joined->GetTimeSteps(), 3u);
  vorn::ImageReadAccessor access(joined, joined->GetVolumeData(2));
  // The third input was filled with 10.0 * 2, and index 7 is the last of its 2 x 2 x 2 voxels.
  EXPECT_EQ(static_cast<const double *>(access.GetData())[7], 20.0);
  auto *time = dynamic_cast<vorn::ArbitraryTimeGeometry *>(joined->GetTimeGeometry());
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->GetMinimumTimePoint(0), 1.0);
  EXPECT_EQ(time->GetMinimumTimePoint(2), 11.0);
  EXPECT_EQ(time->GetMaximumTimePoint(2), 16.0);
  // A time point on a shared bound belongs to the later step: 6.0 ends step 0 and starts step 1.
  EXPECT_EQ(time->TimePointToTimeStep(6.0), 1u);

  struct Case
  {
    const char *name;
    std::vector<double> bounds;
    vorn::Image::Pointer third;
  };
  // Each case breaks one rule: two bounds for three inputs, a bound of 5 after 6, and a third
  // image with three slices instead of two.
  for (const Case &c : {Case{"bound count", {6.0, 11.0}, MakeImage(2, 2, 2)},
                        Case{"falling bounds", {6.0, 5.0, 16.0}, MakeImage(2, 2, 2)},
                        Case{"extents", {6.0, 11.0, 16.0}, MakeImage(2, 2, 3)}})
  {
    auto bad = vorn::TemporalJoinImagesFilter::New();
    bad->SetInput(0, MakeImage(2, 2, 2));
    bad->SetInput(1, MakeImage(2, 2, 2));
    bad->SetInput(2, c.third);
    bad->SetFirstMinTimeBound(1.0);
    bad->SetMaxTimeBounds(c.bounds);
    EXPECT_THROW(bad->Update(), vorn::Exception) << c.name;
    // A refused join must not leave a half-built output behind.
    EXPECT_FALSE(bad->GetOutput()->IsInitialized()) << c.name;
  }
}

TEST(UIDGenerator, GivesUniqueIdentifiersWithThePrefix)
{
  vorn::UIDGenerator generator("UnnamedRenderer_");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i)
  {
    const std::string uid = generator.GetUID();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(uid.rfind("UnnamedRenderer_", 0), 0u);
    // The insertion reports false for an identifier already in the set.
    EXPECT_TRUE(seen.insert(uid).second);
  }
}
