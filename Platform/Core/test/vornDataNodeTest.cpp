/*
 * Pins down how a data node finds and stores names and properties across three places: the list of
 * a renderer, the node's own list and the properties of its data. A lookup takes the first place
 * that has the key, in that order, while a new name goes to the data if that has a string "name",
 * and otherwise to the node. Overwriting changes the existing property object instead of
 * exchanging it.
 */
#include "vornBoolProperty.h"
#include "vornDataNode.h"
#include "vornImage.h"
#include "vornIntProperty.h"
#include "vornStringProperty.h"

#include <gtest/gtest.h>

namespace
{
  // A made-up address that serves only as a key for the renderer's list; it must never be
  // dereferenced.
  const auto *const Renderer = reinterpret_cast<const vorn::BaseRenderer *>(0x10);

  /** Counts the calls of the C-string overload, which the string one must reach virtually. */
  class CountingNode : public vorn::DataNode
  {
  public:
    vornClassMacro(CountingNode, vorn::DataNode);
    itkFactorylessNewMacro(Self);
    using vorn::DataNode::SetName;
    // Overriding one overload hides the others of that name, hence the using declaration, which
    // keeps the std::string version callable.
    void SetName(const char *name) override
    {
      ++calls;
      vorn::DataNode::SetName(name);
    }
    int calls = 0;
  };
} // namespace

TEST(DataNode, SetNameWritesToTheDataWhenItHasAStringName)
{
  auto node = vorn::DataNode::New();
  // Null is ignored and creates no property, whereas an empty string further down does clear the
  // name.
  node->SetName(static_cast<const char *>(nullptr));
  EXPECT_EQ(node->GetPropertyList()->GetProperty("name"), nullptr);
  node->SetName("plain");
  EXPECT_EQ(node->GetName(), "plain");

  auto image = vorn::Image::New();
  auto dataName = vorn::StringProperty::New("data");
  image->SetProperty("name", dataName);
  node->SetData(image);
  EXPECT_EQ(node->GetName(), "data");
  node->SetName(std::string("renamed"));
  EXPECT_EQ(dataName->GetValue(), "renamed");
  std::string own;
  // The node's own name was only covered by that of the data: "renamed" went to the image and
  // "plain" is still in the node's list.
  node->GetPropertyList()->GetStringProperty("name", own);
  EXPECT_EQ(own, "plain");
  const auto time = dataName->GetMTime();
  node->SetName("renamed");
  // Setting an equal value must not touch the modification time, or everything that watches it
  // would update for nothing.
  EXPECT_EQ(dataName->GetMTime(), time);
  node->SetName(std::string());
  EXPECT_EQ(dataName->GetValue(), "");

  // A "name" of another type on the data is left alone.
  auto other = vorn::Image::New();
  other->SetProperty("name", vorn::IntProperty::New(3));
  auto second = vorn::DataNode::New();
  second->SetData(other);
  second->SetName("node");
  EXPECT_EQ(dynamic_cast<vorn::IntProperty *>(other->GetProperty("name").GetPointer())->GetValue(), 3);
  EXPECT_EQ(second->GetName(), "node");

  auto counting = CountingNode::New();
  counting->SetName(std::string("x"));
  EXPECT_EQ(counting->calls, 1);
}

TEST(DataNode, LookupGoesRendererThenNodeThenData)
{
  auto node = vorn::DataNode::New();
  auto image = vorn::Image::New();
  image->SetProperty("k", vorn::IntProperty::New(1));
  node->SetData(image);
  int value = 0;
  EXPECT_TRUE(node->GetIntProperty("k", value, Renderer));
  EXPECT_EQ(value, 1);
  // The last argument switches off the fallback to the data, the only place that has "k" so far.
  EXPECT_EQ(node->GetProperty("k", nullptr, false), nullptr);

  node->SetIntProperty("k", 2);
  node->SetIntProperty("k", 3, Renderer);
  node->GetIntProperty("k", value);
  EXPECT_EQ(value, 2);
  node->GetIntProperty("k", value, Renderer);
  EXPECT_EQ(value, 3);

  // Replacing the data keeps the node's name and properties.
  node->SetName("kept");
  // The new image has no "k", so the value 2 can only come from the node itself.
  node->SetData(vorn::Image::New());
  EXPECT_EQ(node->GetName(), "kept");
  node->GetIntProperty("k", value);
  EXPECT_EQ(value, 2);

  float f = 7.0f;
  EXPECT_FALSE(node->GetFloatProperty("k", f));
  // A failed lookup leaves the output as it was, so callers can preset a default.
  EXPECT_EQ(f, 7.0f);
}

TEST(DataNode, AddPropertyOverwritesOnlyWhenAskedAndVisibilityDefaultsOn)
{
  auto node = vorn::DataNode::New();
  auto first = vorn::BoolProperty::New(true);
  node->AddProperty("b", first);
  node->AddProperty("b", vorn::BoolProperty::New(false));
  EXPECT_TRUE(first->GetValue());
  node->AddProperty("b", vorn::BoolProperty::New(false), nullptr, true);
  // The value false is written into the property object already stored, which is why the pointer
  // held here sees the change.
  EXPECT_FALSE(first->GetValue());

  EXPECT_TRUE(node->GetVisibility());
  EXPECT_TRUE(node->GetVisibility(Renderer));
  node->SetVisibility(false, Renderer);
  EXPECT_FALSE(node->GetVisibility(Renderer));
  // Hiding the node for one renderer leaves the general setting untouched.
  EXPECT_TRUE(node->GetVisibility());
}
