// The clustering view through the view harness, and its distance thresholds.
#include "QvornFiberClusteringView.h"
#include "vornClusteringThresholds.h"

#include "QvornDataStorageComboBox.h"
#include "vornViewTestHarness.h"

#include "vornFiberBundle.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

TEST(ClusteringThresholds, MultiplesUpToHalfTheDiagonal)
{
  // The multiples run up to and including the first one that reaches half the diagonal. Half of
  // 100 is 50, so 20 and 40 stay below it and 60 ends the list.
  EXPECT_EQ((std::vector<float>{20, 40, 60}), vorn::ClusteringThresholds(20, 100));
  EXPECT_EQ((std::vector<float>{20, 40}), vorn::ClusteringThresholds(20, 80)); // 40 reaches 40
  // A distance already above the half still gives one threshold: 70 is past 50 at once.
  EXPECT_EQ((std::vector<float>{70}), vorn::ClusteringThresholds(70, 100));
  // A zero diagonal or a zero distance gives an empty list. The view test with a one-point
  // tractogram expects a warning for such an input.
  EXPECT_TRUE(vorn::ClusteringThresholds(20, 0).empty());
  EXPECT_TRUE(vorn::ClusteringThresholds(0, 100).empty());
}

namespace
{
  /** Two bundles of `perBundle` parallel fibers along x, 40 mm long, 60 mm apart in y. */
  vorn::FiberBundle::Pointer TwoBundles(int perBundle)
  {
    vtkNew<vtkPolyData> polyData;
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> lines;
    for (int b = 0; b < 2; ++b)
      for (int f = 0; f < perBundle; ++f)
      {
        lines->InsertNextCell(11);
        // Eleven points 4 mm apart make the 40 mm. Neighbours in a bundle are 0.2 mm apart, so
        // five fibers span 0.8 mm, far less than the gap of 60 mm, and the expected grouping is
        // plain.
        for (int p = 0; p <= 10; ++p)
          lines->InsertCellPoint(points->InsertNextPoint(4.0 * p, 60.0 * b + 0.2 * f, 0));
      }
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return vorn::FiberBundle::New(polyData.GetPointer());
  }

  class FiberClustering : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      // Function-local statics keep the loader alive until the process ends and load the plug-ins
      // once, even if the suite is set up again.
      static vorn::ViewTestHarness loader(false);
      static const int started = loader.LoadPlugins();
      ASSERT_GE(started, 1);
    }
    void SetUp() override
    {
      QvornAbstractView *created = harness.CreateView("QvornFiberClusteringView");
      ASSERT_NE(nullptr, created);
      // CreateView returns the base type, so the class name shows that the intended view was
      // built.
      ASSERT_STREQ("QvornFiberClusteringView", created->metaObject()->className());
      view = created;
    }
    // Finds a control by its Qt object name, so a renamed control shows up when the test runs and
    // not when it is compiled.
    template <class T>
    T *Control(const char *name)
    {
      T *widget = harness.GetViewWidget(view)->findChild<T *>(name);
      EXPECT_NE(nullptr, widget) << name;
      return widget;
    }
    // Names the direct children of a node, which is where the view puts its clusters. A centroid
    // below a cluster is not listed for the tractogram.
    std::vector<std::string> Children(const vorn::DataNode *node)
    {
      std::vector<std::string> names;
      auto children = harness.GetDataStorage()->GetDerivations(node, nullptr, true);
      for (const auto &child : *children)
        names.push_back(child->GetName());
      return names;
    }
    void Start() { Control<QAbstractButton>("m_StartButton")->click(); }

    vorn::ViewTestHarness harness;
    QvornAbstractView *view = nullptr;
  };
} // namespace

TEST_F(FiberClustering, FormAndMetricChecks)
{
  EXPECT_FALSE(Control<QAbstractButton>("m_StartButton")->isEnabled());
  EXPECT_TRUE(Control<QCheckBox>("m_MetricBox6")->isHidden());
  EXPECT_DOUBLE_EQ(30.0, Control<QDoubleSpinBox>("m_MetricWeight5")->value());
  EXPECT_EQ(20, Control<QSpinBox>("m_ClusterSizeBox")->value());

  auto tract = harness.AddNode(TwoBundles(5), "tract");
  EXPECT_TRUE(Control<QAbstractButton>("m_StartButton")->isEnabled());

  // The first start has no metric ticked; the second has one ticked that cannot be used without an
  // image. Both must end in the same warning.
  Control<QCheckBox>("m_MetricBox1")->setChecked(false);
  Start();
  Control<QCheckBox>("m_MetricBox4")->setChecked(true); // "Anatomical" without an image
  Start();
  const auto warnings = harness.Dialogs().CallsOf("Warning");
  ASSERT_EQ(2, warnings.size());
  for (const auto &call : warnings)
  {
    EXPECT_EQ("Warning", call.title);
    EXPECT_EQ("No metric selected!", call.text);
  }
  EXPECT_TRUE(Children(tract).empty());
  // A refused start leaves the input visible, whereas a successful one hides it.
  EXPECT_TRUE(tract->GetVisibility());
}

TEST_F(FiberClustering, ClustersAndCentroidsAsNodeTrees)
{
  auto tract = harness.AddNode(TwoBundles(5), "tract");
  // Each bundle holds five fibers, so the minimum is lowered to keep both clusters.
  Control<QSpinBox>("m_MinFibersBox")->setValue(1);
  Control<QCheckBox>("m_CentroidsBox")->setChecked(true);
  Start();
  EXPECT_EQ((std::vector<std::string>{"Cluster_0", "Cluster_1"}), Children(tract));
  EXPECT_FALSE(tract->GetVisibility());
  auto cluster0 = harness.GetDataStorage()->GetNamedDerivedNode("Cluster_0", tract);
  ASSERT_TRUE(cluster0);
  EXPECT_EQ(5u, dynamic_cast<vorn::FiberBundle *>(cluster0->GetData())->GetNumFibers());
  EXPECT_EQ((std::vector<std::string>{"Centroid_0"}), Children(cluster0));

  // Merged centroids: one top-level node, none per cluster.
  Control<QCheckBox>("m_MergeCentroidsBox")->setChecked(true);
  Start();
  auto merged = harness.GetDataStorage()->GetNamedNode("Centroids");
  ASSERT_TRUE(merged);
  EXPECT_EQ(0u, harness.GetDataStorage()->GetSources(merged)->Size());
  EXPECT_EQ(2u, dynamic_cast<vorn::FiberBundle *>(merged->GetData())->GetNumFibers());
  // Two clusters from the first run and two from this one: a new run adds nodes and does not
  // replace the earlier ones.
  EXPECT_EQ(4u, Children(tract).size());

  // "Merge Centroids" alone: no centroid node at all.
  const std::size_t before = harness.GetDataStorage()->GetAll()->Size();
  Control<QCheckBox>("m_CentroidsBox")->setChecked(false);
  Start();
  // Two new nodes are the two clusters, so there is no room for a centroid node.
  EXPECT_EQ(before + 2, harness.GetDataStorage()->GetAll()->Size());

  // Given centroids: the clusters go below their node.
  auto centroids = harness.AddNode(dynamic_cast<vorn::FiberBundle *>(merged->GetData())->GetDeepCopy(), "given");
  Control<QvornDataStorageComboBox>("m_InCentroidsBox")->SetSelectedNode(centroids);
  // Several tractograms are in the storage by now, so the one to cluster is named explicitly.
  Control<QvornDataStorageComboBox>("m_TractBox")->SetSelectedNode(tract);
  Start();
  EXPECT_EQ((std::vector<std::string>{"Cluster_0", "Cluster_1"}), Children(centroids));
}

TEST_F(FiberClustering, NoExtentAndNoClustersLeaveTheTractogramAlone)
{
  // All fibers below the minimum cluster size: no cluster, the tractogram stays visible, no "Centroids".
  auto tract = harness.AddNode(TwoBundles(3), "tract");
  Control<QCheckBox>("m_CentroidsBox")->setChecked(true);
  Control<QCheckBox>("m_MergeCentroidsBox")->setChecked(true);
  Start();
  EXPECT_TRUE(Children(tract).empty());
  EXPECT_TRUE(tract->GetVisibility());
  EXPECT_FALSE(harness.GetDataStorage()->GetNamedNode("Centroids"));

  // A tractogram of one point has no extent: a warning, nothing else.
  vtkNew<vtkPolyData> polyData;
  vtkNew<vtkPoints> points;
  vtkNew<vtkCellArray> lines;
  // The line has two points at the same place, which gives a valid cell but a bounding box with a
  // zero diagonal.
  lines->InsertNextCell(2);
  lines->InsertCellPoint(points->InsertNextPoint(1, 1, 1));
  lines->InsertCellPoint(points->InsertNextPoint(1, 1, 1));
  polyData->SetPoints(points);
  polyData->SetLines(lines);
  auto point = harness.AddNode(vorn::FiberBundle::New(polyData.GetPointer()), "point");
  Control<QvornDataStorageComboBox>("m_TractBox")->SetSelectedNode(point);
  Start();
  // The count covers the whole test, so it also shows that the run without clusters above gave no
  // warning.
  EXPECT_EQ(1, harness.Dialogs().CallsOf("Warning").size());
  EXPECT_TRUE(Children(point).empty());
}
