/*
 * Runs an interactive labelling loop that trains a classifier to pick the streamlines of one tract
 * out of a tractogram. Random fibers are drawn into a "ToLabel" node, a brush gets that node
 * together with "+Bundle" and "-Bundle", and training on these two bundles yields a prediction
 * plus rankings from which further fibers are offered for labelling. The slots are thin wrappers
 * that run a Do method through Guarded, while Do methods call each other directly. The steps share
 * m_TestNode, m_Classifier, m_PredictionIndices and m_ActiveCycleCounter. Fibers must be drawn
 * before training, because the draw creates the label nodes, and a training run must precede
 * sampling and the uncertainty map.
 */
#include "QvornInteractiveFiberDissectionView.h"

#include "ui_QvornInteractiveFiberDissectionViewControls.h"

#include "QvornDialogs.h"
#include "QvornSlotGuard.h"
#include "vornDissectionSampling.h"

#include "usModuleRegistry.h"
#include "vornImage.h"
#include "vornLog.h"
#include "vornRenderingManager.h"
#include "vornSphereInteractor.h"
#include "vornSphereSegmentationInteractor.h"
#include "vornStreamlineFeatureExtractor.h"
#include "vornStreamlineInteractorBrush.h"
#include "vornTNodePredicateDataType.h"

#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <stdexcept>
#include <string>

const std::string QvornInteractiveFiberDissectionView::VIEW_ID = "org.vorn.views.interactivefiberdissection";

namespace
{
  const char *const DissectionModule = "VornFiberDissection";

  // Gives null for a null node and for data of another type, so one test of the result covers both
  // cases. The pointer is borrowed from the node.
  vorn::FiberBundle *BundleOf(const vorn::DataNode *node)
  {
    return node != nullptr ? dynamic_cast<vorn::FiberBundle *>(node->GetData()) : nullptr;
  }

  /** Appends copies of the listed streamlines (points in order, one polyline each). */
  void AppendFibers(vtkPolyData *source, const std::vector<unsigned int> &ids, vtkPoints *points, vtkCellArray *lines)
  {
    // Each id is a position in the source's line array. Points are copied per fiber, so fibers in
    // the target share none: two fibers of 3 and 2 points appended to empty containers use points
    // 0 to 2 and 3 to 4. Calling this again with the same containers adds to them, which is how
    // fibers of two bundles end up in one.
    for (unsigned int id : ids)
    {
      vtkIdType count = 0;
      const vtkIdType *pointIds = nullptr;
      source->GetLines()->GetCellAtId(id, count, pointIds);
      // The cell is announced with its point count first, so exactly that many InsertCellPoint
      // calls must follow.
      lines->InsertNextCell(count);
      for (vtkIdType p = 0; p < count; ++p)
        lines->InsertCellPoint(points->InsertNextPoint(source->GetPoint(pointIds[p])));
    }
  }

  vtkSmartPointer<vtkPolyData> MakePolyData(vtkPoints *points, vtkCellArray *lines)
  {
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return polyData;
  }

  /** True when the streamline was offered for labelling in an earlier cycle
   *  (the classifier marks those as deleted cells of its test tractogram). */
  bool MarkedDeleted(vtkPolyData *polyData, unsigned int id)
  {
    if (polyData->NeedToBuildCells())
      return false; // no cell was ever deleted
    // Deleting a cell in VTK changes its type and leaves its entry in the line array, so ids stay
    // stable and the type is what tells the fiber was taken. Reading the type needs built cells,
    // hence the test before.
    return polyData->GetCellType(static_cast<vtkIdType>(id)) == VTK_EMPTY_CELL;
  }

  // Throws instead of returning null, so callers can use the module unchecked and the guarded slot
  // ends there.
  us::Module *DissectionResources()
  {
    us::Module *module = us::ModuleRegistry::GetModule(DissectionModule);
    if (module == nullptr)
      throw std::runtime_error("The interaction resources of the module VornFiberDissection are not loaded.");
    return module;
  }

  // Loads the state machine, then the event configuration; if the first fails the second is not
  // tried. Callers configure a new interactor before storing it in a member, so a failure here
  // leaves the member as it was.
  template <class Interactor>
  void Configure(Interactor *interactor, const std::string &states, const std::string &config)
  {
    us::Module *module = DissectionResources();
    if (!interactor->LoadStateMachine(states, module) || !interactor->SetEventConfig(config, module))
      throw std::runtime_error("The interaction " + states + " of the module VornFiberDissection could not be loaded.");
  }

  // Without data the node stays empty, as for the sphere regions handed to the interactors. The
  // node is not yet in the storage; adding it is up to the caller.
  vorn::DataNode::Pointer NewNode(const std::string &name, vorn::BaseData *data = nullptr)
  {
    vorn::DataNode::Pointer node = vorn::DataNode::New();
    node->SetName(name);
    if (data != nullptr)
      node->SetData(data);
    return node;
  }

  void RequestRender()
  {
    vorn::RenderingManager::GetInstance()->RequestUpdateAll();
  }
} // namespace

QvornInteractiveFiberDissectionView::QvornInteractiveFiberDissectionView() = default;

QvornInteractiveFiberDissectionView::~QvornInteractiveFiberDissectionView()
{
  // The brush is reference counted and may outlive the view, so its interaction is ended before
  // the form goes.
  if (m_StreamlineBrush.IsNotNull())
    m_StreamlineBrush->EnableInteraction(false);
  delete m_Controls;
}

void QvornInteractiveFiberDissectionView::SetRandomSeedSource(std::function<unsigned int()> source)
{
  vorn::dissection::SetSeedSource(std::move(source));
}

// --- frame --------------------------------------------------------------------------------------------------------

void QvornInteractiveFiberDissectionView::CreateQtPartControl(QWidget *parent)
{
  if (m_Controls == nullptr)
  {
    m_Controls = new Ui::QvornInteractiveFiberDissectionViewControls;
    m_Controls->setupUi(parent);

    vorn::DataStorage::Pointer storage = this->GetDataStorage();
    m_Controls->m_TestBundleBox->SetDataStorage(storage);
    m_Controls->m_TestBundleBox->SetPredicate(vorn::TNodePredicateDataType<vorn::FiberBundle>::New());
    m_Controls->m_ImageBox->SetDataStorage(storage);
    m_Controls->m_ImageBox->SetPredicate(vorn::TNodePredicateDataType<vorn::Image>::New());

    // Brush buttons are wired to toggled, not clicked, so setChecked called from code runs their
    // slots as well. The sampling methods rely on this to switch a brush on for a new node.
    connect(m_Controls->m_BrushButton, SIGNAL(toggled(bool)), this, SLOT(RemovefromBundleBrush(bool)));
    connect(m_Controls->m_SubsetCreation, SIGNAL(clicked()), this, SLOT(CreateSubset()));
    connect(m_Controls->m_CreateSegmentation, SIGNAL(clicked()), this, SLOT(CreateSphereSegmentation()));
    connect(m_Controls->m_AddRandomFibers, SIGNAL(clicked()), this, SLOT(ExtractRandomFibersFromTractogram()));
    connect(m_Controls->m_TrainClassifier, SIGNAL(clicked()), this, SLOT(StartAlgorithm()));
    connect(m_Controls->m_AddUncertainFibers, SIGNAL(clicked()), this, SLOT(CreateUncertaintySampleNode()));
    connect(m_Controls->m_AddDistanceFibers, SIGNAL(clicked()), this, SLOT(CreateDistanceSampleNode()));
    connect(m_Controls->m_unclabelingBrush, SIGNAL(toggled(bool)), this, SLOT(RemovefromUncertaintyBrush(bool)));
    connect(m_Controls->m_distlabelingBrush, SIGNAL(toggled(bool)), this, SLOT(RemovefromDistanceBrush(bool)));
    connect(m_Controls->m_predlabelingBrush, SIGNAL(toggled(bool)), this, SLOT(RemovefromPredictionBrush(bool)));
    connect(m_Controls->m_ResampleButton, SIGNAL(clicked()), this, SLOT(ResampleTractogram()));
    connect(m_Controls->m_CreateUncertantyMap, SIGNAL(clicked()), this, SLOT(CreateUncertantyMap()));
    connect(m_Controls->m_resetClassifier, SIGNAL(clicked()), this, SLOT(ResetClassifier()));
  }
  // Outside the block, so a repeated call still refreshes the controls of the existing form.
  this->UpdateGui();
}

void QvornInteractiveFiberDissectionView::SetFocus()
{
  if (m_Controls == nullptr)
    return;
  m_Controls->toolBoxx->setFocus(Qt::OtherFocusReason);
  this->UpdateGui();
}

void QvornInteractiveFiberDissectionView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                                             const QList<vorn::DataNode::Pointer> &nodes)
{
  // This list feeds just the label text in DoUpdateGui. Drawing, training and resampling work on
  // the tractogram chosen in m_TestBundleBox.
  m_SelectedBundleNodes.clear();
  for (const vorn::DataNode::Pointer &node : nodes)
    if (BundleOf(node) != nullptr)
      m_SelectedBundleNodes.push_back(node);
  this->UpdateGui();
}

void QvornInteractiveFiberDissectionView::Guarded(const char *function,
                                                  const QString &title,
                                                  const std::function<void()> &work)
{
  // Without a form no work is run, so the Do methods and Help can use m_Controls unchecked. They
  // must therefore be reached through this method or from other guarded work.
  if (m_Controls == nullptr)
    return;
  QvornSlotGuard::Run(function, title, work, this->GetDataStorage());
}

void QvornInteractiveFiberDissectionView::Help(const char *text) const
{
  if (m_Controls->m_helpmessages->isChecked())
    QvornDialogs::Information("Helper", text);
}

void QvornInteractiveFiberDissectionView::UpdateGui()
{
  // Entry for the frame methods. Do methods call DoUpdateGui directly, since they already run
  // inside a guard.
  this->Guarded("UpdateGui", "Update failed", [this]() { this->DoUpdateGui(); });
}

void QvornInteractiveFiberDissectionView::DoUpdateGui()
{
  // Derives the enabled state afresh: most controls go off first and come back on when their input
  // is there. This is more than a display refresh, as it also adopts the chosen tractogram as
  // m_TestNode and may restart the training cycle.
  Ui::QvornInteractiveFiberDissectionViewControls &c = *m_Controls;
  c.m_FibLabel->setText("<font color='red'>nothing selected</font>");
  c.m_InputData->setTitle("Please Select Input Data");

  // The casts give the list one element type, which the braced loop needs.
  for (QAbstractButton *brush : {static_cast<QAbstractButton *>(c.m_BrushButton),
                                 static_cast<QAbstractButton *>(c.m_unclabelingBrush),
                                 static_cast<QAbstractButton *>(c.m_predlabelingBrush),
                                 static_cast<QAbstractButton *>(c.m_distlabelingBrush)})
  {
    // In Qt, setChecked has no effect on a button that is not checkable, so this has to hold
    // before a sampling method checks a brush button.
    brush->setCheckable(true);
    brush->setEnabled(false);
  }
  for (QWidget *widget : {static_cast<QWidget *>(c.m_SubsetCreation),
                          static_cast<QWidget *>(c.m_TrainClassifier),
                          static_cast<QWidget *>(c.m_CreateUncertantyMap),
                          static_cast<QWidget *>(c.m_Numtolabel),
                          static_cast<QWidget *>(c.m_NumRandomFibers2),
                          static_cast<QWidget *>(c.m_AddDistanceFibers),
                          static_cast<QWidget *>(c.m_AddUncertainFibers)})
    widget->setEnabled(false);

  const vorn::DataNode::Pointer chosen = c.m_TestBundleBox->GetSelectedNode();
  // Another choice after at least one training run, an empty box included, starts the cycles over.
  // The positives labelled so far belong to the former tractogram, so the offset moves behind
  // them: with 12 positives at the switch and 5 labelled later, the next prediction appends just
  // fibers 12 to 16.
  if (m_ActiveCycleCounter > 0 && chosen != m_TestNode)
  {
    VORN_INFO << "Testnode changed";
    m_ActiveCycleCounter = 0;
    if (vorn::FiberBundle *positives = BundleOf(m_PositiveNode))
      m_PositiveFiberOffset = static_cast<int>(positives->GetNumFibers());
  }

  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  // The members keep a node alive after it was deleted from the storage, so a non-null pointer
  // alone does not tell that the node can still be worked on.
  auto present = [&storage](const vorn::DataNode::Pointer &node) { return node.IsNotNull() && storage->Exists(node); };
  const bool positive = present(m_PositiveNode);
  const bool negative = present(m_NegativeNode);
  const bool uncertainty = present(m_UncertaintySampleNode);
  const bool distance = present(m_DistanceSampleNode);
  const bool prediction = present(m_PredictionNode);

  if (chosen.IsNotNull())
  {
    // Must come after the comparison above; set earlier, it would hide a changed choice.
    m_TestNode = chosen;
    c.m_SubsetCreation->setEnabled(true);
    c.m_AddRandomFibers->setEnabled(true);
    c.m_NumRandomFibers->setEnabled(true);
  }

  if (!m_SelectedBundleNodes.empty())
  {
    std::string name;
    m_SelectedBundleNodes.front()->GetStringProperty("name", name);
    c.m_FibLabel->setText(QString::fromStdString(name));
    if (m_SelectedBundleNodes.size() >= 2)
      c.m_FibLabel->setText("multiple bundles selected");
  }

  // The classifier learns from both classes, so either label node missing from the storage keeps
  // training off.
  c.m_TrainClassifier->setEnabled(positive && negative);

  // The index lists appear with the first training run. The sampling methods check through
  // HasClassifier again when clicked.
  const bool predicted = !m_PredictionIndices.empty();
  c.m_AddUncertainFibers->setEnabled(predicted);
  c.m_Numtolabel->setEnabled(predicted);
  c.m_AddDistanceFibers->setEnabled(predicted);
  c.m_NumRandomFibers2->setEnabled(predicted);

  c.m_unclabelingBrush->setEnabled(uncertainty);
  c.m_predlabelingBrush->setEnabled(prediction);
  c.m_CreateUncertantyMap->setEnabled(prediction);
  c.m_distlabelingBrush->setEnabled(distance);
}

// --- brushes -------------------------------------------------------------------------------------------------------

void QvornInteractiveFiberDissectionView::SwitchBrushOff(QAbstractButton *owner)
{
  // A brush installed by another button since stays on.
  if (m_StreamlineBrush.IsNotNull() && m_BrushOwner == owner)
  {
    m_StreamlineBrush->EnableInteraction(false);
    m_BrushOwner = nullptr;
  }
}

void QvornInteractiveFiberDissectionView::InstallBrush(QAbstractButton *owner,
                                                       bool fromPrediction,
                                                       vorn::DataNode *toLabel)
{
  // One brush labels at a time: the held one goes off, and the button that
  // installed it no longer shows as checked.
  if (m_StreamlineBrush.IsNotNull())
    m_StreamlineBrush->EnableInteraction(false);
  // The owner is cleared before its button is unchecked. Unchecking emits toggled and so leads to
  // SwitchBrushOff, which finds another owner and does nothing, rather than acting on the brush in
  // the middle of the exchange.
  QAbstractButton *previous = m_BrushOwner;
  m_BrushOwner = nullptr;
  if (previous != nullptr && previous != owner && previous->isChecked())
    previous->setChecked(false);

  vorn::StreamlineInteractorBrush::Pointer brush = vorn::StreamlineInteractorBrush::New();
  // May throw. By then the former brush is off and has no owner, and m_StreamlineBrush still holds
  // it, so no half-configured brush becomes the current one.
  Configure(brush.GetPointer(), "StreamlineBrush3DStates.xml", "StreamlineBrush3DConfig.xml");
  m_StreamlineBrush = brush;
  // Recorded so that a later toggle of a different button cannot switch this brush off.
  m_BrushOwner = owner;
  brush->EnableInteraction(true);
  brush->LabelfromPrediction(fromPrediction);
  brush->SetNegativeNode(m_NegativeNode);
  brush->SetPositiveNode(m_PositiveNode);
  brush->SetToLabelNode(toLabel);
}

void QvornInteractiveFiberDissectionView::RemovefromBundleBrush(bool checked)
{
  this->Guarded("RemovefromBundleBrush", "Brush not switched",
                [this, checked]()
                {
                  if (checked)
                  {
                    // The brush takes m_ToLabelNode, m_PositiveNode and m_NegativeNode as they are
                    // at this moment; nodes created later need the button toggled again.
                    this->InstallBrush(m_Controls->m_BrushButton, false, m_ToLabelNode);
                    m_StreamlineBrush->EnableInteraction(true);
                  }
                  else
                    this->SwitchBrushOff(m_Controls->m_BrushButton);
                  this->DoUpdateGui();
                });
}

void QvornInteractiveFiberDissectionView::SwitchSampleBrush(QAbstractButton *button,
                                                          bool checked,
                                                          vorn::FiberBundle *sample,
                                                          vorn::DataNode *node)
{
  // Common part of the uncertainty and distance brushes; they differ in button, sample bundle and
  // node.
  if (checked)
  {
    // Its toggled slot runs at once and switches the prediction brush off if that is the one
    // installed, before the new brush is set up.
    m_Controls->m_predlabelingBrush->setChecked(false);
    // Gives the whole sample one uniform colour whenever its brush comes on, replacing the colours
    // it had. The bundle is null as long as no sample was created.
    if (sample != nullptr)
      sample->SetFiberColors(255, 255, 255, 255);
    this->InstallBrush(button, false, node);
  }
  else
    this->SwitchBrushOff(button);
  RequestRender();
}

void QvornInteractiveFiberDissectionView::RemovefromUncertaintyBrush(bool checked)
{
  this->Guarded("RemovefromUncertaintyBrush", "Brush not switched",
                [this, checked]()
                {
                  this->SwitchSampleBrush(m_Controls->m_unclabelingBrush, checked, m_UncertaintySampleBundle,
                                          m_UncertaintySampleNode);
                });
}

void QvornInteractiveFiberDissectionView::RemovefromDistanceBrush(bool checked)
{
  this->Guarded("RemovefromDistanceBrush", "Brush not switched",
                [this, checked]()
                {
                  this->SwitchSampleBrush(m_Controls->m_distlabelingBrush, checked, m_DistanceSampleBundle,
                                          m_DistanceSampleNode);
                });
}

void QvornInteractiveFiberDissectionView::RemovefromPredictionBrush(bool checked)
{
  this->Guarded("RemovefromPredictionBrush", "Brush not switched",
                [this, checked]()
                {
                  this->Help("You may now exclude false predicted streamlines from the prediction\nAgain, use alt, "
                             "shift and cntrl to label positive or negative fibers or to unlabel wrong annotated "
                             "fibers\nThen save the prediction...");
                  if (checked)
                  {
                    m_Controls->m_unclabelingBrush->setChecked(false);
                    // This is the one brush installed with fromPrediction set; it works on the
                    // prediction node itself. A distance brush still installed is unchecked by
                    // InstallBrush as the former owner.
                    this->InstallBrush(m_Controls->m_predlabelingBrush, true, m_PredictionNode);
                  }
                  else
                    this->SwitchBrushOff(m_Controls->m_predlabelingBrush);
                });
}

void QvornInteractiveFiberDissectionView::ResetClassifier()
{
  this->Guarded("ResetClassifier", "Reset failed", [this]() { this->DoResetClassifier(); });
}

void QvornInteractiveFiberDissectionView::DoResetClassifier()
{
  // Dropping the classifier makes HasClassifier refuse sampling until the next run. With both
  // counters at zero, that run starts from the full tractogram and builds new prototypes.
  m_Classifier.reset();
  m_ActiveCycleCounter = 0;
  m_PrototypesCreated = 0;
  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  // The user may have deleted a node in the meantime, so each is looked up before it is removed.
  // The list holds smart pointers, which keep the nodes alive during the loop.
  for (const vorn::DataNode::Pointer &node : {m_PositiveNode, m_NegativeNode})
    if (node.IsNotNull() && storage->Exists(node))
      storage->Remove(node);
  // Null members make the next random draw create fresh, empty "+Bundle" and "-Bundle" nodes;
  // until then DoUpdateGui keeps training switched off.
  m_PositiveNode = nullptr;
  m_NegativeNode = nullptr;
  m_PositiveBundle = nullptr;
  m_NegativeBundle = nullptr;
  m_Controls->m_TrainClassifier->setEnabled(false);
  m_Controls->m_CreateUncertantyMap->setEnabled(false);
  m_Controls->m_AddDistanceFibers->setEnabled(false);
}

// --- spheres, subset and random samples ---------------------------------------------------------------------------

void QvornInteractiveFiberDissectionView::CreateSphereSegmentation()
{
  this->Guarded("CreateSphereSegmentation", "ROIs not created", [this]() { this->DoCreateSphereSegmentation(); });
}

void QvornInteractiveFiberDissectionView::DoCreateSphereSegmentation()
{
  this->Help("Roughly draw a start and an end ROI of your target tract.\n 1. Use the middle mouse button two draw the "
             "center of the start region, then adjust the size and confirm with the middle mouse button\n 2. "
             "Navigate to the end region and do the same again. \n 3. The Segmentation of ROIS will be presented.\n "
             "4. Choose how many fibers of the subset you want to label.\n 5. Click 'add' to annotate a subset of "
             "presented fibers.");
  vorn::SphereSegmentationInteractor::Pointer interactor = vorn::SphereSegmentationInteractor::New();
  Configure(interactor.GetPointer(), "SphereSegmentationInteractionsStates.xml",
            "SphereSegmentationInteractionsConfig.xml");
  // Stored after the configuration succeeded; the member keeps the interactor alive once this
  // method has returned.
  m_SphereSegmentationInteractor = interactor;
  VORN_INFO << "Interarctor created";

  vorn::DataNode::Pointer startRegion = NewNode("StartRegion");
  vorn::DataNode::Pointer startRoi = NewNode("StartROI");
  vorn::DataNode::Pointer endRegion = NewNode("EndRegion");
  vorn::DataNode::Pointer endRoi = NewNode("EndROI");
  startRegion->SetColor(1, 0, 1);
  startRoi->SetColor(1, 0, 1);
  endRegion->SetColor(1, 1, 0);
  endRoi->SetColor(1, 1, 0);
  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  // The regions go in before the ROI nodes that name them as parents.
  storage->Add(startRegion);
  storage->Add(endRegion);
  storage->Add(startRoi, startRegion);
  storage->Add(endRoi, endRegion);

  const vorn::DataNode::Pointer imageNode = m_Controls->m_ImageBox->GetSelectedNode();
  // An image is optional: with none chosen, or with data of another type, the interactor is given
  // a null pointer.
  interactor->SetImage(imageNode.IsNotNull() ? dynamic_cast<vorn::Image *>(imageNode->GetData()) : nullptr);
  interactor->StartEndNodes(startRegion, endRegion);
  interactor->StartEndSurfaceNodes(startRoi, endRoi);
  this->DoUpdateGui();
}

void QvornInteractiveFiberDissectionView::CreateSubset()
{
  this->Guarded("CreateSubset", "Subset not created", [this]() { this->DoCreateSubset(); });
}

void QvornInteractiveFiberDissectionView::DoCreateSubset()
{
  const vorn::DataNode::Pointer chosen = m_Controls->m_TestBundleBox->GetSelectedNode();
  // Covers both an empty box and a node without fibers as data. It comes before the help text and
  // before a member changes.
  if (BundleOf(chosen) == nullptr)
  {
    VORN_INFO << "No training tractogram chosen: no start/end ROI created.";
    return;
  }
  m_TestNode = chosen;
  this->Help("Roughly draw a start and an end ROI of your target tract.\n 1. Use the middle mouse button two draw the "
             "center of the start region, then adjust the size and confirm with the middle mouse button\n 2. "
             "Navigate to the end region and do the same again. \n 3. The subset of streamlines will be presented.\n "
             "4. Choose how many fibers of the subset you want to label.\n 5. Click 'add' to annotate a subset of "
             "presented fibers.");
  vorn::SphereInteractor::Pointer interactor = vorn::SphereInteractor::New();
  Configure(interactor.GetPointer(), "SphereInteractionsStates.xml", "SphereInteractionsConfig.xml");
  m_SphereInteractor = interactor;
  VORN_INFO << "Interarctor created";

  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  vorn::DataNode::Pointer startRegion = NewNode("StartRegion");
  vorn::DataNode::Pointer endRegion = NewNode("EndRegion");
  startRegion->SetColor(1, 0, 1);
  endRegion->SetColor(1, 1, 0);
  storage->Add(startRegion, m_TestNode);
  storage->Add(endRegion, m_TestNode);

  // Starts as an empty bundle and is passed to the interactor together with the tractogram.
  // DoExtractRandomFibers later reads whatever fibers it holds by then.
  vorn::DataNode::Pointer subset = NewNode("Reduced", vorn::FiberBundle::New().GetPointer());
  m_SubsetNode = subset;
  storage->Add(subset, m_TestNode);

  interactor->workingBundleNode(m_TestNode, m_SubsetNode);
  interactor->StartEndNodes(startRegion, endRegion);
  m_Controls->m_AddRandomFibers->setEnabled(true);
  m_Controls->m_NumRandomFibers->setEnabled(true);
  // Tells the next random draw to include the subset. That draw clears the flag, so one subset
  // serves one draw.
  m_SubsetCreated = 1;
  this->DoUpdateGui();
}

void QvornInteractiveFiberDissectionView::ExtractRandomFibersFromTractogram()
{
  this->Guarded("ExtractRandomFibersFromTractogram", "No fibers to label", [this]() { this->DoExtractRandomFibers(); });
}

void QvornInteractiveFiberDissectionView::DoExtractRandomFibers()
{
  this->Help("Please annotate the displayed fibers.\n- If a fiber belongs to the target tract press 'alt' and simply "
             "hover over the fiber\n- If the fiber does not belong to the target tract press 'shift' and hover over "
             "the fiber\n- To unlabel a fiber press the 'Cntrl' button and hover over the respective fiber \nOnce you "
             "are done, you can train the classifier by pressing 'Train Classifier'\nNote: You dont have to label "
             "all Fibers ");
  const vorn::DataNode::Pointer chosen = m_Controls->m_TestBundleBox->GetSelectedNode();
  vorn::FiberBundle *tractogram = BundleOf(chosen);
  if (tractogram == nullptr)
  {
    VORN_INFO << "No training tractogram chosen: no fibers to label.";
    return;
  }
  m_TestNode = chosen;
  m_TestNode->SetVisibility(false);
  // Unchecked before its node is replaced, which switches its brush off. It also lets the
  // setChecked(true) at the end emit toggled, as checking a button that is already checked emits
  // nothing.
  m_Controls->m_BrushButton->setChecked(false);

  const int n = m_Controls->m_NumRandomFibers->value();
  VORN_INFO << "Number of Fibers to extract from Tractogram: " << n;
  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  // Fibers still in the former "ToLabel" node go with it; the label bundles are separate nodes and
  // stay.
  if (m_ToLabelNode.IsNotNull())
    storage->Remove(m_ToLabelNode);

  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  // Null when no subset was asked for or its node holds no bundle; the size then counts as 0.
  vorn::FiberBundle *subset = m_SubsetCreated == 1 ? BundleOf(m_SubsetNode) : nullptr;
  const std::size_t subsetSize = subset != nullptr ? subset->GetNumFibers() : 0;
  // Splits the requested number into a share from the subset and a share from the whole
  // tractogram.
  const vorn::dissection::SampleCounts counts = vorn::dissection::CountSample(n, m_SubsetCreated == 1, subsetSize);
  if (m_SubsetCreated == 1)
  {
    if (m_SubsetNode.IsNotNull())
      m_SubsetNode->SetVisibility(false);
    if (counts.smallSubset)
      VORN_INFO << "Due to small bundle size no filtering is required";
    // Goes into the same points and lines as the draw from the tractogram below, so the subset's
    // fibers come first in "ToLabel".
    if (subset != nullptr)
      AppendFibers(subset->GetFiberPolyData(), vorn::dissection::RandomDraw(subsetSize, counts.fromSubset), points,
                   lines);
    // The subset is used up; another draw takes fibers from the tractogram alone until
    // CreateSubset runs again.
    m_SubsetCreated = 0;
  }
  AppendFibers(tractogram->GetFiberPolyData(),
               vorn::dissection::RandomDraw(tractogram->GetNumFibers(), counts.fromTractogram), points, lines);

  m_ToLabelBundle = vorn::FiberBundle::New(MakePolyData(points, lines).Get());
  m_ToLabelBundle->SetFiberColors(255, 255, 255, 255);
  m_ToLabelNode = NewNode("ToLabel", m_ToLabelBundle);
  m_ToLabelNode->SetFloatProperty("Fiber2DSliceThickness", 5);
  storage->Add(m_ToLabelNode);

  // Both label nodes are created on the first draw or after a reset and are kept otherwise, so
  // labels add up over several draws.
  if (m_NegativeNode.IsNull())
  {
    m_NegativeNode = NewNode("-Bundle", vorn::FiberBundle::New().GetPointer());
    m_NegativeNode->SetFloatProperty("Fiber2DSliceThickness", 5);
    storage->Add(m_NegativeNode);
    m_NegativeNode->SetVisibility(false);
  }
  if (m_PositiveNode.IsNull())
  {
    m_PositiveNode = NewNode("+Bundle", vorn::FiberBundle::New().GetPointer());
    m_PositiveNode->SetFloatProperty("Fiber2DSliceThickness", 5);
    storage->Add(m_PositiveNode);
    // Nothing on a new "+Bundle" was labelled on an earlier tractogram.
    m_PositiveFiberOffset = 0;
  }
  // Runs RemovefromBundleBrush through the toggled signal, and that installs a brush on the three
  // nodes held in the members. They must therefore be set before this line.
  m_Controls->m_BrushButton->setChecked(true);
  this->DoUpdateGui();
}

// --- resampling and prototypes ------------------------------------------------------------------------------------

void QvornInteractiveFiberDissectionView::ResampleTractogram()
{
  this->Guarded("ResampleTractogram", "Resampling failed", [this]() { this->DoResampleTractogram(); });
}

void QvornInteractiveFiberDissectionView::DoResampleTractogram()
{
  const vorn::DataNode::Pointer chosen = m_Controls->m_TestBundleBox->GetSelectedNode();
  vorn::FiberBundle *source = BundleOf(chosen);
  if (source == nullptr)
  {
    VORN_INFO << "No training tractogram chosen: nothing resampled.";
    return;
  }
  if (m_TestNode.IsNotNull())
    m_TestNode->SetVisibility(false);
  m_TestNode = chosen;
  // Shuffling and resampling start from a deep copy, so the tractogram the user chose keeps its
  // fibers and order.
  vorn::FiberBundle::Pointer copy = source->GetDeepCopy();

  auto weights = vtkSmartPointer<vtkFloatArray>::New();
  // The weights array is filled along with the reordered fibers and handed to the new bundle
  // below, so weights and fibers stay in the same order.
  vtkSmartPointer<vtkPolyData> shuffled =
    copy->GeneratePolyDataByIds(vorn::dissection::ShuffledOrder(copy->GetNumFibers()), weights);
  vorn::FiberBundle::Pointer resampled = vorn::FiberBundle::New(shuffled.Get());
  resampled->SetFiberWeights(weights);
  // Gives the streamlines a common point count of 40, which DoSFFPrototypes depends on: it refuses
  // a tractogram whose fibers differ in their number of points.
  resampled->ResampleToNumPoints(40);
  VORN_INFO << "Resampling Done";

  vorn::DataNode::Pointer node = NewNode(m_TestNode->GetName() + "_40", resampled);
  this->GetDataStorage()->Add(node, m_TestNode);
  // Selects the resampled node in the box while m_TestNode still means the source, so the next
  // line hides the source. DoUpdateGui then adopts the new node, and restarts the cycle count if
  // training had already begun on another one.
  m_Controls->m_TestBundleBox->SetSelectedNode(node);
  m_TestNode->SetVisibility(false);
  this->DoUpdateGui();
}

void QvornInteractiveFiberDissectionView::SFFPrototypes()
{
  this->Guarded("SFFPrototypes", "No prototypes created", [this]() { this->DoSFFPrototypes(); });
}

bool QvornInteractiveFiberDissectionView::DoSFFPrototypes()
{
  // Returns true when training may go on, with prototypes made now or earlier, and false when
  // there are none. The flag is set by DoStartAlgorithm and cleared by a reset, so the prototypes
  // stay the same over the cycles of one classifier.
  if (m_PrototypesCreated != 0)
  {
    VORN_INFO << "No Prototypes created as classifier continiues to learn. To start from scratch, press 'Reset "
                 "Classifier' ";
    return true;
  }
  VORN_INFO << "Create prototypes";
  const vorn::DataNode::Pointer chosen = m_Controls->m_TestBundleBox->GetSelectedNode();
  vorn::FiberBundle *tractogram = BundleOf(chosen);
  if (tractogram == nullptr)
  {
    VORN_INFO << "No training tractogram chosen: no prototypes created.";
    return false;
  }
  m_TestNode = chosen;
  if (m_PrototypesNode.IsNotNull())
    this->GetDataStorage()->Remove(m_PrototypesNode);

  const int k = m_Controls->m_NumPrototypes->value();
  VORN_INFO << "Number of Fibers to use as Prototypes: " << k;
  VORN_INFO << "Start Creating Prototypes based on SFF";
  // The distance table grows with the square of the number of fibers, so the prototypes are sought
  // in a subset whose size depends on k and the tractogram. A size of 0 means there are no fibers.
  const std::size_t subsetSize = vorn::dissection::PrototypeSubsetSize(k, tractogram->GetNumFibers());
  std::vector<vorn::dissection::FiberPoints> fibers;
  // The size is tested first, so nothing is read from an empty tractogram; the reason below
  // depends on which of the two tests failed.
  if (subsetSize == 0 || !vorn::dissection::ReadFibers(tractogram->GetFiberPolyData(), subsetSize, fibers))
  {
    const std::string reason = subsetSize == 0 ? "holds no fibers"
                                               : "has fibers of different point counts (press \"Resample Bundle\" "
                                                 "first)";
    VORN_WARN << "No prototypes created: the tractogram " << m_TestNode->GetName() << " " << reason << ".";
    QvornDialogs::Warning("Warning", QString::fromStdString("No prototypes created: the tractogram " +
                                                            m_TestNode->GetName() + " " + reason + "."));
    return false;
  }
  // Farthest-first selection takes next the fiber that lies farthest from those already taken,
  // which spreads the prototypes over the bundle. The results are positions in fibers and are used
  // below as ids of the whole tractogram, so both numberings have to agree.
  const std::vector<unsigned int> selected =
    vorn::dissection::FarthestFirst(vorn::dissection::MdfTable(fibers), static_cast<std::size_t>(k));

  auto weights = vtkSmartPointer<vtkFloatArray>::New();
  vtkSmartPointer<vtkPolyData> polyData = tractogram->GeneratePolyDataByIds(selected, weights);
  vorn::FiberBundle::Pointer prototypes = vorn::FiberBundle::New(polyData.Get());
  prototypes->SetFiberWeights(weights);
  // Not added to the storage: the node is held by this member, and DoStartAlgorithm reads the
  // bundle from it.
  m_PrototypesNode = NewNode("Prototypes", prototypes);
  m_PrototypesNode->SetVisibility(false);
  return true;
}

// --- active learning ----------------------------------------------------------------------------------------------

bool QvornInteractiveFiberDissectionView::HasClassifier(const char *action) const
{
  // Both parts are needed, since a reset drops the classifier but leaves the index lists. Two
  // lists are required because entry 0 is shown as the prediction and entry 1 is the uncertainty
  // ranking.
  if (m_Classifier && m_PredictionIndices.size() >= 2)
    return true;
  VORN_INFO << "No trained classifier (reset or never trained): " << action << " needs a training run first.";
  return false;
}

void QvornInteractiveFiberDissectionView::StartAlgorithm()
{
  this->Guarded("StartAlgorithm", "Training failed", [this]() { this->DoStartAlgorithm(); });
}

void QvornInteractiveFiberDissectionView::DoStartAlgorithm()
{
  this->Help("Classifier training started...\nOnce it is finished, the prediction will be displayed.\nIf it is "
             "sufficient, you may save it. Feel free to exclude outliers, or to label more fibers to improve the "
             "prediction.\nYou can turn of this helper by unchecking the radie button in the lower part of the view.");
  m_Controls->m_NumRandomFibers->setEnabled(false);
  m_Controls->m_BrushButton->setEnabled(false);

  if (m_PrototypesCreated == 0)
  {
    // Without prototypes the run ends here and the flag stays 0, so the next attempt tries to
    // build them again.
    if (!this->DoSFFPrototypes())
      return;
    m_PrototypesCreated = 1;
  }
  // Needed besides the check in DoSFFPrototypes, which is skipped in later cycles.
  if (m_TestNode.IsNull() || BundleOf(m_TestNode) == nullptr)
  {
    VORN_INFO << "No training tractogram: the classifier was not trained.";
    return;
  }

  // Everything of the run is built in locals first: the view keeps its state
  // when the classifier refuses the data.
  vorn::DataNode::Pointer reduced = m_ReducedTestNode;
  // The test data depends on the cycle. Run one (counter 0) uses a copy of the full tractogram,
  // run two (counter 1) builds the reduced one from the first classifier's candidates, and later
  // runs take that same reduced node again through m_ReducedTestNode.
  if (m_ActiveCycleCounter == 1 && m_Classifier)
  {
    // The first run's candidates, without those offered for labelling since
    // (they would come back as fibers without points).
    vtkPolyData *previous = m_Classifier->m_TractogramTest->GetFiberPolyData();
    std::vector<unsigned int> candidates;
    for (unsigned int id : m_Classifier->m_Index)
      if (!MarkedDeleted(previous, id))
        candidates.push_back(id);
    // Wrapped in a node for the member's sake; it is not added to the storage.
    reduced = NewNode(m_TestNode->GetName(), m_Classifier->CreatePrediction(candidates, false));
  }
  vorn::FiberBundle::Pointer positives = BundleOf(m_PositiveNode);
  vorn::FiberBundle::Pointer negatives = BundleOf(m_NegativeNode);

  vorn::FiberBundle::Pointer test;
  if (m_ActiveCycleCounter == 0)
    test = BundleOf(m_TestNode)->GetDeepCopy(); // sampling marks fibers of the classifier's copy, not the user's
  else
    test = BundleOf(reduced);
  // Can happen from the second cycle on, when there is no reduced node to take the fibers from.
  if (test.IsNull())
  {
    VORN_INFO << "No reduced test tractogram: the classifier was not trained.";
    return;
  }

  // A new classifier is made for each run and gets its inputs before GenerateData is called. If
  // that throws, m_Classifier and the prediction lists still belong to the previous run and can be
  // used further.
  auto classifier = std::make_shared<vorn::StreamlineFeatureExtractor>();
  classifier->SetActiveCycle(m_ActiveCycleCounter);
  classifier->SetTractogramPlus(positives);
  classifier->SetTractogramMinus(negatives);
  classifier->SetTractogramPrototypes(BundleOf(m_PrototypesNode));
  classifier->SetTractogramTest(test);
  classifier->GenerateData();

  // From here on the run has succeeded and the members are replaced.
  m_ReducedTestNode = reduced;
  m_PositiveBundle = positives;
  m_NegativeBundle = negatives;
  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  // The samples were drawn with the previous classifier and the new one brings its own ranking, so
  // they are taken out along with the random fibers.
  for (const vorn::DataNode::Pointer &node : {m_UncertaintySampleNode, m_DistanceSampleNode, m_ToLabelNode})
    if (node.IsNotNull())
      storage->Remove(node);
  // Unchecking switches off the brush if one of these buttons owns it; otherwise it would stay
  // active on a node just removed or about to be superseded.
  m_Controls->m_distlabelingBrush->setChecked(false);
  m_Controls->m_unclabelingBrush->setChecked(false);
  m_Controls->m_predlabelingBrush->setChecked(false);
  // The offset counts into the ranking of one run, so a new ranking is read from its start.
  m_UncertaintySampleOffset = 0;
  m_Classifier = classifier;
  m_PredictionIndices = m_Classifier->m_Prediction;
  VORN_INFO << "Number of Cycles" << m_ActiveCycleCounter;
  VORN_INFO << "Algorithm run succesfully";

  this->DoCreatePredictionNode();
  this->DoUpdateGui();
  // Raised last, because the prediction node takes its number from the counter: the first run
  // gives "Prediction0", and samples drawn after it are named with 1, such as "UncertaintyLabel1".
  ++m_ActiveCycleCounter;
}

void QvornInteractiveFiberDissectionView::CreatePredictionNode()
{
  this->Guarded("CreatePredictionNode", "No prediction shown", [this]() { this->DoCreatePredictionNode(); });
}

void QvornInteractiveFiberDissectionView::DoCreatePredictionNode()
{
  if (!this->HasClassifier("showing the prediction"))
    return;
  // Entry 0 holds the ids the classifier assigns to the tract; the false leaves these fibers
  // available for later sampling.
  m_PredictionBundle = m_Classifier->CreatePrediction(m_PredictionIndices[0], false);

  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  // Lists the ids 0 to n-1, so that AppendFibers copies the whole bundle.
  std::vector<unsigned int> predicted(m_PredictionBundle->GetNumFibers());
  for (std::size_t i = 0; i < predicted.size(); ++i)
    predicted[i] = static_cast<unsigned int>(i);
  AppendFibers(m_PredictionBundle->GetFiberPolyData(), predicted, points, lines);
  if (vorn::FiberBundle *positives = BundleOf(m_PositiveNode))
  {
    // The positives labelled on this training tractogram; never past the bundle's end.
    std::vector<unsigned int> own;
    // The max keeps a negative offset from turning into a huge unsigned start value. An offset at
    // or behind the end adds nothing.
    for (unsigned int i = static_cast<unsigned int>(std::max(0, m_PositiveFiberOffset)); i < positives->GetNumFibers();
         ++i)
      own.push_back(i);
    AppendFibers(positives->GetFiberPolyData(), own, points, lines);
  }
  // A new node is made each time and earlier predictions stay in the storage, so the cycles can be
  // compared.
  m_PredictionNode =
    NewNode("Prediction" + std::to_string(m_ActiveCycleCounter), vorn::FiberBundle::New(MakePolyData(points, lines).Get()));
  this->GetDataStorage()->Add(m_PredictionNode);
  this->DoUpdateGui();
}

vorn::DataNode::Pointer QvornInteractiveFiberDissectionView::AddSampleNode(std::vector<unsigned int> sample,
                                                                           const std::string &name,
                                                                           vorn::FiberBundle::Pointer &bundle)
{
  // Samples are the one case that passes true here; predictions and the reduced tractogram pass
  // false. Callers must have checked HasClassifier, as the classifier is used unchecked. The
  // bundle is returned through the reference so that the brush slot can colour it later.
  bundle = m_Classifier->CreatePrediction(sample, true);
  vorn::DataNode::Pointer node = NewNode(name + std::to_string(m_ActiveCycleCounter), bundle);
  node->SetFloatProperty("Fiber2DSliceThickness", 5.0f);
  this->GetDataStorage()->Add(node);
  return node;
}

void QvornInteractiveFiberDissectionView::CreateUncertaintySampleNode()
{
  this->Guarded("CreateUncertaintySampleNode", "No fibers to label", [this]() { this->DoCreateUncertaintySample(); });
}

void QvornInteractiveFiberDissectionView::DoCreateUncertaintySample()
{
  if (!this->HasClassifier("uncertainty sampling"))
    return;
  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  // Removed before the new sample is known. If none is found, DoUpdateGui no longer finds the node
  // and disables its brush.
  if (m_UncertaintySampleNode.IsNotNull())
    storage->Remove(m_UncertaintySampleNode);
  VORN_INFO << "Create Fibers to label based on Uncertainty";

  // The window stops at the end of the ranking; fibers offered since (marked
  // deleted by the classifier) are not offered twice.
  const std::vector<unsigned int> &ranking = m_PredictionIndices[1];
  const std::size_t q = static_cast<std::size_t>(m_Controls->m_NumRandomFibers2->value());
  // Successive calls move through the ranking. With 50 ranked fibers and 20 asked for, the windows
  // are 0 to 19, 20 to 39 and 40 to 49; a fourth call has begin and end at 50 and finds nothing.
  const std::size_t begin = std::min(static_cast<std::size_t>(std::max(0, m_UncertaintySampleOffset)), ranking.size());
  const std::size_t end = std::min(begin + q, ranking.size());
  vtkPolyData *test = m_Classifier->m_TractogramTest->GetFiberPolyData();
  std::vector<unsigned int> sample;
  for (std::size_t i = begin; i < end; ++i)
    if (!MarkedDeleted(test, ranking[i]))
      sample.push_back(ranking[i]);
  // Advances by the whole window, including fibers skipped as already offered, so those are not
  // looked at again.
  m_UncertaintySampleOffset = static_cast<int>(end);
  if (sample.empty())
  {
    VORN_INFO << "No uncertain fibers left to label: train the classifier again.";
    QvornDialogs::Warning("No output generated:", "No uncertain fibers left to label: train the classifier again.");
    this->DoUpdateGui();
    return;
  }

  m_UncertaintySampleNode = this->AddSampleNode(sample, "UncertaintyLabel", m_UncertaintySampleBundle);
  // Hidden so that the fibers to be labelled are not covered by the prediction.
  if (m_PredictionNode.IsNotNull())
    m_PredictionNode->SetVisibility(false);
  // The slot behind this button reads the sample node and bundle from the members, so both have to
  // be assigned before it is checked.
  m_Controls->m_unclabelingBrush->setChecked(true);
  this->DoUpdateGui();
}

void QvornInteractiveFiberDissectionView::CreateDistanceSampleNode()
{
  this->Guarded("CreateDistanceSampleNode", "No fibers to label", [this]() { this->DoCreateDistanceSample(); });
}

void QvornInteractiveFiberDissectionView::DoCreateDistanceSample()
{
  if (!this->HasClassifier("distance sampling"))
    return;
  VORN_INFO << "Create Fibers to label based on Distance in Features-Space";
  this->Help("A new subset is generated to be annotated\nAgain, use alt, shift and cntrl to label positive or "
             "negative fibers or to unlabel wrong annotated fibers\nThen retrain the classifier...");

  // The box holds a percentage: 30 becomes a fraction of 0.3.
  float fraction = static_cast<float>(m_Controls->m_subsetfft->value() * 0.01);
  std::vector<unsigned int> sample;
  try
  {
    std::vector<std::vector<unsigned int>> lists = m_Classifier->GetDistanceData(fraction);
    // Just the first list is used; an empty result leaves the sample empty, which is handled below
    // like the exception.
    if (!lists.empty())
      sample = lists.front();
  }
  catch (const std::out_of_range &)
  {
    // No candidate reaches the fraction: an empty list.
  }
  vtkPolyData *test = m_Classifier->m_TractogramTest->GetFiberPolyData();
  // Filtered before the list is cut to the requested length, so fibers already offered take up no
  // places: of 100 candidates with 30 marked, a request for 60 still yields 60.
  sample.erase(std::remove_if(sample.begin(), sample.end(), [test](unsigned int id) { return MarkedDeleted(test, id); }),
               sample.end());
  // The min lets resize shorten the list but not lengthen it; growing it would append zeros, that
  // is, offer fiber 0 several times.
  sample.resize(std::min(sample.size(), static_cast<std::size_t>(m_Controls->m_Numtolabel->value())));
  if (sample.empty())
  {
    VORN_INFO << "No fiber is as uncertain as the distance subset asks (" << m_Controls->m_subsetfft->value() << " %).";
    QvornDialogs::Warning("No output generated:",
                          QString("No fiber is at least %1 % uncertain: lower the distance subset.")
                            .arg(m_Controls->m_subsetfft->value()));
    this->DoUpdateGui();
    return;
  }

  m_DistanceSampleNode = this->AddSampleNode(sample, "DistanceLabel", m_DistanceSampleBundle);
  if (m_PredictionNode.IsNotNull())
    m_PredictionNode->SetVisibility(false);
  // Installs the brush through the toggled signal, so it follows the assignment of the sample node
  // and bundle.
  m_Controls->m_distlabelingBrush->setChecked(true);
  this->DoUpdateGui();
}

void QvornInteractiveFiberDissectionView::CreateUncertantyMap()
{
  this->Guarded("CreateUncertantyMap", "No uncertainty map", [this]() { this->DoCreateUncertantyMap(); });
}

void QvornInteractiveFiberDissectionView::DoCreateUncertantyMap()
{
  if (!this->HasClassifier("the uncertainty map"))
    return;
  // Each candidate of the current run with its own entropy; fibers offered
  // for labelling since (marked deleted) are left out.
  vtkPolyData *test = m_Classifier->m_TractogramTest->GetFiberPolyData();
  // Entry i of the candidate ids and entry i of the entropies describe the same fiber.
  const std::vector<unsigned int> &candidates = m_Classifier->m_Index;
  const std::vector<float> &entropy = m_Classifier->m_Entropy;
  std::vector<unsigned int> kept;
  auto weights = vtkSmartPointer<vtkFloatArray>::New();
  // Bounded by the shorter list, so neither is read past its end.
  for (std::size_t i = 0; i < std::min(candidates.size(), entropy.size()); ++i)
    if (!MarkedDeleted(test, candidates[i]))
    {
      kept.push_back(candidates[i]);
      // Added in the same step as the id, so weight i belongs to fiber i of the new bundle even
      // when marked fibers are left out.
      weights->InsertNextValue(entropy[i]);
    }
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  // Marked fibers keep their place in the line array, so the remaining ids still fit. The copies
  // are independent of the classifier's tractogram, and the map stays unchanged when more fibers
  // are sampled.
  AppendFibers(test, kept, points, lines);
  vorn::FiberBundle::Pointer map = vorn::FiberBundle::New(MakePolyData(points, lines).Get());
  // Set before the colouring, which reads the colours off these weights.
  map->SetFiberWeights(weights);
  map->ColorFibersByFiberWeights(false, vorn::LookupTable::JET_TRANSPARENT);
  this->GetDataStorage()->Add(NewNode("uncertaintymap", map));
}
