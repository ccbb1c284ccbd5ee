/*
 * Exercises the shared core object factory through a test factory that supplies mappers, default
 * properties and file extensions for image nodes. Requests go to the core or to a data node, which
 * pass them on to the registered extra factories; the node then keeps the mapper it was given in a
 * slot. The core is one instance for the whole process, so the cases that register a factory
 * remove it again at their end. Defaults are fetched when data is set on a node, which makes the
 * order of registering and setting data matter.
 */
#include "vornCoreObjectFactory.h"
#include "vornDataNode.h"
#include "vornImage.h"
#include "vornStringProperty.h"

#include <gtest/gtest.h>

namespace
{
  class TestMapper : public vorn::Mapper
  {
  public:
    vornClassMacro(TestMapper, vorn::Mapper);
    itkFactorylessNewMacro(Self);
    // Records the slot the factory was asked for, so a case can tell the 2D mapper from the 3D
    // one.
    vorn::MapperSlotId slot = 0;

  protected:
    TestMapper() = default;
  };

  /** Mappers and defaults for image nodes, as a module's factory gives them. */
  class TestImageFactory : public vorn::CoreObjectFactoryBase
  {
  public:
    vornClassMacro(TestImageFactory, vorn::CoreObjectFactoryBase);
    itkFactorylessNewMacro(Self);

    vorn::Mapper::Pointer CreateMapper(vorn::DataNode *node, vorn::MapperSlotId slotId) override
    {
      // The class name must match exactly, so an image subclass that reports its own name gets no
      // mapper here, although SetDefaultProperties accepts it through its dynamic_cast.
      if (!node || !node->GetData() || std::string(node->GetData()->GetNameOfClass()) != "Image" ||
          (slotId != vorn::Mapper::Standard2D && slotId != vorn::Mapper::Standard3D))
        return nullptr;
      auto mapper = TestMapper::New();
      mapper->slot = slotId;
      mapper->SetDataNode(node);
      // The returned smart pointer takes its own reference before the local one is released, which
      // keeps the new mapper alive.
      return mapper.GetPointer();
    }

    void SetDefaultProperties(vorn::DataNode *node) override
    {
      // AddProperty is called without its overwrite argument, so an opacity already on the node
      // stays. The cast also yields null for a node without data.
      if (node && dynamic_cast<vorn::Image *>(node->GetData()))
        node->AddProperty("opacity", vorn::StringProperty::New("1"));
    }

  protected:
    TestImageFactory()
    {
      // Two extensions share one description, so the dialog text has to group them into a single
      // entry.
      m_FileExtensionsMap = {{"*.dti", "Tensor Images"}, {"*.hdti", "Tensor Images"}, {"*.odf", "ODF Images"}};
      m_SaveFileExtensionsMap = {{"*.dti", "Tensor Images"}};
    }
  };
} // namespace

TEST(CoreObjectFactoryTest, AnAddedFactoryServesUntilItIsRemoved)
{
  auto core = vorn::CoreObjectFactory::GetInstance();
  ASSERT_EQ(core, vorn::CoreObjectFactory::GetInstance());
  EXPECT_STREQ(core->GetDescription(), "Core Object Factory");

  auto node = vorn::DataNode::New();
  node->SetData(vorn::Image::New());
  // Counted relative to the start, because the shared core may already hold other factories.
  const std::size_t before = core->GetExtraFactories().size();
  EXPECT_FALSE(core->CreateMapper(node, vorn::Mapper::Standard2D));

  auto factory = TestImageFactory::New();
  core->RegisterExtraFactory(factory);
  core->RegisterExtraFactory(factory); // added once
  core->RegisterExtraFactory(nullptr);
  EXPECT_EQ(core->GetExtraFactories().size(), before + 1);

  for (vorn::MapperSlotId slot : {vorn::Mapper::Standard2D, vorn::Mapper::Standard3D})
  {
    const vorn::Mapper::Pointer created = core->CreateMapper(node, slot);
    auto *mapper = dynamic_cast<TestMapper *>(created.GetPointer());
    ASSERT_NE(mapper, nullptr);
    EXPECT_EQ(mapper->slot, slot);
    EXPECT_EQ(mapper->GetDataNode(), node.GetPointer());
  }
  // Slot 3 is neither of the two the test factory serves, so it returns null and the core has no
  // mapper to give.
  EXPECT_FALSE(core->CreateMapper(node, 3));
  EXPECT_FALSE(core->CreateMapper(vorn::DataNode::New(), vorn::Mapper::Standard2D)) << "a node without data";

  node->SetStringProperty("opacity", "0.5");
  core->SetDefaultProperties(node);
  std::string opacity;
  EXPECT_TRUE(node->GetStringProperty("opacity", opacity));
  EXPECT_EQ(opacity, "0.5") << "defaults keep what the node has";

  // Entries follow the order of the extensions, not of the descriptions: *.dti comes first and
  // pulls *.hdti into its group, then *.odf follows, although "ODF" sorts before "Tensor".
  EXPECT_EQ(core->GetFileExtensions(), "Tensor Images (*.dti *.hdti);;ODF Images (*.odf)");
  EXPECT_EQ(core->GetSaveFileExtensions(), "Tensor Images (*.dti)");
  EXPECT_EQ(core->GetFileExtensionsMap().size(), 3u);

  core->UnRegisterExtraFactory(factory);
  core->UnRegisterExtraFactory(factory); // a second removal is harmless
  EXPECT_EQ(core->GetExtraFactories().size(), before);
  EXPECT_FALSE(core->CreateMapper(node, vorn::Mapper::Standard2D));
  EXPECT_EQ(core->GetFileExtensions(), "");

  // Starts with old text to show that the output is replaced, not appended to, even for an empty
  // map.
  std::string text = "stale";
  vorn::CoreObjectFactoryBase::CreateFileExtensions({}, text);
  EXPECT_EQ(text, "");
}

TEST(CoreObjectFactoryTest, AMapperDoesNotKeepItsNodeAlive)
{
  // The mapper outlives the node on purpose: the inner block drops the last reference to the node,
  // and the mapper must then answer null rather than hold a dangling pointer.
  auto mapper = TestMapper::New();
  {
    auto node = vorn::DataNode::New();
    mapper->SetDataNode(node);
    EXPECT_EQ(mapper->GetDataNode(), node.GetPointer());
  }
  EXPECT_EQ(mapper->GetDataNode(), nullptr);
}

namespace
{
  // Data that is no image, so the test factory has neither a mapper nor defaults for it.
  class OtherData : public vorn::BaseData
  {
  public:
    vornClassMacro(OtherData, vorn::BaseData);
    itkFactorylessNewMacro(Self);
  };
} // namespace

// A node asks the factories for its mapper once per slot; new data of another
// class drops the mappers and brings that class's defaults, data of the same
// class keeps both the mappers and what the user set.
TEST(CoreObjectFactoryTest, NodeMapperSlotsAndDefaultsFollowTheKindOfData)
{
  auto core = vorn::CoreObjectFactory::GetInstance();
  auto factory = TestImageFactory::New();
  // Has to come before SetData, which is the moment the node asks for the defaults checked below.
  core->RegisterExtraFactory(factory);

  auto node = vorn::DataNode::New();
  EXPECT_EQ(node->GetMapper(vorn::Mapper::Standard2D), nullptr) << "no data";
  node->SetData(vorn::Image::New());
  std::string opacity;
  EXPECT_TRUE(node->GetStringProperty("opacity", opacity)) << "defaults of the new kind";
  vorn::Mapper *mapper = node->GetMapper(vorn::Mapper::Standard2D);
  ASSERT_NE(mapper, nullptr);
  EXPECT_EQ(node->GetMapper(vorn::Mapper::Standard2D), mapper) << "created once";
  EXPECT_EQ(mapper->GetDataNode(), node.GetPointer());
  EXPECT_EQ(node->GetMapper(3), nullptr);

  node->SetStringProperty("opacity", "0.25");
  node->SetData(vorn::Image::New());
  EXPECT_EQ(node->GetMapper(vorn::Mapper::Standard2D), mapper) << "same kind keeps the mapper";
  EXPECT_TRUE(node->GetStringProperty("opacity", opacity));
  EXPECT_EQ(opacity, "0.25") << "same kind keeps the user's setting";

  // The node gives up its mapper here, so the raw pointer taken above must not be used any more.
  node->SetData(OtherData::New());
  EXPECT_EQ(node->GetMapper(vorn::Mapper::Standard2D), nullptr) << "another kind drops the mapper";

  auto own = TestMapper::New();
  // A mapper set by hand fills its slot without the factories, even for data they do not serve,
  // and is linked to the node in the same call.
  node->SetMapper(vorn::Mapper::Standard3D, own);
  EXPECT_EQ(node->GetMapper(vorn::Mapper::Standard3D), own.GetPointer());
  EXPECT_EQ(own->GetDataNode(), node.GetPointer());
  // Null empties the slot. The next request goes to the factories again and gets nothing for
  // OtherData.
  node->SetMapper(vorn::Mapper::Standard3D, nullptr);
  EXPECT_EQ(node->GetMapper(vorn::Mapper::Standard3D), nullptr);
  core->UnRegisterExtraFactory(factory);
}
