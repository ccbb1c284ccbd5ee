/*
 * Covers the standalone data storage, its source and derivation links, and the predicates that
 * pick subsets from it. Nodes go in with optional sources, and the queries walk these links or
 * test each node with a predicate. Results come in the order the nodes were added, whatever order
 * the sources were given in or the predicates match in. The cases rely on this by joining the node
 * names into one string, so "ba" checks both content and order.
 */
#include "vornBoolProperty.h"
#include "vornDataNode.h"
#include "vornImage.h"
#include "vornNodePredicateAnd.h"
#include "vornNodePredicateDataType.h"
#include "vornNodePredicateDimension.h"
#include "vornNodePredicateNot.h"
#include "vornNodePredicateOr.h"
#include "vornNodePredicateProperty.h"
#include "vornStandaloneDataStorage.h"
#include "vornStringProperty.h"
#include "vornTNodePredicateDataType.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
  /** Two image types standing for model images. */
  class TensorLikeImage : public vorn::Image
  {
  public:
    vornClassMacro(TensorLikeImage, vorn::Image);
    itkFactorylessNewMacro(Self);
  };
  // A sibling of the tensor type, so that a predicate for one must reject the other although both
  // are images.
  class OdfLikeImage : public vorn::Image
  {
  public:
    vornClassMacro(OdfLikeImage, vorn::Image);
    itkFactorylessNewMacro(Self);
  };

  vorn::DataNode::Pointer Node(const std::string &name, vorn::BaseData *data = nullptr)
  {
    auto node = vorn::DataNode::New();
    node->SetName(name);
    // The temporary image lives until the end of this statement, so SetData has to take its own
    // reference before then.
    node->SetData(data ? data : vorn::Image::New().GetPointer());
    return node;
  }

  std::string Names(const vorn::DataStorage::SetOfObjects *set)
  {
    std::string names;
    // Dereferences each entry, so the set must not contain null nodes.
    for (const auto &node : *set)
      names += node->GetName();
    return names;
  }

  void Initialize3D(vorn::Image *image, unsigned int components = 1)
  {
    const unsigned int dims[3] = {2, 2, 2};
    // All dimensions are the same for each caller; only the component count tells the images apart
    // for the dimension predicate.
    image->Initialize(
        vorn::PixelType(
            itk::CommonEnums::IOComponent::FLOAT, itk::CommonEnums::IOPixel::VECTOR, 4, components, "float", ""),
        3,
        dims);
  }
} // namespace

TEST(DataStorage, SourcesAndDerivationsComeInStorageOrder)
{
  auto storage = vorn::StandaloneDataStorage::New();
  auto b = Node("b"), a = Node("a"), child = Node("c"), grandchild = Node("d");
  storage->Add(b);
  storage->Add(a);
  auto parents = vorn::DataStorage::SetOfObjects::New();
  parents->push_back(a); // given out of storage order
  parents->push_back(b);
  storage->Add(child, parents);
  // The links now run from a and b to c, and from c to d.
  storage->Add(grandchild, child.GetPointer());

  EXPECT_EQ(Names(storage->GetSources(child)), "ba");
  EXPECT_EQ(Names(storage->GetSources(grandchild)), "c");
  // With false the walk goes past the direct sources: d leads to c, and c to b and a, listed as
  // "bac" in storage order.
  EXPECT_EQ(Names(storage->GetSources(grandchild, nullptr, false)), "bac");
  EXPECT_EQ(Names(storage->GetDerivations(a, nullptr, false)), "cd");
  EXPECT_EQ(storage->GetNamedDerivedNode("d", a, false), grandchild.GetPointer());
  // Only direct derivations are searched by default, and d hangs on c, not on a.
  EXPECT_EQ(storage->GetNamedDerivedNode("d", a), nullptr);
  EXPECT_EQ(storage->GetNamedNode("c"), child.GetPointer());
  EXPECT_EQ(storage->GetNamedNode("missing"), nullptr);

  // Removal cuts the links on both sides without joining the ends: d loses its source and a its
  // derivation, but both stay in the storage.
  storage->Remove(child);
  EXPECT_FALSE(storage->Exists(child));
  EXPECT_EQ(Names(storage->GetSources(grandchild)), "");
  EXPECT_EQ(Names(storage->GetDerivations(a)), "");
  EXPECT_EQ(Names(storage->GetAll()), "bad");
}

TEST(DataStorage, RefusesNullRepeatedNodesAndUnknownSources)
{
  auto storage = vorn::StandaloneDataStorage::New();
  auto node = Node("n");
  EXPECT_THROW(storage->Add(nullptr), vorn::Exception);
  storage->Add(node);
  EXPECT_THROW(storage->Add(node), vorn::Exception);
  auto outsider = Node("o");
  // A source must already be in the same storage; the new node is refused along with it.
  EXPECT_THROW(storage->Add(Node("x"), outsider.GetPointer()), vorn::Exception);
  auto withNull = vorn::DataStorage::SetOfObjects::New();
  withNull->push_back(nullptr);
  EXPECT_THROW(storage->Add(Node("y"), withNull), vorn::Exception);
  // Still one node, so none of the refused calls left its node behind.
  EXPECT_EQ(storage->GetAll()->size(), 1u);
}

TEST(DataStorage, SubsetsByCombinedPredicates)
{
  auto storage = vorn::StandaloneDataStorage::New();
  auto tensor = TensorLikeImage::New();
  auto odf = OdfLikeImage::New();
  Initialize3D(tensor, 6);
  Initialize3D(odf, 252);
  // This image is never initialised, which also keeps the node out of the three-dimensional subset
  // below.
  auto hidden = Node("t2", TensorLikeImage::New());
  hidden->SetVisibility(false);
  storage->Add(Node("t1", tensor));
  storage->Add(Node("o1", odf));
  storage->Add(hidden);

  auto isTensor = vorn::TNodePredicateDataType<TensorLikeImage>::New();
  // Compares by value: the property given here is a different object from the one on the node.
  auto invisible = vorn::NodePredicateProperty::New("visible", vorn::BoolProperty::New(false));
  // The inner predicate is a temporary, so the combined one has to keep it alive for the query.
  auto visibleTensors = vorn::NodePredicateAnd::New(isTensor, vorn::NodePredicateNot::New(invisible));
  EXPECT_EQ(Names(storage->GetSubset(visibleTensors)), "t1");
  // The first operand matches t2 and the second o1, yet o1 comes first because it was added
  // earlier.
  EXPECT_EQ(Names(storage->GetSubset(
                vorn::NodePredicateOr::New(invisible, vorn::NodePredicateDataType::New("OdfLikeImage")))),
            "o1t2");
  EXPECT_EQ(Names(storage->GetSubset(vorn::NodePredicateDimension::New(3, 252))), "o1");
  // Without a component count the dimension alone decides, so the images with 6 and 252 components
  // both match.
  EXPECT_EQ(Names(storage->GetSubset(vorn::NodePredicateDimension::New(3))), "t1o1");
  // A null predicate sets no condition and gives all nodes.
  EXPECT_EQ(Names(storage->GetSubset(nullptr)), "t1o1t2");
  EXPECT_EQ(storage->GetNode(vorn::NodePredicateDataType::New("OdfLikeImage"))->GetName(), "o1");
  EXPECT_EQ(Names(storage->GetSubset(vorn::NodePredicateProperty::New("name", vorn::StringProperty::New("o1")))), "o1");
}

TEST(TNodePredicateDataType, ChecksTheDataTypeByDynamicCast)
{
  auto tensorPredicate = vorn::TNodePredicateDataType<TensorLikeImage>::New();
  auto odfPredicate = vorn::TNodePredicateDataType<OdfLikeImage>::New();
  auto imagePredicate = vorn::TNodePredicateDataType<vorn::Image>::New();
  auto tensorNode = Node("t", TensorLikeImage::New());
  EXPECT_TRUE(tensorPredicate->CheckNode(tensorNode));
  EXPECT_FALSE(odfPredicate->CheckNode(tensorNode));
  // The cast also accepts derived classes, unlike a comparison of class names.
  EXPECT_TRUE(imagePredicate->CheckNode(tensorNode));
  EXPECT_FALSE(tensorPredicate->CheckNode(nullptr));
  // A node without data is rejected like a null node, whatever the type asked for.
  EXPECT_FALSE(tensorPredicate->CheckNode(vorn::DataNode::New()));

  // The name leaves out the template argument, so it cannot tell the two predicates apart.
  EXPECT_STREQ(tensorPredicate->GetNameOfClass(), "TNodePredicateDataType");
  EXPECT_STREQ(odfPredicate->GetNameOfClass(), "TNodePredicateDataType");
  const auto hierarchy = tensorPredicate->GetClassHierarchy();
  ASSERT_EQ(hierarchy.size(), 4u);
  EXPECT_EQ(hierarchy[0], "TNodePredicateDataType");
  EXPECT_EQ(hierarchy[1], "NodePredicateBase");
  // The text of typeid names depends on the compiler, so it is computed here rather than written
  // out.
  EXPECT_EQ(hierarchy[2], typeid(itk::Object).name());
  EXPECT_EQ(hierarchy[3], typeid(itk::LightObject).name());
  EXPECT_TRUE(tensorPredicate->CreateAnother().IsNotNull());
}
