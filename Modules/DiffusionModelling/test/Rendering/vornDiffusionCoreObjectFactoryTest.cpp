/*
 * Checks which mappers and default properties the diffusion object factory gives to each kind of
 * data. ModelOfClass turns a class name into a small data object and Node wraps it, so the tests
 * can run over tables of names. The mapper and default tests call a factory of their own directly,
 * while the slot test goes through the node and the globally registered factories. Data the
 * factory does not handle and nodes without data run through the same checks, expecting no mapper
 * and no properties.
 */
#include "vornOdfMapperTestFixtures.h"

#include "vornCompositeMapper.h"
#include "vornCoreObjectFactory.h"
#include "vornDiffusionCoreObjectFactory.h"
#include "vornFiberBundle.h"
#include "vornFloatProperty.h"
#include "vornLevelWindowProperty.h"
#include "vornOdfImage.h"
#include "vornPeakImage.h"
#include "vornPeakImageMapper2D.h"
#include "vornPeakImageMapper3D.h"
#include "vornShImage.h"
#include "vornTensorImage.h"
#include "vornVolumeMapperVtkSmart3D.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
  using namespace vorn::testing::odf;

  // Builds a 2 x 2 x 2 object for the image names. A name outside the list, such as "none" in the
  // tables below, gives null, which the tests use for a node without data.
  vorn::BaseData::Pointer ModelOfClass(const std::string &name)
  {
    const Size size{{2, 2, 2}};
    const Spacing spacing{{1, 1, 1}};
    if (name == "OdfImage")
      return Model<vorn::OdfImage, itk::Vector<float, 252>>(size, spacing, [](auto &) {
               return Values<252>([](unsigned int) { return 1.0f; });
             }).GetPointer();
    if (name == "TensorImage")
      return Model<vorn::TensorImage, Tensor>(size, spacing, [](auto &) { return MakeTensor(1, 0, 0, 1, 0, 1); })
        .GetPointer();
    // Only the first of the 15 coefficients is set.
    if (name == "ShImage")
      return Model<vorn::ShImage, itk::Vector<float, 15>>(size, spacing, [](auto &) {
               return Values<15>([](unsigned int i) { return i == 0 ? 1.0f : 0.0f; });
             }).GetPointer();
    if (name == "PeakImage")
    {
      // Peak images are four-dimensional here: the last extent, 3, holds the components, so the
      // buffer has 2 * 2 * 2 * 3 = 24 floats.
      auto peaks = vorn::PeakImage::ItkPeakImageType::New();
      peaks->SetRegions(vorn::PeakImage::ItkPeakImageType::RegionType(vorn::PeakImage::ItkPeakImageType::SizeType{{2, 2, 2, 3}}));
      peaks->Allocate();
      peaks->FillBuffer(0.5f);
      return vorn::testing::models::ModelFrom<vorn::PeakImage>(peaks.GetPointer()).GetPointer();
    }
    // A plain vorn::Image with four shorts per voxel, which the factory is expected to leave
    // alone.
    if (name == "DWI")
      return Model<vorn::Image, itk::Vector<short, 4>>(size, spacing, [](auto &) {
               itk::Vector<short, 4> v;
               v.Fill(100);
               return v;
             }).GetPointer();
    if (name == "FiberBundle")
      return vorn::FiberBundle::New(nullptr).GetPointer();
    return nullptr;
  }

  // Null data gives a node on which SetData was never called, the empty-node case of the tests.
  vorn::DataNode::Pointer Node(vorn::BaseData *data)
  {
    auto node = vorn::DataNode::New();
    if (data != nullptr)
      node->SetData(data);
    return node;
  }
} // namespace

// Which mapper every class gets in slots 0 to 3.
TEST(DiffusionCoreObjectFactory, MappersByClassAndSlot)
{
  // A null slot name means that the factory must return no mapper for that slot.
  struct Case
  {
    std::string data;
    const char *slot2D;
    const char *slot3D;
  };
  const Case cases[] = {{"OdfImage", "CompositeMapper", "VolumeMapperVtkSmart3D"},
                        {"TensorImage", "CompositeMapper", "VolumeMapperVtkSmart3D"},
                        {"ShImage", "CompositeMapper", "VolumeMapperVtkSmart3D"},
                        {"PeakImage", "PeakImageMapper2D", "PeakImageMapper3D"},
                        {"DWI", nullptr, nullptr},
                        {"FiberBundle", nullptr, nullptr},
                        {"none", nullptr, nullptr}};
  auto factory = vorn::DiffusionCoreObjectFactory::New();
  EXPECT_STREQ(factory->GetNameOfClass(), "DiffusionCoreObjectFactory");
  for (const Case &c : cases)
  {
    auto data = ModelOfClass(c.data);
    for (vorn::MapperSlotId slot = 0; slot < 4; ++slot)
    {
      // A fresh node for each slot, because creating a composite also fills slot 3 of its node; a
      // reused node would carry that over into the next round.
      auto node = Node(data);
      vorn::Mapper::Pointer mapper = factory->CreateMapper(node, slot);
      // Only slots 1 and 2 can expect a mapper. For "PeakImage" slot 1 expects
      // "PeakImageMapper2D", slot 2 "PeakImageMapper3D", and slots 0 and 3 expect null. Slot 3 is
      // null even for the composite classes, since asking the factory for it directly creates
      // nothing.
      const char *expected = slot == 1 ? c.slot2D : (slot == 2 ? c.slot3D : nullptr);
      if (expected == nullptr)
      {
        EXPECT_TRUE(mapper.IsNull()) << c.data << " slot " << slot;
        // The remaining checks dereference the mapper, so a slot without one ends here.
        continue;
      }
      ASSERT_TRUE(mapper.IsNotNull()) << c.data << " slot " << slot;
      EXPECT_STREQ(mapper->GetNameOfClass(), expected) << c.data << " slot " << slot;
      EXPECT_EQ(mapper->GetDataNode(), node.GetPointer());
      auto *composite = dynamic_cast<vorn::CompositeMapper *>(mapper.GetPointer());
      if (composite != nullptr)
      {
        // The composite's image mapper is also the node's slot-3 mapper.
        EXPECT_EQ(node->GetMapper(vorn::DiffusionCoreObjectFactory::ImageMapperSlot), composite->GetImageMapper());
        // Both inner mappers must be bound to the node as well, not only the composite that holds
        // them.
        EXPECT_EQ(composite->GetImageMapper()->GetDataNode(), node.GetPointer());
        EXPECT_EQ(composite->GetOdfMapper()->GetDataNode(), node.GetPointer());
      }
    }
  }
}

// Asks the node for its mappers instead of calling the factory, so it depends on the registration
// being in effect.
TEST(DiffusionCoreObjectFactory, NodeSlotsThroughTheCoreFactory)
{
  // The library registered the factory as it loaded.
  bool registered = false;
  // Accumulates over the whole list, so the position of the factory among the others does not
  // matter.
  for (const auto &factory : vorn::CoreObjectFactory::GetInstance()->GetExtraFactories())
    registered = registered || std::string(factory->GetNameOfClass()) == "DiffusionCoreObjectFactory";
  EXPECT_TRUE(registered);

  auto node = Node(ModelOfClass("ShImage"));
  // This request has to precede the one for slot 3, because creating the composite is what puts a
  // mapper there.
  auto *composite = dynamic_cast<vorn::CompositeMapper *>(node->GetMapper(vorn::Mapper::Standard2D));
  ASSERT_NE(composite, nullptr);
  EXPECT_EQ(node->GetMapper(3), composite->GetImageMapper()) << "slot 3 after a slot-1 request";
  EXPECT_STREQ(node->GetMapper(3)->GetNameOfClass(), "CopyImageMapper2D");

  auto peaks = Node(ModelOfClass("PeakImage"));
  EXPECT_STREQ(peaks->GetMapper(vorn::Mapper::Standard2D)->GetNameOfClass(), "PeakImageMapper2D");
  EXPECT_EQ(peaks->GetMapper(3), nullptr) << "peaks leave slot 3 alone";
}

// Covers three cases in turn: defaults written to an emptied property list, values already present
// on a node, and data that receives no defaults.
TEST(DiffusionCoreObjectFactory, DefaultProperties)
{
  auto factory = vorn::DiffusionCoreObjectFactory::New();
  for (const char *name : {"OdfImage", "TensorImage", "ShImage"})
  {
    auto node = vorn::DataNode::New();
    // Without going through SetData's own defaults.
    auto data = ModelOfClass(name);
    node->SetData(data);
    // SetData may already have filled the list; emptying it makes sure that what is found below
    // was written by the explicit SetDefaultProperties call.
    node->GetPropertyList()->Clear();
    factory->SetDefaultProperties(node);
    float scaling = 0;
    EXPECT_TRUE(node->GetFloatProperty("Scaling", scaling)) << name;
    // Tensor images start at 3.0, the other two classes at 1.5; the colourisation bit below is
    // likewise true for tensors alone.
    EXPECT_EQ(scaling, std::string(name) == "TensorImage" ? 3.0f : 1.5f) << name;
    bool colourBit = false;
    EXPECT_TRUE(node->GetBoolProperty("DiffusionCore.Rendering.OdfVtkMapper.ColourisationModeBit", colourBit));
    EXPECT_EQ(colourBit, std::string(name) == "TensorImage") << name;
    auto *opacity = dynamic_cast<vorn::LevelWindowProperty *>(node->GetProperty("opaclevelwindow"));
    ASSERT_NE(opacity, nullptr) << name;
    EXPECT_DOUBLE_EQ(opacity->GetLevelWindow().GetRangeMin(), 0.0);
    EXPECT_DOUBLE_EQ(opacity->GetLevelWindow().GetRangeMax(), 255.0);
    // Both bounds at 0 make a window of zero width at the bottom of the 0 to 255 range.
    EXPECT_DOUBLE_EQ(opacity->GetLevelWindow().GetLowerWindowBound(), 0.0);
    EXPECT_DOUBLE_EQ(opacity->GetLevelWindow().GetUpperWindowBound(), 0.0);
    EXPECT_NE(node->GetProperty("levelwindow"), nullptr) << "the image mapper's defaults";
    EXPECT_NE(node->GetProperty("ShowMaxNumber"), nullptr);
  }

  // An existing "opaclevelwindow" and colourisation bit are kept; "Scaling" is set again.
  auto node = Node(ModelOfClass("OdfImage"));
  const vorn::LevelWindow mine(10, 4);
  node->SetProperty("opaclevelwindow", vorn::LevelWindowProperty::New(mine));
  // True is the opposite of the default for an ODF image, so an overwritten bit would show. In the
  // same way 7.0 for "Scaling" differs from the 1.5 expected after the call.
  node->SetBoolProperty("DiffusionCore.Rendering.OdfVtkMapper.ColourisationModeBit", true);
  node->SetFloatProperty("Scaling", 7.0f);
  factory->SetDefaultProperties(node);
  auto *opacity = dynamic_cast<vorn::LevelWindowProperty *>(node->GetProperty("opaclevelwindow"));
  EXPECT_DOUBLE_EQ(opacity->GetLevelWindow().GetLevel(), mine.GetLevel());
  EXPECT_DOUBLE_EQ(opacity->GetLevelWindow().GetWindow(), mine.GetWindow());
  bool colourBit = false;
  node->GetBoolProperty("DiffusionCore.Rendering.OdfVtkMapper.ColourisationModeBit", colourBit);
  EXPECT_TRUE(colourBit);
  float scaling = 0;
  node->GetFloatProperty("Scaling", scaling);
  EXPECT_EQ(scaling, 1.5f);

  // Peaks: both peak mappers' defaults.
  auto peaks = vorn::DataNode::New();
  peaks->SetData(ModelOfClass("PeakImage"));
  peaks->GetPropertyList()->Clear();
  factory->SetDefaultProperties(peaks);
  // The list mixes keys from the 2D and the 3D mapper, so leaving out either mapper's defaults
  // would fail the test.
  for (const char *key : {"color", "shape.linewidth", "3DClipping", "3DClippingPlaneId", "3DClippingPlaneFlip",
                          "Enable3DPeaks"})
    EXPECT_NE(peaks->GetProperty(key), nullptr) << key;

  // Other data and empty nodes get nothing.
  for (const char *name : {"DWI", "FiberBundle", "none"})
  {
    auto other = vorn::DataNode::New();
    auto data = ModelOfClass(name);
    if (data)
      other->SetData(data);
    // Removes whatever SetData added for this data, so that an empty list at the end means the
    // factory wrote nothing.
    other->GetPropertyList()->Clear();
    factory->SetDefaultProperties(other);
    EXPECT_TRUE(other->GetPropertyList()->IsEmpty()) << name;
  }

  // The factory offers no file formats of its own, neither for reading nor for saving.
  EXPECT_EQ(factory->GetFileExtensions(), "");
  EXPECT_EQ(factory->GetSaveFileExtensions(), "");
  EXPECT_TRUE(factory->GetFileExtensionsMap().empty());
  EXPECT_TRUE(factory->GetSaveFileExtensionsMap().empty());
}
