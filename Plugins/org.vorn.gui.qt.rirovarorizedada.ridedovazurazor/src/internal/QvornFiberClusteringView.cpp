/*
 * Lets the user pick a tractogram, splits it into clusters of similar fibers and puts the results
 * into the data storage. CreateQtPartControl must run first, because it builds the form, fills the
 * selection boxes and connects the signals; the slots return early until then. A click on the
 * start button goes through StartClustering to RunClustering, which reads the whole form,
 * configures one filter, runs it and turns its output into nodes. No settings are kept between
 * runs: the widgets are the only state.
 */
#include "QvornFiberClusteringView.h"

#include "ui_QvornFiberClusteringViewControls.h"

#include "QvornDialogs.h"
#include "QvornSlotGuard.h"
#include "vornClusteringThresholds.h"

#include "vornClusteringMetricAnatomic.h"
#include "vornClusteringMetricEuclideanMax.h"
#include "vornClusteringMetricEuclideanMean.h"
#include "vornClusteringMetricEuclideanStd.h"
#include "vornClusteringMetricInnerAngles.h"
#include "vornClusteringMetricLength.h"
#include "vornClusteringMetricScalarMap.h"
#include "vornFiberBundle.h"
#include "vornImageCast.h"
#include "vornLog.h"
#include "vornNodePredicateAnd.h"
#include "vornNodePredicateDimension.h"
#include "vornTNodePredicateDataType.h"
#include "vornTractClusteringFilter.h"

#include <memory>
#include <string>
#include <vector>

const std::string QvornFiberClusteringView::VIEW_ID = "org.vorn.views.fiberclustering";

QvornFiberClusteringView::QvornFiberClusteringView() = default;

QvornFiberClusteringView::~QvornFiberClusteringView()
{
  delete m_Controls;
}

void QvornFiberClusteringView::CreateQtPartControl(QWidget *parent)
{
  if (m_Controls != nullptr)
    return;
  m_Controls = new Ui::QvornFiberClusteringViewControls;
  m_Controls->setupUi(parent);

  connect(m_Controls->m_StartButton, SIGNAL(clicked()), this, SLOT(StartClustering()));
  connect(m_Controls->m_TractBox, SIGNAL(currentIndexChanged(int)), this, SLOT(FiberSelectionChanged()));

  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  m_Controls->m_TractBox->SetDataStorage(storage);
  m_Controls->m_TractBox->SetPredicate(vorn::TNodePredicateDataType<vorn::FiberBundle>::New());
  m_Controls->m_InCentroidsBox->SetDataStorage(storage);
  m_Controls->m_InCentroidsBox->SetPredicate(vorn::TNodePredicateDataType<vorn::FiberBundle>::New());
  // The extra entry makes this choice optional: a null node here means that RunClustering sets no
  // input centroids.
  m_Controls->m_InCentroidsBox->SetZeroEntryText("--");

  for (QvornDataStorageComboBox *box : {m_Controls->m_MapBox, m_Controls->m_ParcellationBox})
  {
    box->SetDataStorage(storage);
    // Both boxes offer only 3-D images because RunClustering casts the chosen ones to
    // three-dimensional ITK images.
    box->SetPredicate(vorn::NodePredicateAnd::New(vorn::TNodePredicateDataType<vorn::Image>::New().GetPointer(),
                                                  vorn::NodePredicateDimension::New(3).GetPointer()));
  }

  // Hiding the box does not uncheck it. RunClustering still reads its state, so the form's initial
  // check state decides whether the inner-angles metric takes part.
  m_Controls->m_MetricBox6->setVisible(false);
  m_Controls->m_MetricWeight6->setVisible(false);
  this->FiberSelectionChanged();
}

void QvornFiberClusteringView::SetFocus()
{
  this->FiberSelectionChanged();
}

void QvornFiberClusteringView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                                  const QList<vorn::DataNode::Pointer> &)
{
}

void QvornFiberClusteringView::FiberSelectionChanged()
{
  if (m_Controls == nullptr)
    return;
  m_Controls->m_StartButton->setEnabled(m_Controls->m_TractBox->GetSelectedNode().IsNotNull());
}

void QvornFiberClusteringView::StartClustering()
{
  if (m_Controls == nullptr)
    return;
  // The work is run through the guard and not directly in the slot, since Qt does not support
  // exceptions that leave a slot.
  QvornSlotGuard::Run(
    "StartClustering", "Clustering failed", [this]() { this->RunClustering(); }, this->GetDataStorage());
}

void QvornFiberClusteringView::RunClustering()
{
  const vorn::DataNode::Pointer node = m_Controls->m_TractBox->GetSelectedNode();
  if (node.IsNull())
    return;
  vorn::FiberBundle::Pointer tractogram = dynamic_cast<vorn::FiberBundle *>(node->GetData());
  if (tractogram.IsNull())
    return;

  const auto clusterSize = static_cast<float>(m_Controls->m_ClusterSizeBox->value());
  // The thresholds depend on the chosen cluster size and on the bounding-box diagonal of the
  // bundle, so the same setting can give a different list for another tractogram.
  const std::vector<float> thresholds =
    vorn::ClusteringThresholds(clusterSize, tractogram->GetGeometry(0)->GetDiagonalLength());
  if (thresholds.empty())
  {
    // The filter needs at least one threshold: a bundle of one point (or none) has no extent to cluster in.
    VORN_WARN << "The tractogram " << node->GetName() << " has no extent (bounding-box diagonal 0): nothing to cluster.";
    QvornDialogs::Warning("Warning", "The tractogram has no extent: nothing to cluster.");
    return;
  }

  auto filter = std::make_shared<vorn::TractClusteringFilter>();
  filter->SetDistances(thresholds);
  filter->SetTractogram(tractogram);
  const vorn::DataNode::Pointer centroidsNode = m_Controls->m_InCentroidsBox->GetSelectedNode();
  if (centroidsNode.IsNotNull())
    filter->SetInCentroids(dynamic_cast<vorn::FiberBundle *>(centroidsNode->GetData()));

  // Held here until the filter takes them over, so that nothing leaks on the way.
  std::vector<std::unique_ptr<vorn::ClusteringMetric>> metrics;
  // Puts the metric under the ownership of the vector and then sets its weight. The raw pointer
  // stays valid after emplace_back because the unique_ptr now holds the same object.
  auto add = [&metrics](vorn::ClusteringMetric *metric, const QDoubleSpinBox *weight)
  {
    metrics.emplace_back(metric);
    metric->SetScale(static_cast<float>(weight->value()));
  };
  Ui::QvornFiberClusteringViewControls &c = *m_Controls;
  if (c.m_MetricBox1->isChecked())
    add(new vorn::ClusteringMetricEuclideanMean(), c.m_MetricWeight1);
  if (c.m_MetricBox2->isChecked())
    add(new vorn::ClusteringMetricEuclideanStd(), c.m_MetricWeight2);
  if (c.m_MetricBox3->isChecked())
    add(new vorn::ClusteringMetricEuclideanMax(), c.m_MetricWeight3);
  if (c.m_MetricBox6->isChecked())
    add(new vorn::ClusteringMetricInnerAngles(), c.m_MetricWeight6);
  if (c.m_MetricBox7->isChecked())
    add(new vorn::ClusteringMetricLength(), c.m_MetricWeight7);
  const vorn::DataNode::Pointer parcellation = c.m_ParcellationBox->GetSelectedNode();
  // This metric needs an image as well as its tick. Ticked without an image it is skipped
  // silently, and if it was the only one ticked, the run ends at the "No metric selected!" warning
  // below.
  if (parcellation.IsNotNull() && c.m_MetricBox4->isChecked())
  {
    itk::Image<short, 3>::Pointer image;
    vorn::CastToItkImage(dynamic_cast<vorn::Image *>(parcellation->GetData()), image);
    auto metric = std::make_unique<vorn::ClusteringMetricAnatomic>();
    metric->SetParcellations({image});
    add(metric.release(), c.m_MetricWeight4);
  }
  const vorn::DataNode::Pointer map = c.m_MapBox->GetSelectedNode();
  if (map.IsNotNull() && c.m_MetricBox5->isChecked())
  {
    // The scalar map is read as float, whereas the parcellation above is read as short, so
    // fractional map values survive the cast.
    itk::Image<float, 3>::Pointer image;
    vorn::CastToItkImage(dynamic_cast<vorn::Image *>(map->GetData()), image);
    auto metric = std::make_unique<vorn::ClusteringMetricScalarMap>();
    metric->SetImages({image});
    add(metric.release(), c.m_MetricWeight5);
  }
  if (metrics.empty())
  {
    QvornDialogs::Warning("Warning", "No metric selected!");
    return;
  }

  std::vector<vorn::ClusteringMetric *> owned;
  // release() empties each unique_ptr, so the vector deletes nothing when it goes out of scope.
  // Using get() here would leave two owners for each metric and delete it twice.
  for (auto &metric : metrics)
    owned.push_back(metric.release());
  filter->SetMetrics(owned);
  filter->SetMergeDuplicateThreshold(static_cast<float>(c.m_MergeDuplicatesBox->value()));
  filter->SetNumPoints(static_cast<unsigned int>(c.m_FiberPointsBox->value()));
  filter->SetMaxClusters(static_cast<unsigned int>(c.m_MaxClustersBox->value()));
  filter->SetMinClusterSize(static_cast<unsigned int>(c.m_MinFibersBox->value()));
  // All settings have to be in place before this call, and the outputs are fetched only after it.
  filter->GenerateData();

  const std::vector<vorn::FiberBundle::Pointer> clusters = filter->GetOutTractograms();
  const std::vector<vorn::FiberBundle::Pointer> centroids = filter->GetOutCentroids();
  const bool outputCentroids = c.m_CentroidsBox->isChecked();
  const bool mergeCentroids = c.m_MergeCentroidsBox->isChecked();
  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  // Clusters and centroids are paired by index: Cluster_2 gets Centroid_2 as its child. The size
  // check further down keeps a shorter centroid list from being read past its end.
  for (std::size_t i = 0; i < clusters.size(); ++i)
  {
    vorn::DataNode::Pointer cluster = vorn::DataNode::New();
    cluster->SetData(clusters[i]);
    cluster->SetName("Cluster_" + std::to_string(i));
    // New clusters hang below the input centroids if some were chosen, otherwise below the
    // tractogram itself.
    storage->Add(cluster, centroidsNode.IsNotNull() ? centroidsNode : node);
    // Hides the input so that it does not cover its clusters. Since this happens inside the loop,
    // a run that yields no cluster leaves the tractogram's visibility as it was.
    node->SetVisibility(false);
    if (outputCentroids && !mergeCentroids && i < centroids.size())
    {
      vorn::DataNode::Pointer centroid = vorn::DataNode::New();
      centroid->SetData(centroids[i]);
      centroid->SetName("Centroid_" + std::to_string(i));
      storage->Add(centroid, cluster);
    }
  }
  // Without any centroid there is nothing to join.
  if (outputCentroids && mergeCentroids && !centroids.empty())
  {
    vorn::FiberBundle::Pointer joined = centroids.front();
    // AddBundle returns the combined bundle, so the result must be assigned back on each pass.
    // Three centroids are joined as (0 + 1) + 2; with a single one the loop is skipped and the
    // node holds that centroid unchanged.
    for (std::size_t i = 1; i < centroids.size(); ++i)
      joined = joined->AddBundle(centroids[i]);
    vorn::DataNode::Pointer merged = vorn::DataNode::New();
    merged->SetData(joined);
    merged->SetName("Centroids");
    // Added without a parent, because the joined bundle belongs to all clusters and not to one of
    // them.
    storage->Add(merged);
  }
}
