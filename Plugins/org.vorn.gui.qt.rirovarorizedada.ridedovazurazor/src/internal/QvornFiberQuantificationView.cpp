/*
 * Turns the tractogram and the optional reference image picked in two combo boxes into new data
 * nodes. A change of either box, or of the workbench selection, runs UpdateGui, which caches the
 * choice in m_SelectedBundleNodes and m_SelectedImage and enables the two buttons. The processing
 * slots take their input from this cache and their parameters from the form, so the cache has to
 * be current before a button is pressed. Both slots do the real work inside QvornSlotGuard::Run,
 * with local copies of what they need.
 */
#include "QvornFiberQuantificationView.h"

#include "ui_QvornFiberQuantificationViewControls.h"

#include "QvornDialogs.h"
#include "QvornSlotGuard.h"
#include "vornFiberQuantification.h"

#include "vornFiberBundle.h"
#include "vornLog.h"
#include "vornNodePredicateAnd.h"
#include "vornNodePredicateDimension.h"
#include "vornTNodePredicateDataType.h"

const std::string QvornFiberQuantificationView::VIEW_ID = "org.vorn.views.fiberquantification";

QvornFiberQuantificationView::QvornFiberQuantificationView() = default;

QvornFiberQuantificationView::~QvornFiberQuantificationView()
{
  delete m_Controls;
}

void QvornFiberQuantificationView::CreateQtPartControl(QWidget *parent)
{
  // The form is built once; a second call would overwrite m_Controls and lose the first form,
  // which the destructor deletes.
  if (m_Controls != nullptr)
    return;
  m_Controls = new Ui::QvornFiberQuantificationViewControls;
  m_Controls->setupUi(parent);

  connect(m_Controls->m_ProcessFiberBundleButton, SIGNAL(clicked()), this, SLOT(ProcessSelectedBundles()));
  connect(m_Controls->m_ExtractFiberPeaks, SIGNAL(clicked()), this, SLOT(CalculateFiberDirections()));

  m_Controls->m_TractBox->SetDataStorage(this->GetDataStorage());
  m_Controls->m_TractBox->SetPredicate(vorn::TNodePredicateDataType<vorn::FiberBundle>::New());

  m_Controls->m_ImageBox->SetDataStorage(this->GetDataStorage());
  m_Controls->m_ImageBox->SetZeroEntryText("--");
  m_Controls->m_ImageBox->SetPredicate(
    vorn::NodePredicateAnd::New(vorn::TNodePredicateDataType<vorn::Image>::New().GetPointer(),
                                vorn::NodePredicateDimension::New(3).GetPointer()));

  // Connected after the boxes have their storage and predicates, so filling them does not run
  // UpdateGui on a half-built form. The direct call below then sets the initial state.
  connect(m_Controls->m_TractBox, SIGNAL(currentIndexChanged(int)), this, SLOT(UpdateGui()));
  connect(m_Controls->m_ImageBox, SIGNAL(currentIndexChanged(int)), this, SLOT(UpdateGui()));
  this->UpdateGui();
}

void QvornFiberQuantificationView::SetFocus()
{
  if (m_Controls != nullptr)
    m_Controls->m_ProcessFiberBundleButton->setFocus(Qt::OtherFocusReason);
}

void QvornFiberQuantificationView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                                      const QList<vorn::DataNode::Pointer> &)
{
  // The nodes passed in are ignored: the choice comes from the combo boxes, and the selection
  // change merely prompts a new look at them.
  this->UpdateGui();
}

void QvornFiberQuantificationView::UpdateGui()
{
  // A selection change may come before the form exists; there is no box to read then.
  if (m_Controls == nullptr)
    return;
  // Rebuilt from scratch each time, so the vector holds one node or none.
  m_SelectedBundleNodes.clear();
  vorn::DataNode::Pointer tract = m_Controls->m_TractBox->GetSelectedNode();
  if (tract.IsNotNull())
    m_SelectedBundleNodes.push_back(tract);

  m_SelectedImage = nullptr;
  vorn::DataNode::Pointer imageNode = m_Controls->m_ImageBox->GetSelectedNode();
  // The image stays null for the "--" entry and for a node whose data is no image; both slots then
  // pass a null image on.
  if (imageNode.IsNotNull())
    m_SelectedImage = dynamic_cast<vorn::Image *>(imageNode->GetData());

  const bool haveBundle = !m_SelectedBundleNodes.empty();
  m_Controls->m_ProcessFiberBundleButton->setEnabled(haveBundle);
  m_Controls->m_ExtractFiberPeaks->setEnabled(haveBundle);
}

void QvornFiberQuantificationView::ProcessSelectedBundles()
{
  if (m_Controls == nullptr)
    return;
  if (m_SelectedBundleNodes.empty())
  {
    QvornDialogs::Information("Warning", "No fibe bundle selected!");
    VORN_WARN << "no fibe bundle selected";
    return;
  }
  const int kind = m_Controls->m_GenerationBox->currentIndex();
  const auto upsampling = static_cast<float>(m_Controls->m_UpsamplingSpinBox->value());
  // UpdateGui clears and refills the member vector, so the loop walks a copy that stays valid if
  // adding a result to the storage leads to another update.
  const std::vector<vorn::DataNode::Pointer> nodes = m_SelectedBundleNodes;
  const vorn::Image::Pointer reference = m_SelectedImage;
  QvornSlotGuard::Run(
    "ProcessSelectedBundles",
    "Fiber-derived image not generated",
    [&]()
    {
      for (const vorn::DataNode::Pointer &node : nodes)
      {
        auto *bundle = dynamic_cast<vorn::FiberBundle *>(node->GetData());
        if (bundle == nullptr)
          continue;
        const std::string name = node->GetName();
        vorn::BaseData::Pointer data = vorn::DeriveFromTractogram(bundle, kind, upsampling, reference, name);
        // A null result skips this node without a message and without adding an empty node.
        if (data.IsNull())
          continue;
        vorn::DataNode::Pointer result = vorn::DataNode::New();
        result->SetData(data);
        // The same index that selected the derivation selects the suffix, so name and content
        // match.
        result->SetName(name + vorn::FiberDerivedSuffix(kind));
        // Added without a parent, unlike the direction results, which are placed below their
        // tractogram.
        this->GetDataStorage()->Add(result);
      }
    },
    this->GetDataStorage());
}

void QvornFiberQuantificationView::CalculateFiberDirections()
{
  if (m_Controls == nullptr || m_SelectedBundleNodes.empty())
    return;
  const vorn::DataNode::Pointer node = m_SelectedBundleNodes.back();
  auto *bundle = dynamic_cast<vorn::FiberBundle *>(node->GetData());
  if (bundle == nullptr)
    return;
  vorn::FiberDirectionSettings settings;
  settings.angularThresholdDegrees = m_Controls->m_AngularThreshold->value();
  settings.normalization = m_Controls->m_FiberDirNormBox->currentIndex();
  settings.peakThreshold = static_cast<float>(m_Controls->m_PeakThreshold->value());
  settings.maxDirections = m_Controls->m_MaxNumDirections->value();
  settings.numDirectionsImage = m_Controls->m_NumDirectionsBox->isChecked();
  // Here the image chosen as reference serves as the mask of the extraction.
  const vorn::Image::Pointer mask = m_SelectedImage;
  QvornSlotGuard::Run(
    "CalculateFiberDirections",
    "Fiber directions not generated",
    [&]()
    {
      const vorn::FiberDirections directions = vorn::ExtractFiberDirections(bundle, mask, settings);
      const std::string name = node->GetName();
      // The count image is optional, so its node is added just when the extraction returned one;
      // the directions node follows in either case.
      if (directions.numDirections.IsNotNull())
      {
        vorn::DataNode::Pointer count = vorn::DataNode::New();
        count->SetData(directions.numDirections);
        count->SetName(name + "_NUM_DIRECTIONS");
        this->GetDataStorage()->Add(count, node);
      }
      vorn::DataNode::Pointer peaks = vorn::DataNode::New();
      peaks->SetData(directions.directions);
      peaks->SetName(name + "_DIRECTIONS");
      this->GetDataStorage()->Add(peaks, node);
    },
    this->GetDataStorage());
}
