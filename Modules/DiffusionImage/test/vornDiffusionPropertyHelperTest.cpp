/*
 * Checks how the static helper functions read, write, complete and copy the diffusion properties
 * of an image. The tests build small images in memory, set properties through the helper or
 * straight on the property list, and then compare both the values the helper returns and the
 * stored property objects. Looking at the objects matters because the getters give default answers
 * for absent properties, so a value alone does not prove that something was stored. The two tests
 * at the end turn from images to the services for property descriptions and persistence, which are
 * shared by the whole process.
 */
#include "vornDiffusionPropertyHelper.h"

#include "usGetModuleContext.h"
#include "usModuleContext.h"
#include "vornBValueMapProperty.h"
#include "vornBoolProperty.h"
#include "vornCoreServices.h"
#include "vornDataNode.h"
#include "vornDiffusionTestSupport.h"
#include "vornFloatProperty.h"
#include "vornGradientDirectionsProperty.h"
#include "vornIntProperty.h"
#include "vornMeasurementFrameProperty.h"
#include "vornPropertyDescriptions.h"
#include "vornPropertyPersistence.h"
#include "vornStringProperty.h"

#include <gtest/gtest.h>
#include <itkVectorImage.h>

#include <cmath>
#include <limits>

using Helper = vorn::DiffusionPropertyHelper;
using vorn::GradientDirectionType;
using vorn::testing::Directions;

namespace
{
  /** InitializeImage with its log lines and matrix printout kept out of the test output. */
  void InitializeQuietly(vorn::Image *image)
  {
    vorn::testing::Captured([image] { Helper::InitializeImage(image); });
  }
} // namespace

TEST(DiffusionPropertyHelper, KeysAndTheAnswersForMissingOrMistypedProperties)
{
  // The keys are compared with literals, so a changed constant fails here even though code that
  // uses the constant for both writing and reading would still agree with itself.
  EXPECT_EQ(Helper::GRADIENTCONTAINERPROPERTYNAME, "DWMRI.GradientDirections");
  EXPECT_EQ(Helper::ORIGINALGRADIENTCONTAINERPROPERTYNAME, "DWMRI.OriginalGradientDirections");
  EXPECT_EQ(Helper::MEASUREMENTFRAMEPROPERTYNAME, "DWMRI.MeasurementFrame");
  EXPECT_EQ(Helper::REFERENCEBVALUEPROPERTYNAME, "DWMRI.ReferenceBValue");
  EXPECT_EQ(Helper::BVALUEMAPPROPERTYNAME, "DWMRI.BValueMap");
  EXPECT_EQ(Helper::MODALITY, "DWMRI.Modality");
  EXPECT_EQ(Helper::APPLY_MATRIX_TO_GRADIENTS, "DWMRI.ApplyMatrixToGradients");
  EXPECT_EQ(Helper::APPLY_MF_TO_GRADIENTS, "DWMRI.ApplyMfToGradients");

  // The same answers are expected whether a property is absent or has the wrong type, so callers
  // cannot tell the two apart. Containers come back as null, the frame as the identity and the
  // reference b-value as 0, while the b-value of a single component is -1 because there is no
  // direction for it.
  auto check = [](const vorn::Image *image)
  {
    EXPECT_EQ(Helper::GetGradientContainer(image), nullptr);
    EXPECT_EQ(Helper::GetOriginalGradientContainer(image), nullptr);
    EXPECT_TRUE(Helper::GetBValueMap(image).empty());
    EXPECT_EQ(Helper::GetReferenceBValue(image), 0);
    EXPECT_EQ(Helper::GetMeasurementFrame(image), vorn::testing::Identity());
    EXPECT_EQ(Helper::GetB_Value(image, 0), -1);
    EXPECT_TRUE(Helper::GetBValueVector(image).empty());
    EXPECT_FALSE(Helper::IsDiffusionWeightedImage(image));
  };
  {
    SCOPED_TRACE("missing");
    check(vorn::Image::New());
  }
  {
    SCOPED_TRACE("mistyped");
    auto image = vorn::Image::New();
    // Every value here sits under the right key in a property of the wrong class. The integer 1000
    // must not be converted to a reference b-value, the string must not be parsed as a map, and
    // the frame and direction properties are swapped.
    image->SetProperty(Helper::GRADIENTCONTAINERPROPERTYNAME, vorn::FloatProperty::New(1));
    image->SetProperty(Helper::ORIGINALGRADIENTCONTAINERPROPERTYNAME, vorn::MeasurementFrameProperty::New());
    image->SetProperty(Helper::BVALUEMAPPROPERTYNAME, vorn::StringProperty::New("0:1"));
    image->SetProperty(Helper::REFERENCEBVALUEPROPERTYNAME, vorn::IntProperty::New(1000));
    image->SetProperty(Helper::MEASUREMENTFRAMEPROPERTYNAME, vorn::GradientDirectionsProperty::New());
    check(image);
  }
}

TEST(DiffusionPropertyHelper, SettersStoreNewObjectsThatShareTheContainer)
{
  auto image = vorn::Image::New();
  auto directions = Directions({{1, 0, 0}, {0, 0, 0}});
  Helper::SetGradientContainer(image, directions);
  EXPECT_EQ(Helper::GetGradientContainer(image), directions.GetPointer());
  // Holding the first property in a smart pointer keeps it alive after it leaves the list. Its
  // address therefore cannot be reused for the second property, which would make the inequality
  // below meaningless.
  const vorn::BaseProperty::Pointer first = image->GetProperty(Helper::GRADIENTCONTAINERPROPERTYNAME);

  auto other = Directions({{0, 1, 0}});
  Helper::SetGradientContainer(image, other);
  EXPECT_NE(image->GetProperty(Helper::GRADIENTCONTAINERPROPERTYNAME), first) << "replaced, not assigned into";
  // The replaced property still refers to the first container, so code that kept hold of it sees
  // no change.
  EXPECT_EQ(static_cast<vorn::GradientDirectionsProperty *>(first.GetPointer())->GetGradientDirectionsContainer(),
            directions.GetPointer());

  // The container is handed over as a pointer to const, yet the getter below returns one that can
  // be written to. A write through the image reaches the caller's container, because no copy is
  // made on the way.
  vorn::GradientDirectionsContainerType::ConstPointer constant = directions.GetPointer();
  Helper::SetOriginalGradientContainer(image, constant);
  EXPECT_EQ(Helper::GetOriginalGradientContainer(image), directions.GetPointer());
  Helper::GetOriginalGradientContainer(image)->ElementAt(0)[0] = 3;
  EXPECT_EQ(directions->ElementAt(0)[0], 3) << "shared with the caller";

  vorn::BValueMapType map = {{0, {1}}, {1000, {0}}};
  Helper::SetBValueMap(image, map);
  // Unlike the direction containers, the map is stored by value: an entry added to the caller's
  // map afterwards must not show up in the image.
  map[5] = {7};
  EXPECT_EQ(Helper::GetBValueMap(image), (vorn::BValueMapType{{0, {1}}, {1000, {0}}}));

  Helper::SetReferenceBValue(image, 2500);
  EXPECT_EQ(Helper::GetReferenceBValue(image), 2500);
  Helper::SetMeasurementFrame(image, vorn::testing::Rotation(1, 90));
  EXPECT_EQ(Helper::GetMeasurementFrame(image), vorn::testing::Rotation(1, 90));

  // The flags go through the list's own set: an existing bool object takes the value.
  Helper::SetApplyMatrixToGradients(image, true);
  // Keeping the object makes it possible to see that the second call writes into it, whereas
  // setting a gradient container puts a new property in its place.
  const vorn::BaseProperty::Pointer flag = image->GetProperty(Helper::APPLY_MATRIX_TO_GRADIENTS);
  Helper::SetApplyMatrixToGradients(image, false);
  EXPECT_EQ(image->GetProperty(Helper::APPLY_MATRIX_TO_GRADIENTS), flag);
  EXPECT_FALSE(static_cast<vorn::BoolProperty *>(flag.GetPointer())->GetValue());
  Helper::SetApplyMfToGradients(image, false);
  // Starts as the opposite of the stored value, so the false checked below can only come from the
  // property.
  bool mf = true;
  EXPECT_TRUE(image->GetPropertyList()->GetBoolProperty(Helper::APPLY_MF_TO_GRADIENTS, mf));
  EXPECT_FALSE(mf);
}

TEST(DiffusionPropertyHelper, BValuesOfTheCorrectedDirections)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto image = vorn::Image::New();
  Helper::SetReferenceBValue(image, 1000);
  // The b-value is the squared length of the direction times the reference, rounded. For the first
  // direction that is 0.99998 * 1000 = 999.98, which gives 1000; for the second it is 0.25 * 1000
  // = 250.
  Helper::SetGradientContainer(image, Directions({{0.7071, 0.7071, 0}, {0.5, 0, 0}, {0, 0, 0}, {nan, 1, 0}}));
  const float expected[] = {1000, 250, 0, 0};
  for (unsigned int i = 0; i < 4; ++i)
    EXPECT_EQ(Helper::GetB_Value(image, i), expected[i]) << i;
  // There are four directions, so index 4 is one past the end and gives -1, not an exception.
  EXPECT_EQ(Helper::GetB_Value(image, 4), -1);
  EXPECT_EQ(Helper::GetBValueVector(image), (std::vector<int>{1000, 250, 0, 0}))
      << "a direction that is not a number counts as b = 0";

  // The same formula runs on a negative reference: -0.99998 rounds to -1 and -0.25 rounds to 0. A
  // -1 in the vector is thus a computed value here, not a sign of a missing direction.
  Helper::SetReferenceBValue(image, -1); // a file without reference b-value
  EXPECT_EQ(Helper::GetBValueVector(image), (std::vector<int>{-1, 0, 0, 0}));
  // With this reference every product is not a number, even for the zero direction, and each has
  // to end up as 0.
  Helper::SetReferenceBValue(image, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(Helper::GetBValueVector(image), (std::vector<int>{0, 0, 0, 0}));
}

TEST(DiffusionPropertyHelper, DwiTestNeedsAFloatReferenceAndOneDirectionPerComponent)
{
  // Makes one zero direction followed by six unit directions along x. Each call returns a new
  // container, so the cases below do not share one.
  auto seven = []
  {
    auto d = vorn::GradientDirectionsContainerType::New();
    for (unsigned int i = 0; i < 7; ++i)
      d->push_back(GradientDirectionType(i == 0 ? 0.0 : 1.0, 0, 0));
    return d;
  };
  struct Case
  {
    // Names the case in the failure output, as all cases are checked in a single loop.
    const char *what;
    vorn::Image::Pointer image;
    bool expected;
  };
  std::vector<Case> cases;
  // Gives the image a valid reference b-value and seven directions, records the expected answer
  // and returns the same image. The caller can then spoil a single property after the case is
  // recorded: the list holds a pointer, so the loop below sees the change.
  auto add = [&cases, &seven](const char *what, vorn::Image::Pointer image, bool expected)
  {
    Helper::SetReferenceBValue(image, 1000);
    Helper::SetGradientContainer(image, seven());
    cases.push_back({what, image, expected});
    return image;
  };
  add("7 short components", vorn::testing::VectorImage(7), true);
  // Eight components face seven directions, so the image is rejected although all its properties
  // are valid.
  add("8 short components", vorn::testing::VectorImage(8), false);
  add("7 double components", vorn::testing::VectorImage<double>(7), true);
  // The number is the same as in the valid cases; only the property class differs, and that alone
  // makes the answer false.
  add("int reference b-value", vorn::testing::VectorImage(7), false)
      ->SetProperty(Helper::REFERENCEBVALUEPROPERTYNAME, vorn::IntProperty::New(1000));
  add("no reference b-value", vorn::testing::VectorImage(7), false)
      ->GetPropertyList()
      ->RemoveProperty(Helper::REFERENCEBVALUEPROPERTYNAME);
  add("directions of another type", vorn::testing::VectorImage(7), false)
      ->GetPropertyList()
      ->ReplaceProperty(Helper::GRADIENTCONTAINERPROPERTYNAME, vorn::StringProperty::New("1 0 0"));
  // The property exists and has the right class but holds a null container, so a check of the
  // class alone would not be enough before counting the directions.
  vorn::GradientDirectionsContainerType *none = nullptr;
  Helper::SetGradientContainer(add("direction property without container", vorn::testing::VectorImage(7), false), none);

  for (const Case &c : cases)
  {
    EXPECT_EQ(Helper::IsDiffusionWeightedImage(c.image), c.expected) << c.what;
    // Wrapping the same image in a node has to give the same answer as asking about the image
    // itself.
    auto node = vorn::DataNode::New();
    node->SetData(c.image);
    EXPECT_EQ(Helper::IsDiffusionWeightedImage(node), c.expected) << c.what << " (node)";
  }

  // The casts choose the overload, since a bare nullptr would fit the image and the node version
  // equally well.
  EXPECT_FALSE(Helper::IsDiffusionWeightedImage(static_cast<const vorn::Image *>(nullptr)));
  EXPECT_FALSE(Helper::IsDiffusionWeightedImage(static_cast<const vorn::DataNode *>(nullptr)));
  auto node = vorn::DataNode::New();
  EXPECT_FALSE(Helper::IsDiffusionWeightedImage(node)) << "no data";
  auto plain = vorn::testing::NotAnImage::New();
  // The list is cloned from the first case, which is accepted as an image, so the kind of data is
  // the only reason left for the answer false.
  plain->SetPropertyList(cases[0].image->GetPropertyList()->Clone());
  node->SetData(plain);
  EXPECT_FALSE(Helper::IsDiffusionWeightedImage(node)) << "data that is not an image, with DWI properties";
}

TEST(DiffusionPropertyHelper, UpdateBValueMapReplacesAStaleMap)
{
  // A direction with one component of this length has a squared length of 0.5, so it gets half the
  // reference: 2000 * 0.5 = 1000. The sign does not matter, which puts directions 1 and 4 into the
  // same group.
  const double h = std::sqrt(0.5);
  auto image = vorn::Image::New();
  Helper::SetReferenceBValue(image, 2000);
  Helper::SetGradientContainer(image, Directions({{0, 0, 0}, {h, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, -h, 0}}));
  // No direction yields the key 5, and index 0 is wrong for 1000. Both have to disappear, which
  // shows that the map is built anew and not merged with the old one.
  Helper::SetBValueMap(image, {{5, {9}}, {1000, {0}}});
  const vorn::BaseProperty::Pointer stale = image->GetProperty(Helper::BVALUEMAPPROPERTYNAME);

  Helper::UpdateBValueMap(image);
  EXPECT_EQ(Helper::GetBValueMap(image), (vorn::BValueMapType{{0, {0, 2}}, {1000, {1, 4}}, {2000, {3}}}));
  EXPECT_NE(image->GetProperty(Helper::BVALUEMAPPROPERTYNAME), stale);

  Helper::SetGradientContainer(image, static_cast<vorn::GradientDirectionsContainerType *>(nullptr));
  Helper::UpdateBValueMap(image);
  // The getter also returns an empty map when the property is missing, so only the cast proves
  // that an empty map was really stored.
  ASSERT_NE(dynamic_cast<vorn::BValueMapProperty *>(image->GetProperty(Helper::BVALUEMAPPROPERTYNAME).GetPointer()),
            nullptr);
  EXPECT_TRUE(Helper::GetBValueMap(image).empty()) << "no directions: an empty map is stored";
}

TEST(DiffusionPropertyHelper, InitializeImageCompletesFlagsFrameDirectionsAndMap)
{
  // Corrected directions only, on an axis-aligned grid: the flags default to
  // true, the frame to the identity, and the original directions equal the corrected ones.
  auto image = vorn::testing::VectorImage(3, vorn::testing::Identity(), {0.5, 2, 3});
  Helper::SetReferenceBValue(image, 1000);
  auto corrected = Directions({{0, 0, 0}, {1, 0, 0}, {0, 0.5, 0}});
  Helper::SetGradientContainer(image, corrected);
  InitializeQuietly(image);

  for (const std::string &flag : {Helper::APPLY_MATRIX_TO_GRADIENTS, Helper::APPLY_MF_TO_GRADIENTS})
  {
    // Reads the object itself and not just a value, so a flag that was never stored fails the
    // test.
    auto *property = dynamic_cast<vorn::BoolProperty *>(image->GetProperty(flag).GetPointer());
    ASSERT_NE(property, nullptr) << flag;
    EXPECT_TRUE(property->GetValue()) << flag;
  }
  // The frame getter answers with the identity even without a property, so the stored object has
  // to be checked too.
  auto *frame = dynamic_cast<vorn::MeasurementFrameProperty *>(
      image->GetProperty(Helper::MEASUREMENTFRAMEPROPERTYNAME).GetPointer());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetMeasurementFrame(), vorn::testing::Identity());
  EXPECT_EQ(Helper::GetGradientContainer(image), corrected.GetPointer()) << "the corrected directions are kept";
  ASSERT_NE(Helper::GetOriginalGradientContainer(image), nullptr);
  // Compared by value, as the original directions are derived from the corrected ones. The unequal
  // spacing of the grid must not scale them.
  EXPECT_EQ(Helper::GetOriginalGradientContainer(image)->CastToSTLConstContainer(),
            corrected->CastToSTLConstContainer());
  // Direction 2 has length 0.5, so its b-value is 0.25 * 1000 = 250; the zero direction goes under
  // 0 and the unit direction under 1000.
  EXPECT_EQ(Helper::GetBValueMap(image), (vorn::BValueMapType{{0, {0}}, {250, {2}}, {1000, {1}}}));
  EXPECT_TRUE(Helper::IsDiffusionWeightedImage(image));

  // A frame property of another type is replaced by the identity.
  image->GetPropertyList()->ReplaceProperty(Helper::MEASUREMENTFRAMEPROPERTYNAME, vorn::StringProperty::New("1 0 0"));
  // This run starts from an image that the first one already completed, with only the frame
  // spoilt.
  InitializeQuietly(image);
  EXPECT_NE(dynamic_cast<vorn::MeasurementFrameProperty *>(
                image->GetProperty(Helper::MEASUREMENTFRAMEPROPERTYNAME).GetPointer()),
            nullptr);
  EXPECT_EQ(Helper::GetMeasurementFrame(image), vorn::testing::Identity());
}

TEST(DiffusionPropertyHelper, InitializeImageKeepsAFalseFlagAndLetsOriginalDirectionsWin)
{
  // Rotated 90 degrees about z; the rotation flag is off, so the corrected
  // directions are the original ones times the frame only.
  auto image = vorn::testing::VectorImage(2, vorn::testing::Rotation(2, 90));
  Helper::SetReferenceBValue(image, 1000);
  Helper::SetApplyMatrixToGradients(image, false);
  // Multiplying by this frame changes the sign of z and nothing else, so its effect is easy to
  // tell from that of the image rotation.
  vorn::MeasurementFrameType flipZ = vorn::testing::Identity();
  flipZ(2, 2) = -1;
  Helper::SetMeasurementFrame(image, flipZ);
  Helper::SetOriginalGradientContainer(image, Directions({{1, 0, 0}, {0, 0.6, 0.8}}));
  Helper::SetGradientContainer(image, Directions({{5, 5, 5}, {5, 5, 5}})); // overwritten: the original ones win
  InitializeQuietly(image);

  // Starts as true so that a false result can only come from the stored flag.
  bool applyMatrix = true;
  ASSERT_TRUE(image->GetPropertyList()->GetBoolProperty(Helper::APPLY_MATRIX_TO_GRADIENTS, applyMatrix));
  EXPECT_FALSE(applyMatrix);
  const auto &result = Helper::GetGradientContainer(image)->CastToSTLConstContainer();
  ASSERT_EQ(result.size(), 2u);
  // If the image rotation had been applied, this direction would have left the x axis. The second
  // one shows that the frame was applied: (0, 0.6, 0.8) becomes (0, 0.6, -0.8).
  EXPECT_EQ(result[0], GradientDirectionType(1, 0, 0));
  EXPECT_EQ(result[1], GradientDirectionType(0, 0.6, -0.8));
  EXPECT_EQ(Helper::GetMeasurementFrame(image), flipZ);
}

TEST(DiffusionPropertyHelper, CopyPropertiesClonesTheListOptionallyWithoutOriginalDirections)
{
  for (const bool drop : {true, false})
  {
    SCOPED_TRACE(drop ? "dropping" : "keeping");
    auto source = vorn::testing::VectorImage(2);
    Helper::SetReferenceBValue(source, 1000);
    Helper::SetGradientContainer(source, Directions({{1, 0, 0}, {0, 1, 0}}));
    Helper::SetOriginalGradientContainer(source, Directions({{0, 1, 0}, {1, 0, 0}}));
    auto target = vorn::Image::New();
    // This property exists only in the target and has to vanish, because the copy replaces the
    // whole list and does not merge the two.
    target->GetPropertyList()->SetStringProperty("target.only", "gone");

    Helper::CopyProperties(source, target, drop);
    EXPECT_EQ(target->GetProperty("target.only"), nullptr);
    EXPECT_NE(target->GetPropertyList(), source->GetPropertyList());
    EXPECT_EQ(Helper::GetReferenceBValue(target), 1000);
    EXPECT_NE(target->GetProperty(Helper::GRADIENTCONTAINERPROPERTYNAME),
              source->GetProperty(Helper::GRADIENTCONTAINERPROPERTYNAME))
        << "the properties are clones";
    // The original directions are missing from the target exactly when dropping was asked for.
    EXPECT_EQ(Helper::GetOriginalGradientContainer(target) == nullptr, drop);
    EXPECT_NE(Helper::GetOriginalGradientContainer(source), nullptr) << "the source keeps its own";
    // Changing the target afterwards must leave the source at 1000, which would fail if the two
    // images shared a list.
    Helper::SetReferenceBValue(target, 5);
    EXPECT_EQ(Helper::GetReferenceBValue(source), 1000);
  }
}

TEST(DiffusionPropertyHelper, CopyDICOMPropertiesSharesExactlyTheDICOMKeys)
{
  auto source = vorn::Image::New();
  // The near misses mark the limits of the match: it is case-sensitive and needs the dot after
  // DICOM, so "dicom.x", "DICOMX" and plain "DICOM" stay behind. Each value equals its key.
  for (const char *key : {"DICOM.0010.0010", "DICOM.0008.103E", "dicom.x", "DICOMX", "DICOM", "DWMRI.Modality"})
    source->GetPropertyList()->SetStringProperty(key, key);
  auto target = vorn::Image::New();
  // An existing entry under a copied key is overwritten, while an unrelated one stays. This
  // differs from CopyProperties, which discards the target's own list.
  target->GetPropertyList()->SetStringProperty("DICOM.0010.0010", "old");
  target->GetPropertyList()->SetStringProperty("kept", "yes");

  Helper::CopyDICOMProperties(source, target);
  const auto *map = target->GetPropertyList()->GetMap();
  std::vector<std::string> keys;
  for (const auto &entry : *map)
    keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"DICOM.0008.103E", "DICOM.0010.0010", "kept"}));
  // Nothing is cloned here, so a later change made inside this property object shows in both
  // images.
  EXPECT_EQ(target->GetProperty("DICOM.0010.0010"), source->GetProperty("DICOM.0010.0010")) << "the same object";
}

TEST(DiffusionPropertyHelper, ItkVectorImageHasTheVoxelsChannelsAndGeometry)
{
  auto image = vorn::testing::VectorImage(4, vorn::testing::Rotation(0, 30), {0.7, 1.3, 2});
  auto itkImage = Helper::GetItkVectorImage(image);
  // Has to hold before channel 3 is read below, hence an assertion that ends the test.
  ASSERT_EQ(itkImage->GetNumberOfComponentsPerPixel(), 4u);
  EXPECT_EQ(itkImage->GetLargestPossibleRegion().GetSize()[2], 3u);
  EXPECT_NEAR(itkImage->GetSpacing()[1], 1.3, 1e-12);
  // For a turn of 30 degrees about x, row 2, column 1 of the direction matrix is sin(30°) = 0.5.
  EXPECT_NEAR(itkImage->GetDirection()[2][1], std::sin(M_PI / 6), 1e-12);
  itk::Index<3> index = {{1, 2, 0}};
  const auto pixel = itkImage->GetPixel(index);
  // The expected value is ten times the voxel number plus the channel. With three voxels in a row,
  // index (1, 2, 0) is voxel 1 + 2 * 3 = 7, so channel 3 holds 73.
  EXPECT_EQ(pixel[3], 10 * (1 + 2 * 3) + 3);
}

TEST(DiffusionPropertyHelper, SetupPropertiesRegistersTheDescriptionsAndPersistenceKeys)
{
  // Fresh services ranked above the built-in ones, so that exactly what the
  // helper registers can be seen.
  us::ModuleContext *context = us::GetModuleContext();
  vorn::PropertyDescriptions descriptions;
  vorn::PropertyPersistence persistence;
  auto d = context->RegisterService<vorn::PropertyDescriptions>(&descriptions,
                                                                {{us::ServiceConstants::SERVICE_RANKING(), 100}});
  auto p = context->RegisterService<vorn::PropertyPersistence>(&persistence,
                                                               {{us::ServiceConstants::SERVICE_RANKING(), 100}});
  // Confirms that the ranking works. Otherwise the helper would fill other services and the checks
  // below would look at the wrong objects.
  ASSERT_EQ(vorn::CoreServices::GetPropertyDescriptions(context), &descriptions);

  // A description is not overwritten; a persistence info is.
  descriptions.AddDescription("DWMRI.Modality", "described before");
  auto earlier = vorn::PropertyPersistenceInfo::New();
  // Uses the name of a property the helper registers, but with another key, so it is visible
  // whether this entry survives.
  earlier->SetNameAndKey("DWMRI.ReferenceBValue", "earlier key");
  persistence.AddInfo(earlier);

  Helper::SetupProperties();
  // Unregistering comes before the checks below because a failed assertion leaves the test at
  // once, and the registrations would then refer to destroyed local objects. The objects
  // themselves can still be read until the test ends.
  d.Unregister();
  p.Unregister();

  const std::pair<const char *, const char *> texts[] = {
      {"DWMRI.BValueMap", "This map stores which b values belong to which gradients."},
      {"DWMRI.OriginalGradientDirections",
       "The original gradients used during acquisition. This property may be empty."},
      {"DWMRI.ReferenceBValue", "The reference b value the gradients are normalized to."},
      {"DWMRI.MeasurementFrame", "The measurment frame used during acquisition."},
      {"DWMRI.GradientDirections", "The gradients after applying measurement frame and image matrix."},
      {"DWMRI.Modality", "described before"},
      {"DWMRI.ApplyMatrixToGradients", ""},
      {"DWMRI.ApplyMfToGradients", ""},
  };
  for (const auto &text : texts)
    EXPECT_EQ(descriptions.GetDescription(text.first), text.second) << text.first;

  // Maps each property name to the key it is stored under, which differs from the name. The search
  // below goes from key to name and expects exactly one match.
  const std::pair<const char *, const char *> keys[] = {
      {"DWMRI.ReferenceBValue", "DWMRI_b-value"},
      {"DWMRI.MeasurementFrame", "measurement frame"},
      {"DWMRI.GradientDirections", "DWMRI_gradient"},
      {"DWMRI.Modality", "modality"},
  };
  for (const auto &key : keys)
  {
    const auto infos = persistence.GetInfoByKey(key.second);
    ASSERT_EQ(infos.size(), 1u) << key.second;
    EXPECT_EQ(infos[0]->GetName(), key.first);
  }
  // These properties must have no persistence entry at all, unlike the four above.
  for (const char *none : {"DWMRI.OriginalGradientDirections",
                           "DWMRI.BValueMap",
                           "DWMRI.ApplyMatrixToGradients",
                           "DWMRI.ApplyMfToGradients"})
    EXPECT_TRUE(persistence.GetInfo(none).empty()) << none;
  // The entry made before the setup is gone, since the helper's entry for the same name took its
  // place.
  EXPECT_TRUE(persistence.GetInfoByKey("earlier key").empty());
}

TEST(DiffusionPropertyHelper, SetupPropertiesReachesTheCoreServices)
{
  // No services of the test's own are registered here, so the lookup without a context has to find
  // what the helper stored in the regular ones.
  Helper::SetupProperties();
  EXPECT_EQ(vorn::CoreServices::GetPropertyDescriptions()->GetDescription("DWMRI.MeasurementFrame"),
            "The measurment frame used during acquisition.");
  // The size is asserted first because the next check reads element 0.
  ASSERT_EQ(vorn::CoreServices::GetPropertyPersistence()->GetInfo("DWMRI.GradientDirections").size(), 1u);
  EXPECT_EQ(vorn::CoreServices::GetPropertyPersistence()->GetInfo("DWMRI.GradientDirections")[0]->GetKey(),
            "DWMRI_gradient");
}
