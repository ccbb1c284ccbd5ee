// Node descriptors and the node selectors.
#include "QvornDataStorageComboBox.h"
#include "QvornDataStorageComboBoxWithSelectNone.h"
#include "QvornNodeDescriptorManager.h"
#include "QvornRangeWidget.h"
#include "QvornSingleNodeSelectionWidget.h"
#include "vornViewTestHarness.h"

#include "vornImage.h"
#include "vornNodePredicateDataType.h"
#include "vornStringProperty.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{
  // Derives from vorn::Image without adding behaviour. Its own class name is the point: a data
  // type predicate can pick it out, while base-class matches still apply to it.
  class SpecialImage : public vorn::Image
  {
  public:
    vornClassMacro(SpecialImage, vorn::Image);
    itkFactorylessNewMacro(Self);
  };

  // Collects the entry texts in row order, so one comparison checks the content, the order and the
  // number of entries.
  QStringList Texts(const QComboBox &box)
  {
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
      texts << box.itemText(i);
    return texts;
  }
} // namespace

TEST(NodeDescriptors, LastAddedMatchWins)
{
  vorn::ViewTestHarness harness;
  auto *manager = QvornNodeDescriptorManager::GetInstance();
  auto plain = vorn::DataNode::New();
  plain->SetData(vorn::Image::New());
  auto special = vorn::DataNode::New();
  special->SetData(SpecialImage::New());
  auto empty = vorn::DataNode::New();

  // With no descriptor of its own yet, the derived type falls back to the one that matches its
  // base class.
  EXPECT_EQ("Image", manager->GetDescriptor(special)->GetNameOfClass());
  auto *descriptor = new QvornNodeDescriptor(
    "Special", ":/nowhere/special.png", vorn::NodePredicateDataType::New("SpecialImage").GetPointer(), manager);
  manager->AddDescriptor(descriptor);
  // Both "Image" and "Special" match this node now; the one added later decides.
  EXPECT_EQ("Special", manager->GetDescriptor(special)->GetNameOfClass());
  EXPECT_EQ(":/nowhere/special.png", manager->GetDescriptor(special)->GetPathToIcon());
  EXPECT_EQ("Image", manager->GetDescriptor(plain)->GetNameOfClass());
  // A node without data and a null node both get the fallback descriptor, so callers can use the
  // result without a null check.
  EXPECT_EQ("Unknown", manager->GetDescriptor(empty)->GetNameOfClass());
  EXPECT_EQ("Unknown", manager->GetDescriptor(static_cast<const vorn::DataNode *>(nullptr))->GetNameOfClass());
  EXPECT_EQ(descriptor, manager->GetDescriptor(QString("Special")));
  // The manager outlives this test, so a descriptor left in it would also reach later tests.
  // Taking it out brings the earlier match back.
  manager->RemoveDescriptor(descriptor);
  EXPECT_EQ("Image", manager->GetDescriptor(special)->GetNameOfClass());
}

TEST(DataStorageComboBox, FillsAndFollowsTheStorage)
{
  vorn::ViewTestHarness harness;
  auto storage = harness.GetDataStorage();
  harness.AddNode(vorn::Image::New(), "image1");
  harness.AddNode(nullptr, "no image");
  auto special = harness.AddNode(SpecialImage::New(), "special");

  QvornDataStorageComboBoxWithSelectNone box(nullptr, true);
  // The zero entry exists before any storage or predicate is set.
  EXPECT_EQ(QStringList{"--"}, Texts(box));
  box.SetDataStorage(storage);
  // Setting the predicate refills the box: "image1" and the node without data drop out, and the
  // zero entry stays in row 0.
  box.SetPredicate(vorn::NodePredicateDataType::New("SpecialImage"));
  EXPECT_EQ((QStringList{"--", "special"}), Texts(box));
  EXPECT_TRUE(box.GetSelectedNode().IsNull()); // the zero entry
  box.SetZeroEntryText("none");
  EXPECT_EQ("none", box.itemText(0));

  // Created after the fill, so the selection changes made during set-up are not counted.
  QSignalSpy spy(&box, &QvornDataStorageComboBox::OnSelectionChanged);
  // An added node that passes appears and, with auto-selection, is selected.
  auto second = harness.AddNode(SpecialImage::New(), "second");
  harness.AddNode(vorn::Image::New(), "image2");
  EXPECT_EQ((QStringList{"none", "special", "second"}), Texts(box));
  EXPECT_EQ(second, box.GetSelectedNode());
  // One signal for two added nodes: "image2" fails the predicate and must not touch the selection.
  ASSERT_EQ(1, spy.count());
  // takeFirst also empties the spy, so the count checked after the removal belongs to the removal
  // alone.
  EXPECT_EQ(second.GetPointer(), spy.takeFirst().at(0).value<const vorn::DataNode *>());

  // Renames of the node's name and of a name held by the data.
  special->SetName("renamed");
  EXPECT_EQ("renamed", box.itemText(1));
  // The node is already called "second", yet a name set on its data shows up in the box. The later
  // SetName on the node takes over again.
  second->GetData()->GetPropertyList()->SetProperty("name", vorn::StringProperty::New("data name"));
  EXPECT_EQ("data name", box.itemText(2));
  second->SetName("again");
  EXPECT_EQ("again", box.itemText(2));

  // Removing the selected node selects another entry and says so.
  storage->Remove(second);
  EXPECT_EQ((QStringList{"none", "renamed"}), Texts(box));
  EXPECT_EQ(1, spy.count());
  box.SetSelectedNode(special);
  EXPECT_EQ(special, box.GetSelectedNode());
  // Null selects the zero entry, which is row 0.
  box.SetSelectedNode(nullptr);
  EXPECT_EQ(0, box.currentIndex());

  // Without the zero entry, the first node is selected on fill.
  QvornDataStorageComboBox plainBox(storage, vorn::NodePredicateDataType::New("Image"));
  // "renamed" is still in the storage but is missing here: the "Image" predicate does not accept
  // the derived SpecialImage.
  EXPECT_EQ((QStringList{"image1", "image2"}), Texts(plainBox));
  EXPECT_EQ("image1", plainBox.GetSelectedNode()->GetName());
}

TEST(SingleNodeSelectionWidget, OptionalAndRequiredSelection)
{
  vorn::ViewTestHarness harness;
  auto a = harness.AddNode(vorn::Image::New(), "a");
  QvornSingleNodeSelectionWidget widget;
  QSignalSpy spy(&widget, &QvornSingleNodeSelectionWidget::CurrentSelectionChanged);
  widget.SetSelectionIsOptional(true);
  widget.SetEmptyInfo("--");
  widget.SetDataStorage(harness.GetDataStorage());
  widget.SetNodePredicate(vorn::NodePredicateDataType::New("Image"));
  EXPECT_TRUE(widget.GetSelectedNode().IsNull());
  widget.SetCurrentSelectedNode(a);
  EXPECT_EQ(a, widget.GetSelectedNode());
  // Set-up may emit a varying number of signals, so only a lower bound is checked, and then the
  // content of the last one.
  ASSERT_GE(spy.count(), 1);
  EXPECT_EQ(1, spy.last().at(0).value<QList<vorn::DataNode::Pointer>>().size());

  QvornSingleNodeSelectionWidget required;
  required.SetDataStorage(harness.GetDataStorage());
  required.SetNodePredicate(vorn::NodePredicateDataType::New("Image"));
  // Nobody picked a node here: a required selection takes a matching one by itself.
  EXPECT_EQ(a, required.GetSelectedNode());
}

TEST(SingleNodeSelectionWidget, OptionalMadeAfterTheStorageStartsEmpty)
{
  // Forms give the storage first and make the selection optional after: the
  // node picked meanwhile for a required selection must not stay selected.
  vorn::ViewTestHarness harness;
  auto a = harness.AddNode(vorn::Image::New(), "a");
  auto b = harness.AddNode(vorn::Image::New(), "b");
  QvornSingleNodeSelectionWidget widget;
  widget.SetDataStorage(harness.GetDataStorage());
  widget.SetNodePredicate(vorn::NodePredicateDataType::New("Image"));
  EXPECT_EQ(a, widget.GetSelectedNode());
  widget.SetSelectionIsOptional(true);
  EXPECT_TRUE(widget.GetSelectedNode().IsNull());

  // What the user picked stays.
  QvornSingleNodeSelectionWidget picked;
  picked.SetDataStorage(harness.GetDataStorage());
  // This explicit choice is what sets the case apart from the one above, where the widget itself
  // picked the node.
  picked.SetCurrentSelectedNode(b);
  picked.SetSelectionIsOptional(true);
  EXPECT_EQ(b, picked.GetSelectedNode());
}

TEST(DataStorageComboBox, FollowsTheDataManagerSelection)
{
  vorn::ViewTestHarness harness;
  auto image = harness.AddNode(vorn::Image::New(), "image");
  auto special = harness.AddNode(SpecialImage::New(), "special");
  auto other = harness.AddNode(SpecialImage::New(), "other");
  QvornDataStorageComboBox box(harness.GetDataStorage(), vorn::NodePredicateDataType::New("SpecialImage"));
  EXPECT_EQ(special, box.GetSelectedNode());
  // The order of the argument decides, not that of the box: "image" is not listed, "other" is the
  // next candidate and wins over "special", although "special" comes first in the box.
  EXPECT_TRUE(box.SelectFirstListed({image, other, special}));
  EXPECT_EQ(other, box.GetSelectedNode());
  // When no candidate is listed the call returns false and the selection stays as it was.
  EXPECT_FALSE(box.SelectFirstListed({image}));
  EXPECT_EQ(other, box.GetSelectedNode());
  harness.GetDataStorage()->Remove(other);
  EXPECT_EQ(special, box.GetSelectedNode());
}

TEST(RangeWidget, KeepsLowerBelowUpper)
{
  vorn::ViewTestHarness harness;
  QvornRangeWidget range;
  QSignalSpy spy(&range, &QvornRangeWidget::rangeChanged);
  range.setSingleStep(0.1);
  range.setRange(0, 10);
  range.setMaximumValue(5);
  EXPECT_DOUBLE_EQ(0, range.minimumValue());
  EXPECT_DOUBLE_EQ(5, range.maximumValue());
  ASSERT_GE(spy.count(), 1);
  // The signal carries the lower value at index 0 and the upper one at index 1.
  EXPECT_DOUBLE_EQ(5, spy.last().at(1).toDouble());
  // A lower value above the upper one pushes the upper one along: 0 to 5 becomes 7 to 7.
  range.setMinimumValue(7);
  EXPECT_DOUBLE_EQ(7, range.minimumValue());
  EXPECT_DOUBLE_EQ(7, range.maximumValue());
  // Swapped and out of range at once: 20 and -3 end up ordered and limited to the range, as 0 and
  // 10.
  range.setValues(20, -3);
  EXPECT_DOUBLE_EQ(0, range.minimumValue());
  EXPECT_DOUBLE_EQ(10, range.maximumValue());
}
