// What the workbench needs of the core: storage events, the selection flag,
// reorienting a geometry without changing its spacing, enumeration properties.
#include "vornGeometry3D.h"
#include "vornDataNode.h"
#include "vornException.h"
#include "vornResliceMethodProperty.h"
#include "vornStandaloneDataStorage.h"

#include <gtest/gtest.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>

#include <string>
#include <vector>

namespace
{
  vorn::DataNode::Pointer Named(const std::string &name)
  {
    auto node = vorn::DataNode::New();
    node->SetName(name);
    return node;
  }
} // namespace

TEST(DataStorageEvents, AddAfterInsertionRemoveBeforeRemoval)
{
  auto storage = vorn::StandaloneDataStorage::New();
  std::vector<std::string> log;
  const auto addTag = storage->AddNodeAddedListener(
    [&](const vorn::DataNode *node)
    { log.push_back("add " + node->GetName() + (storage->Exists(node) ? " in" : " out")); });
  const auto removeTag = storage->AddNodeRemovedListener(
    [&](const vorn::DataNode *node)
    { log.push_back("remove " + node->GetName() + (storage->Exists(node) ? " in" : " out")); });

  auto a = Named("a");
  storage->Add(a);
  storage->Remove(a);
  storage->Remove(a); // not in the storage: no event
  EXPECT_EQ((std::vector<std::string>{"add a in", "remove a in"}), log);

  // A failed add announces nothing; removed listeners are not called again.
  EXPECT_THROW(storage->Add(nullptr), vorn::Exception);
  storage->RemoveNodeListener(addTag);
  storage->RemoveNodeListener(removeTag);
  storage->Add(Named("b"));
  EXPECT_EQ(2u, log.size());
}

TEST(DataStorageEvents, ListenerMayRemoveItselfAndTheNode)
{
  auto storage = vorn::StandaloneDataStorage::New();
  int calls = 0;
  // Declared before the listener and captured by reference, because the tag is known only once
  // AddNodeAddedListener has returned, while the listener reads it later, when a node is added.
  unsigned long tag = 0;
  tag = storage->AddNodeAddedListener(
    [&](const vorn::DataNode *node)
    {
      ++calls;
      storage->RemoveNodeListener(tag);
      storage->Remove(node);
    });
  auto a = Named("a");
  storage->Add(a);
  storage->Add(Named("b"));
  // Adding a calls the listener, which removes itself and a; adding b then calls nobody, so b is
  // the one node left.
  EXPECT_EQ(1, calls);
  EXPECT_FALSE(storage->Exists(a));
  EXPECT_EQ(1u, storage->GetAll()->size());
}

TEST(DataNodeSelection, SelectedFlag)
{
  auto node = vorn::DataNode::New();
  EXPECT_FALSE(node->IsSelected());
  node->SetSelected(true);
  EXPECT_TRUE(node->IsSelected());
  bool value = false;
  // The flag is kept as the bool property "selected", so it can be read by that name too.
  EXPECT_TRUE(node->GetBoolProperty("selected", value));
  EXPECT_TRUE(value);
}

TEST(BaseGeometryTransform, VtkMatrixWithoutChangingSpacing)
{
  auto geometry = vorn::Geometry3D::New();
  geometry->SetSpacing(vorn::Vector3D(std::array<double, 3>{2, 3, 4}.data()));
  vtkNew<vtkMatrix4x4> matrix; // a rotation of 90 degrees around z, scaled by 10, moved by (1, 2, 3)
  // A new vtkMatrix4x4 is the identity; without this the ones at (0, 0) and (1, 1) would stay and
  // spoil the rotation.
  matrix->Zero();
  matrix->SetElement(0, 1, -10);
  matrix->SetElement(1, 0, 10);
  matrix->SetElement(2, 2, 10);
  matrix->SetElement(0, 3, 1);
  matrix->SetElement(1, 3, 2);
  matrix->SetElement(2, 3, 3);
  matrix->SetElement(3, 3, 1);
  geometry->SetIndexToWorldTransformByVtkMatrixWithoutChangingSpacing(matrix);
  const vorn::Vector3D spacing = geometry->GetSpacing();
  EXPECT_NEAR(2, spacing[0], 1e-12);
  EXPECT_NEAR(3, spacing[1], 1e-12);
  EXPECT_NEAR(4, spacing[2], 1e-12);
  // Each column keeps its direction but takes the old spacing as its length: column 0, (0, 10, 0),
  // becomes (0, 2, 0), and column 1, (-10, 0, 0), becomes (-3, 0, 0).
  EXPECT_NEAR(2, geometry->GetMatrixColumn(0)[1], 1e-12);
  EXPECT_NEAR(-3, geometry->GetMatrixColumn(1)[0], 1e-12);
  EXPECT_NEAR(3, geometry->GetOrigin()[2], 1e-12);

  matrix->SetElement(0, 1, 0); // a zero column has no direction
  matrix->SetElement(1, 1, 0);
  EXPECT_THROW(geometry->SetIndexToWorldTransformByVtkMatrixWithoutChangingSpacing(matrix), vorn::Exception);
  // The refused matrix has changed nothing: column 1 is still the one from the first call.
  EXPECT_NEAR(-3, geometry->GetMatrixColumn(1)[0], 1e-12);
}

TEST(EnumerationProperties, ResliceMethod)
{
  struct Case
  {
    unsigned int id;
    unsigned int selected;
    std::string name;
  };
  // 7 is no known id, so the property falls back to 0, "disabled".
  for (const Case &c : std::vector<Case>{{0, 0, "disabled"}, {1, 1, "mip"}, {2, 2, "sum"}, {3, 3, "weighted"}, {7, 0, "disabled"}})
  {
    auto property = vorn::ResliceMethodProperty::New(c.id);
    EXPECT_EQ(c.selected, property->GetValueAsId()) << c.id;
    EXPECT_EQ(c.name, property->GetValueAsString()) << c.id;
  }
  auto property = vorn::ResliceMethodProperty::New(2);
  // An unknown name is refused with false and no exception.
  EXPECT_FALSE(property->SetValue(std::string("max")));
  EXPECT_TRUE(property->SetValue(std::string("mip")));
  EXPECT_EQ(1u, property->GetValueAsId());
  const auto modified = property->GetMTime();
  // Setting the value it already has succeeds but leaves the modification time alone.
  EXPECT_TRUE(property->SetValue(1u));
  EXPECT_EQ(modified, property->GetMTime());

  // A clone keeps its class and value; equality compares class and value.
  auto copy = property->Clone();
  EXPECT_STREQ("ResliceMethodProperty", copy->GetNameOfClass());
  EXPECT_TRUE(*copy == *property);
  // Changes the clone only; the original keeps 1, so the two now differ.
  copy->SetValue(3u);
  EXPECT_FALSE(*copy == *property);
  auto plain = vorn::EnumerationProperty::New();
  EXPECT_FALSE(*plain == *property);
  // Names and ids must both be unique: "a" is taken in the second call, 4 in the third.
  EXPECT_TRUE(plain->AddEnum("a", 4));
  EXPECT_FALSE(plain->AddEnum("a", 5));
  EXPECT_FALSE(plain->AddEnum("b", 4));
}
