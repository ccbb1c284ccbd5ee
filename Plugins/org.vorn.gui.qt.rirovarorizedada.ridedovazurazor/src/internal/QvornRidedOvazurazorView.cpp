/*
 * Turns the nodes selected in the data manager into working lists of tractograms, figures,
 * surfaces and an image, and runs extraction, copying, joining, subtraction, removal, modification
 * and ROI rasterising on them. OnSelectionChanged fills the m_Selected... members, UpdateGui reads
 * them to decide which controls are usable, and the slots take their input from them. A change to
 * the data storage can re-run the selection while a slot is still working, so slots copy their
 * inputs first and some wrap their work in KeepingInputs. Errors inside a slot's work end in
 * Guarded. Removal and modification change the selected tractograms or their nodes, while the
 * other operations add new nodes.
 */
#include "QvornRidedOvazurazorView.h"

#include "ui_QvornRidedOvazurazorViewControls.h"

#include "QvornDialogs.h"
#include "QvornNodeKind.h"
#include "QvornSlotGuard.h"
#include "QvornViewSite.h"
#include "vornFiberExtractionLabels.h"

#include "itkFiberCurvatureFilter.h"
#include "itkFiberExtractionFilter.h"
#include "itkTractDensityImageFilter.h"
#include "vornFiberQuantification.h"
#include "vornIRenderWindowPart.h"
#include "vornImageInitializeByItk.h"
#include "vornRenderingManager.h"
#include "vornFiberBundle.h"
#include "vornImageCast.h"
#include "vornLog.h"
#include "vornNodePredicateAnd.h"
#include "vornNodePredicateDataType.h"
#include "vornNodePredicateIsDWI.h"
#include "vornNodePredicateNot.h"
#include "vornNodePredicateOr.h"
#include "vornPlanarCircle.h"
#include "vornPlanarFigureComposite.h"
#include "vornPlanarFigureEvents.h"
#include "vornPlanarFigureInteractor.h"
#include "vornPlanarPolygon.h"
#include "vornTNodePredicateDataType.h"


#include <itkCommand.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <stdexcept>

const std::string QvornRidedOvazurazorView::VIEW_ID = "org.vorn.views.ridedovazurazor";

namespace
{
  // Accepts polygons, circles and composites alone. Another kind of planar figure fails all three
  // casts and never becomes a ROI of this view. Null data gives false, because dynamic_cast of a
  // null pointer is null.
  bool IsFigure(const vorn::BaseData *data)
  {
    return dynamic_cast<const vorn::PlanarPolygon *>(data) != nullptr ||
           dynamic_cast<const vorn::PlanarFigureComposite *>(data) != nullptr ||
           dynamic_cast<const vorn::PlanarCircle *>(data) != nullptr;
  }

  bool IsBundle(const vorn::BaseData *data) { return dynamic_cast<const vorn::FiberBundle *>(data) != nullptr; }

  // Thickness to carry over from an input node to its result. A node without the property counts
  // as 0, and that 0 is then written to the result explicitly.
  float SliceThickness(const vorn::DataNode *node)
  {
    float thickness = 0;
    if (!node->GetFloatProperty("Fiber2DSliceThickness", thickness))
      thickness = 0;
    return thickness;
  }

  QString NodeName(const vorn::DataNode *node) { return QString::fromStdString(node->GetName()); }

  /** A warning record with the slot as its function of origin. */
  void LogWarning(const char *function, const std::string &text)
  {
    // The stream is built by hand to pass the function name through. File and line are those of
    // this helper for every caller, so the function name is what tells one record's origin from
    // another.
    vorn::PseudoLogStream(vorn::Warn, __FILE__, __LINE__, function, VORN_LOG_MODULE_NAME) << text;
  }

  // Shown from two places in ExtractWithPlanarFigure: before the extraction when IsPlaced refuses
  // the figure, and after it when the extraction throws std::out_of_range.
  const char *const NotPlacedText =
    "Did you only create the planar figure, using the circle or polygon button, but forgot to actually place it in "
    "the image afterwards? \nAfter creating a planar figure, simply left-click at the desired position in the image or "
    "on the tractogram to place it.";
} // namespace

QvornRidedOvazurazorView::QvornRidedOvazurazorView() = default;

QvornRidedOvazurazorView::~QvornRidedOvazurazorView()
{
  // The observer commands hold a plain pointer to this view, and the figures live on in the data
  // storage. Without this call a later mouse interaction would call into a destroyed object.
  this->RemoveInteractionObservers();
  delete m_Controls;
}

// The result tells whether the work ran to its end without an error. Work that returns early of
// its own accord also counts as done, which is why SubtractBundles keeps a separate flag for a
// result that was really produced.
bool QvornRidedOvazurazorView::Guarded(const char *function, const QString &title, const std::function<void()> &work)
{
  return QvornSlotGuard::Run(function, title, work, this->GetDataStorage());
}

void QvornRidedOvazurazorView::CreateQtPartControl(QWidget *parent)
{
  // The form is built and connected once. A repeated call skips this block and merely refreshes
  // the controls below, so no button ends up connected twice.
  if (m_Controls == nullptr)
  {
    m_Controls = new Ui::QvornRidedOvazurazorViewControls;
    m_Controls->setupUi(parent);

    // These are string-based connections, matched by name at run time. Renaming a slot without
    // changing its string here still compiles, but the button then does nothing apart from a
    // runtime warning.
    connect(m_Controls->m_CircleButton, SIGNAL(clicked()), this, SLOT(OnDrawCircle()));
    connect(m_Controls->m_PolygonButton, SIGNAL(clicked()), this, SLOT(OnDrawPolygon()));
    connect(m_Controls->PFCompoANDButton, SIGNAL(clicked()), this, SLOT(GenerateAndComposite()));
    connect(m_Controls->PFCompoORButton, SIGNAL(clicked()), this, SLOT(GenerateOrComposite()));
    connect(m_Controls->PFCompoNOTButton, SIGNAL(clicked()), this, SLOT(GenerateNotComposite()));
    connect(m_Controls->m_GenerateRoiImage, SIGNAL(clicked()), this, SLOT(GenerateRoiImage()));
    connect(m_Controls->m_JoinBundles, SIGNAL(clicked()), this, SLOT(JoinBundles()));
    connect(m_Controls->m_SubstractBundles, SIGNAL(clicked()), this, SLOT(SubtractBundles()));
    connect(m_Controls->m_CopyBundle, SIGNAL(clicked()), this, SLOT(CopyBundles()));
    connect(m_Controls->m_ExtractFibersButton, SIGNAL(clicked()), this, SLOT(Extract()));
    connect(m_Controls->m_RemoveButton, SIGNAL(clicked()), this, SLOT(Remove()));
    connect(m_Controls->m_ModifyButton, SIGNAL(clicked()), this, SLOT(Modify()));

    // The three method boxes share UpdateGui, since the chosen methods decide together which
    // frames are shown, which input is named and which buttons work.
    connect(m_Controls->m_ExtractionMethodBox, SIGNAL(currentIndexChanged(int)), this, SLOT(UpdateGui()));
    connect(m_Controls->m_RemovalMethodBox, SIGNAL(currentIndexChanged(int)), this, SLOT(UpdateGui()));
    connect(m_Controls->m_ModificationMethodBox, SIGNAL(currentIndexChanged(int)), this, SLOT(UpdateGui()));
    connect(m_Controls->m_ExtractionBoxMask, SIGNAL(currentIndexChanged(int)), this, SLOT(OnMaskExtractionChanged()));

    // Scalar maps only: no DWI (in this toolkit a plain image with diffusion
    // properties), tensor or ODF image.
    auto isImage = vorn::TNodePredicateDataType<vorn::Image>::New();
    auto isDiffusion = vorn::NodePredicateOr::New(vorn::NodePredicateDataType::New("DiffusionImage").GetPointer(),
                                                  vorn::NodePredicateDataType::New("TensorImage").GetPointer(),
                                                  vorn::NodePredicateDataType::New("OdfImage").GetPointer());
    isDiffusion->AddPredicate(vorn::NodePredicateIsDWI::New().GetPointer());
    auto scalarMaps = vorn::NodePredicateAnd::New(isImage.GetPointer(),
                                                  vorn::NodePredicateNot::New(isDiffusion.GetPointer()).GetPointer());
    m_Controls->m_ColorMapBox->SetDataStorage(this->GetDataStorage());
    // The predicate narrows what the box offers, but it can still be empty when no scalar image is
    // loaded. ColorByScalarMap therefore checks for a null node.
    m_Controls->m_ColorMapBox->SetPredicate(scalarMaps);
    // The inputs the view takes itself from what the storage holds already:
    // field, mark and enabled actions from the first show, not after the
    // first selection.
    this->OnSelectionChanged(nullptr, this->GetDataManagerSelection());
  }
  this->UpdateGui();
  // Needed once by hand: the signal of the mask box fires on a change of index, so without this
  // call the options of all mask modes would be visible together at the first show.
  this->OnMaskExtractionChanged();
}

void QvornRidedOvazurazorView::SetFocus()
{
  if (m_Controls != nullptr)
    m_Controls->toolBoxx->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------
// Selection

void QvornRidedOvazurazorView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                                  const QList<vorn::DataNode::Pointer> &nodes)
{
  // Sorts the nodes into the member lists, fills gaps with earlier or default inputs, then hooks
  // up the figures and refreshes the form. NodeAdded, NodeRemoved and CreateQtPartControl call it
  // too, so it has to cope with being run at any time, also before the form exists.
  if (m_Controls == nullptr)
    return;
  // Has to come before m_SelectedPF is cleared, because the observers are found through that list.
  // Figures dropped from the selection would otherwise go on triggering extractions.
  this->RemoveInteractionObservers();

  // Kept for interactive mode, where a click on a figure in the data manager must not lose the
  // tractogram being cut.
  const std::vector<vorn::DataNode::Pointer> previousFB = m_SelectedFB;
  m_SelectedFB.clear();
  m_SelectedPF.clear();
  m_SelectedSurfaces.clear();
  m_SelectedImage = nullptr;
  m_SelectedImageNode = nullptr;

  for (const vorn::DataNode::Pointer &node : nodes)
  {
    // Each node lands in one list at most: the tests form a chain, and data of another kind is
    // left out. A composite counts as a figure here.
    if (node.IsNull())
      continue;
    vorn::BaseData *data = node->GetData();
    if (IsBundle(data))
      m_SelectedFB.push_back(node);
    else if (IsFigure(data))
      m_SelectedPF.push_back(node);
    else if (auto *image = dynamic_cast<vorn::Image *>(data))
    {
      // The last selected image wins, whatever its dimension, while the node is remembered for 3D
      // images alone. With a 3D image followed by a 4D one, the node stays at the 3D image and
      // m_SelectedImage is the 4D one. Mask operations read the node; the ROI image takes its
      // reference geometry from the image.
      m_SelectedImage = image;
      if (image->GetDimension() == 3)
        m_SelectedImageNode = node;
    }
    else if (auto *surface = dynamic_cast<vorn::Surface *>(data))
      m_SelectedSurfaces.emplace_back(surface);
  }

  if (m_SelectedFB.empty())
  {
    if (m_Controls->m_InteractiveBox->isChecked())
      m_SelectedFB = previousFB;
    // A selected surface holds back the default tractogram. Mirroring then flips the surface by
    // itself instead of also flipping a tractogram the user never chose.
    if (m_SelectedFB.empty() && m_SelectedSurfaces.empty())
    {
      vorn::DataNode::Pointer node = this->FindDefaultNode(&IsBundle);
      if (node.IsNotNull())
        m_SelectedFB.push_back(node);
    }
  }
  if (m_SelectedPF.empty())
  {
    vorn::DataNode::Pointer node = this->FindDefaultNode(&IsFigure);
    if (node.IsNotNull())
      m_SelectedPF.push_back(node);
  }

  // Done after the defaults are filled in, so that a figure the view picked itself also reports
  // the end of an interaction.
  this->AddInteractionObservers();
  this->UpdateGui();
}

vorn::DataNode::Pointer
QvornRidedOvazurazorView::FindDefaultNode(const std::function<bool(const vorn::BaseData *)> &matches) const
{
  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  vorn::DataNode::Pointer best;
  int bestLayer = 0;
  vorn::DataStorage::SetOfObjects::ConstPointer all = storage->GetAll();
  for (const vorn::DataNode::Pointer &node : *all)
  {
    // The storage tells of a removal before the node leaves it: a node on
    // its way out is no candidate, whoever asks in between.
    if (node.IsNull() || !this->IsInDataStorage(node) || !matches(node->GetData()))
      continue;
    // Nodes derived from another node are passed over: the operands below a composite, for
    // instance, or the fibers that ExtractWithRoiImage adds below their tractogram.
    if (storage->GetSources(node)->Size() > 0)
      continue;
    int layer = 0;
    if (!node->GetIntProperty("layer", layer))
      layer = 0;
    // With >= a tie goes to the node met later: of layers 2, 5 and 5 the second 5 is returned. As
    // bestLayer starts at 0, a node with a negative layer is never chosen.
    if (layer >= bestLayer)
    {
      bestLayer = layer;
      best = node;
    }
  }
  return best;
}

void QvornRidedOvazurazorView::NodeAdded(const vorn::DataNode *)
{
  // In interactive mode additions are ignored. The view adds its own "Interactive" node in the
  // middle of an extraction, and re-running the selection there would swap the lists under it.
  if (m_Controls == nullptr || m_Controls->m_InteractiveBox->isChecked())
    return;
  // The inputs stay what the user chose in the data manager (a result added
  // by an operation does not become the next input); where the choice holds
  // no tractogram, the default search may pick the new one, which the data
  // manager then marks as the view's own input (it stays unselected).
  this->OnSelectionChanged(nullptr, this->GetDataManagerSelection());
}

QString QvornRidedOvazurazorView::InputLabel(const vorn::DataNode *node) const
{
  // A node the view took itself, not the user, says what it is: a DWI and
  // its tractogram may share a name.
  for (const vorn::DataNode::Pointer &selected : this->GetDataManagerSelection())
    if (selected.GetPointer() == node)
      return NodeName(node);
  return QvornNodeKind::NameWithKind(node);
}

void QvornRidedOvazurazorView::ShowOwnInputs()
{
  // Without a site there is nowhere to mark the inputs, and the view works on without the marks.
  QvornViewSite *site = this->GetSite();
  if (site == nullptr)
    return;
  // The inputs the form names: the tractograms, and the figures where the
  // figure frame is shown (extraction by figures). The site keeps those the
  // data manager's selection does not hold as the view's own.
  QList<vorn::DataNode::Pointer> inputs(m_SelectedFB.begin(), m_SelectedFB.end());
  if (m_Controls != nullptr && m_Controls->m_ExtractionMethodBox->currentIndex() == 0)
    inputs.append(QList<vorn::DataNode::Pointer>(m_SelectedPF.begin(), m_SelectedPF.end()));
  site->SetViewInputs(this, inputs);
}

void QvornRidedOvazurazorView::NodeRemoved(const vorn::DataNode *node)
{
  // One removed tractogram empties the whole list. OnSelectionChanged below would otherwise take
  // the old list as its interactive fallback and bring the removed node back.
  for (const vorn::DataNode::Pointer &selected : m_SelectedFB)
  {
    if (selected.GetPointer() == node)
    {
      m_SelectedFB.clear();
      // The loop must end here, since clear() has just invalidated its iterators.
      break;
    }
  }
  // A removed result node must not swallow the next interactive results.
  if (m_InteractiveNode.GetPointer() == node)
    m_InteractiveNode = nullptr;
  // The site has taken the node out of the data manager's selection already.
  this->OnSelectionChanged(nullptr, this->GetDataManagerSelection());
}

void QvornRidedOvazurazorView::UpdateGui()
{
  // Rebuilds the state of the form from nothing: first everything is disabled or hidden, then the
  // methods and inputs switch parts back on. A new control that depends on the state has to be
  // entered in one of the two lists, or it keeps whatever state it had last.
  if (m_Controls == nullptr)
    return;
  Ui::QvornRidedOvazurazorViewControls &c = *m_Controls;

  c.m_FibLabel->setText("<font color='red'>mandatory</font>");
  c.m_PfLabel->setText("<font color='grey'>needed for extraction</font>");
  c.m_InputData->setTitle("Please Select Input Data");

  for (QWidget *widget : std::initializer_list<QWidget *>{c.m_RemoveButton,
                                                         c.m_PlanarFigureButtonsFrame,
                                                         c.PFCompoANDButton,
                                                         c.PFCompoORButton,
                                                         c.PFCompoNOTButton,
                                                         c.m_GenerateRoiImage,
                                                         c.m_ExtractFibersButton,
                                                         c.m_ModifyButton,
                                                         c.m_CopyBundle,
                                                         c.m_JoinBundles,
                                                         c.m_SubstractBundles})
    widget->setEnabled(false);
  for (QWidget *widget : std::initializer_list<QWidget *>{c.m_BundleWeightFrame,
                                                         c.m_ExtactionFramePF,
                                                         c.m_RemoveDirectionFrame,
                                                         c.m_RemoveLengthFrame,
                                                         c.m_RemoveCurvatureFrame,
                                                         c.m_RemoveByWeightFrame,
                                                         c.m_RemoveByDensityFrame,
                                                         c.m_SmoothFibersFrame,
                                                         c.m_CompressFibersFrame,
                                                         c.m_ColorFibersFrame,
                                                         c.m_MirrorFibersFrame,
                                                         c.m_MaskExtractionFrame,
                                                         c.m_ColorMapBox,
                                                         c.m_ValueAsWeightBox})
    widget->setVisible(false);

  // Index 0 extracts by figures and index 1 by a mask image, the same numbering that ExtractFibers
  // uses. No other index shows a frame.
  const int extraction = c.m_ExtractionMethodBox->currentIndex();
  if (extraction == 0)
    c.m_ExtactionFramePF->setVisible(true);
  else if (extraction == 1)
    c.m_MaskExtractionFrame->setVisible(true);

  const int removal = c.m_RemovalMethodBox->currentIndex();
  // Indexed by the removal method. Entries 3 and 4, the two mask removals, have no frame of their
  // own, and their button is enabled further down, once a 3D image is selected.
  QWidget *removalFrames[] = {c.m_RemoveDirectionFrame, c.m_RemoveLengthFrame, c.m_RemoveCurvatureFrame,
                              nullptr,                  nullptr,             c.m_RemoveByWeightFrame,
                              c.m_RemoveByDensityFrame};
  // The range check also covers -1, which a combo box returns when it has no current item.
  if (removal >= 0 && removal < 7 && removalFrames[removal] != nullptr)
  {
    removalFrames[removal]->setVisible(true);
    // These removals need a tractogram and nothing else.
    if (!m_SelectedFB.empty())
      c.m_RemoveButton->setEnabled(true);
  }

  switch (c.m_ModificationMethodBox->currentIndex())
  {
    case 0:
    case 1:
      c.m_SmoothFibersFrame->setVisible(true);
      break;
    case 2:
      c.m_CompressFibersFrame->setVisible(true);
      break;
    case 3:
      c.m_MirrorFibersFrame->setVisible(true);
      // Mirroring is the one modification that works without a tractogram, because MirrorBundles
      // also handles surfaces. For the others the button waits for the tractogram check below.
      if (!m_SelectedSurfaces.empty())
        c.m_ModifyButton->setEnabled(true);
      break;
    case 4:
      c.m_BundleWeightFrame->setVisible(true);
      break;
    case 5:
      c.m_ColorFibersFrame->setVisible(true);
      break;
    case 6:
    case 7:
      c.m_ValueAsWeightBox->setVisible(true);
      c.m_ColorFibersFrame->setVisible(true);
      break;
    case 8:
      c.m_ValueAsWeightBox->setVisible(true);
      c.m_ColorFibersFrame->setVisible(true);
      c.m_ColorMapBox->setVisible(true);
      break;
    default:
      break;
  }

  // The figure the view works with is named wherever the figure frame is
  // shown, with or without a tractogram: its composite and ROI image
  // buttons use it, and a figure the view took itself is marked as such.
  if (!m_SelectedPF.empty() && extraction == 0)
    c.m_PfLabel->setText(this->InputLabel(m_SelectedPF.front()));

  // Collects whether composites can be built, from either branch below, so that the choice between
  // the NOT button and the AND and OR buttons is made in one place.
  bool composites = false;
  if (!m_SelectedFB.empty())
  {
    c.m_CopyBundle->setEnabled(true);
    c.m_ModifyButton->setEnabled(true);
    c.m_PlanarFigureButtonsFrame->setEnabled(true);
    c.m_FibLabel->setText(this->InputLabel(m_SelectedFB.front()));

    // Extraction by figure needs a tractogram and a figure; only then does the title stop asking
    // for input.
    if (!m_SelectedPF.empty() && extraction == 0)
    {
      c.m_InputData->setTitle("Input Data");
      c.m_ExtractFibersButton->setEnabled(true);
    }
    if (m_SelectedFB.size() > 1)
    {
      // Replaces the name of the first tractogram set above, so this has to stay after it. Joining
      // and subtracting need two inputs at least.
      c.m_FibLabel->setText("multiple bundles selected");
      c.m_JoinBundles->setEnabled(true);
      c.m_SubstractBundles->setEnabled(true);
    }
    if (m_SelectedImageNode.IsNotNull())
    {
      // In mask mode the image is the second input, so the label names it instead of a figure.
      if (extraction == 1)
      {
        c.m_InputData->setTitle("Input Data");
        c.m_PfLabel->setText(NodeName(m_SelectedImageNode));
        c.m_ExtractFibersButton->setEnabled(true);
      }
      // Runs whatever extraction method is set, and later than the figure label. With figure
      // extraction and removal method 3 chosen together, the label therefore ends up with the name
      // of the image.
      if (removal == 3 || removal == 4)
      {
        c.m_InputData->setTitle("Input Data");
        c.m_PfLabel->setText(NodeName(m_SelectedImageNode));
        c.m_RemoveButton->setEnabled(true);
      }
    }
    if (!m_SelectedPF.empty())
    {
      // With a tractogram present its geometry serves as the reference for the ROI image, so no
      // image is needed.
      c.m_GenerateRoiImage->setEnabled(true);
      composites = true;
    }
  }
  else if (!m_SelectedPF.empty())
  {
    // Without a tractogram GenerateRoiImage falls back to the geometry of the selected image, so
    // the button needs one.
    if (m_SelectedImage.IsNotNull())
      c.m_GenerateRoiImage->setEnabled(true);
    composites = true;
  }

  if (composites)
  {
    // NOT takes a single operand, AND and OR take two or more. The flag is set for a non-empty
    // figure list alone, so the other branch means at least two figures.
    if (m_SelectedPF.size() == 1)
      c.PFCompoNOTButton->setEnabled(true);
    else
    {
      c.PFCompoANDButton->setEnabled(true);
      c.PFCompoORButton->setEnabled(true);
    }
  }

  // A figure can be drawn on an image alone, before any tractogram is loaded.
  if (m_SelectedImageNode.IsNotNull() || m_SelectedImage.IsNotNull())
    c.m_PlanarFigureButtonsFrame->setEnabled(true);
  this->ShowOwnInputs();
}

void QvornRidedOvazurazorView::OnMaskExtractionChanged()
{
  // Shows the options that the chosen mask mode makes use of. It is separate from UpdateGui, which
  // hides or shows the frame around them.
  if (m_Controls == nullptr)
    return;
  Ui::QvornRidedOvazurazorViewControls &c = *m_Controls;
  for (QWidget *widget : std::initializer_list<QWidget *>{c.m_FiberExtractionFractionLabel,
                                                         c.m_FiberExtractionFractionBox,
                                                         c.m_FiberExtractionThresholdLabel,
                                                         c.m_FiberExtractionThresholdBox,
                                                         c.m_InterpolateRoiBox,
                                                         c.m_BothEnds,
                                                         c.m_LabelsBox,
                                                         c.m_LabelsLabel})
    widget->setVisible(false);

  std::vector<QWidget *> shown;
  switch (c.m_ExtractionBoxMask->currentIndex())
  {
    // The numbers follow the switch in ExtractFibers. Modes 0 and 1 look at fiber ends and so
    // offer the both-ends box; modes 2 and 3 look at the whole fiber and offer the overlap
    // fraction in its place.
    case 0:
    case 1:
      shown = {c.m_BothEnds, c.m_InterpolateRoiBox, c.m_FiberExtractionThresholdLabel, c.m_FiberExtractionThresholdBox};
      break;
    case 2:
    case 3:
      shown = {c.m_FiberExtractionFractionLabel,
               c.m_FiberExtractionFractionBox,
               c.m_FiberExtractionThresholdLabel,
               c.m_FiberExtractionThresholdBox,
               c.m_InterpolateRoiBox};
      break;
    case 4:
      // Label mode offers neither threshold nor interpolation, and ExtractWithRoiImage turns
      // interpolation off for it whatever the hidden box says.
      shown = {c.m_BothEnds, c.m_LabelsBox, c.m_LabelsLabel};
      break;
    default:
      break;
  }
  for (QWidget *widget : shown)
    widget->setVisible(true);
}

// ---------------------------------------------------------------------------
// ROI drawing and composites

void QvornRidedOvazurazorView::OnDrawCircle()
{
  this->Guarded("OnDrawCircle",
                "Drawing failed",
                [this]()
                {
                  vorn::PlanarCircle::Pointer circle = vorn::PlanarCircle::New();
                  // The counter belongs to the view and never goes down, so a deleted Circle2 is
                  // followed by Circle3 and names are not reused while the view lives.
                  ++m_CircleCounter;
                  this->AddFigureToDataStorage(circle, QString("Circle%1").arg(m_CircleCounter));
                });
}

void QvornRidedOvazurazorView::OnDrawPolygon()
{
  this->Guarded("OnDrawPolygon",
                "Drawing failed",
                [this]()
                {
                  vorn::PlanarPolygon::Pointer polygon = vorn::PlanarPolygon::New();
                  // A ROI has to enclose an area, so the outline is closed from the start.
                  polygon->SetClosed(true);
                  ++m_PolygonCounter;
                  this->AddFigureToDataStorage(polygon, QString("Polygon%1").arg(m_PolygonCounter));
                });
}

void QvornRidedOvazurazorView::AddFigureToDataStorage(vorn::PlanarFigure *figure, const QString &name)
{
  vorn::PlanarFigure::Pointer held = figure;
  // The figure enters the storage with a fresh plane and without the control points the user has
  // yet to set. IsPlaced keeps it out of an extraction until then.
  held->SetPlaneGeometry(vorn::PlaneGeometry::New());

  vorn::DataNode::Pointer node = vorn::DataNode::New();
  node->SetName(name.toStdString());
  node->SetData(held);
  node->SetBoolProperty("planarfigure.3drendering", true);
  node->SetBoolProperty("planarfigure.3drendering.fill", true);

  // The interactor is checked before the node is added. If it cannot be created, the exception
  // reaches Guarded and no figure that cannot be placed is left in the storage.
  vorn::PlanarFigureInteractor::Pointer interactor = dynamic_cast<vorn::PlanarFigureInteractor *>(node->GetDataInteractor());
  if (interactor.IsNull() && vorn::PlanarFigureInteractor::CreateFor(node).IsNull())
    throw std::runtime_error("The planar figure interaction (module VornPlanarFigure) could not be loaded.");

  // Adding the node calls NodeAdded and so may re-run the selection. The wrapper puts the
  // tractograms, surfaces and image back afterwards; the figure list is set by hand below.
  this->KeepingInputs([&]() { this->GetDataStorage()->Add(node); });

  // The list may have been refilled during the addition, so the observers are taken off the
  // figures it holds now, before they are dropped.
  this->RemoveInteractionObservers();
  for (const vorn::DataNode::Pointer &selected : m_SelectedPF)
    selected->SetSelected(false);
  node->SetSelected(true);

  m_SelectedPF.clear();
  // The new figure becomes the only ROI of the view, although the data manager's own selection may
  // still say otherwise.
  m_SelectedPF.push_back(node);
  this->AddInteractionObservers();
  this->UpdateGui();
}

void QvornRidedOvazurazorView::GenerateAndComposite()
{
  this->Guarded("GenerateAndComposite", "Composite not created", [this]() { this->GenerateComposite(0, "AND"); });
}

void QvornRidedOvazurazorView::GenerateOrComposite()
{
  this->Guarded("GenerateOrComposite", "Composite not created", [this]() { this->GenerateComposite(1, "OR"); });
}

void QvornRidedOvazurazorView::GenerateNotComposite()
{
  this->Guarded("GenerateNotComposite", "Composite not created", [this]() { this->GenerateComposite(2, "NOT"); });
}

void QvornRidedOvazurazorView::GenerateComposite(int operation, const char *name)
{
  vorn::PlanarFigureComposite::Pointer composite = vorn::PlanarFigureComposite::New();
  // The callers pass 0, 1 and 2 for AND, OR and NOT. The cast trusts that numbering, so it has to
  // stay in step with the values of the enumeration.
  composite->setOperationType(static_cast<vorn::PlanarFigureComposite::OperationType>(operation));
  vorn::DataNode::Pointer node = vorn::DataNode::New();
  node->SetName(name);
  node->SetData(composite);

  // A copy, because building the composite adds and removes nodes, and either can refill
  // m_SelectedPF during the loop over the operands.
  const std::vector<vorn::DataNode::Pointer> operands = m_SelectedPF;
  this->KeepingInputs([&]() { this->AddCompositeToDataStorage(node, operands, nullptr); });

  this->RemoveInteractionObservers();
  // The composite replaces its operands as the current ROI. It can be extracted with at once, or
  // be selected with another figure and become an operand of the next composite.
  m_SelectedPF.clear();
  m_SelectedPF.push_back(node);
  this->AddInteractionObservers();
  this->UpdateGui();
}

std::vector<vorn::DataNode::Pointer> QvornRidedOvazurazorView::LiveBundles() const
{
  // Keeps the selected tractograms that are still in the storage, in the order of selection.
  // SubtractBundles depends on that order.
  std::vector<vorn::DataNode::Pointer> live;
  for (const vorn::DataNode::Pointer &node : m_SelectedFB)
    if (this->IsInDataStorage(node))
      live.push_back(node);
  return live;
}

void QvornRidedOvazurazorView::KeepingInputs(const std::function<void()> &work)
{
  // Saves the inputs, runs the work and restores them, because nodes added by the work can lead
  // OnSelectionChanged to choose new ones. Figures are not covered; callers that change them set
  // m_SelectedPF themselves.
  const std::vector<vorn::DataNode::Pointer> bundles = this->LiveBundles();
  const std::vector<vorn::Surface::Pointer> surfaces = m_SelectedSurfaces;
  const vorn::Image::Pointer image = m_SelectedImage;
  const vorn::DataNode::Pointer imageNode = m_SelectedImageNode;
  work();
  // What the work itself took out of the storage stays out.
  std::vector<vorn::DataNode::Pointer> kept;
  for (const vorn::DataNode::Pointer &bundle : bundles)
    if (this->IsInDataStorage(bundle))
      kept.push_back(bundle);
  // Of two tractograms with one removed by the work, the other is restored. If both are gone, the
  // list keeps what the re-run selection put there. An empty list before the work stays empty
  // after it.
  if (kept.size() == bundles.size() || !kept.empty())
    m_SelectedFB = kept;
  m_SelectedSurfaces = surfaces;
  // The image returns together with its node or not at all. Where there was no node, as with a
  // lone 4D image, the image is restored without a check.
  if (imageNode.IsNull() || this->IsInDataStorage(imageNode))
  {
    m_SelectedImage = image;
    m_SelectedImageNode = imageNode;
  }
}

void QvornRidedOvazurazorView::AddCompositeToDataStorage(vorn::DataNode::Pointer compositeNode,
                                                         std::vector<vorn::DataNode::Pointer> operands,
                                                         vorn::DataNode::Pointer parent)
{
  // Moves the operands below the composite by making a new node for each one, with the composite
  // as parent, and removing the old node. The composite node must be in the storage before its
  // children, since Add names it as their parent.
  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  compositeNode->SetSelected(true);
  if (parent.IsNotNull())
    storage->Add(compositeNode, parent);
  else
    storage->Add(compositeNode);

  for (const vorn::DataNode::Pointer &operand : operands)
  {
    vorn::BaseData *data = operand->GetData();
    if (dynamic_cast<vorn::PlanarFigure *>(data) != nullptr)
    {
      vorn::DataNode::Pointer node = vorn::DataNode::New();
      // The new node shares the data object, so control points and geometry stay as drawn. Of the
      // node's properties, name and 3D rendering are set here; others set on the old node do not
      // come along.
      node->SetData(data);
      node->SetName(operand->GetName());
      node->SetBoolProperty("planarfigure.3drendering", true);
      node->SetBoolProperty("planarfigure.3drendering.fill", true);
      storage->Add(node, compositeNode);
      // Removed after its replacement has been added, so the figure does not vanish from the
      // storage in between.
      storage->Remove(operand);
    }
    else if (dynamic_cast<vorn::PlanarFigureComposite *>(data) != nullptr)
    {
      vorn::DataNode::Pointer node = vorn::DataNode::New();
      node->SetData(data);
      node->SetName(operand->GetName());
      std::vector<vorn::DataNode::Pointer> children;
      // The children are read before anything is moved, because the recursive call adds and
      // removes nodes in the same storage.
      vorn::DataStorage::SetOfObjects::ConstPointer derived = storage->GetDerivations(operand, nullptr, true);
      for (const vorn::DataNode::Pointer &child : *derived)
        children.push_back(child);
      // For a NOT over Circle1 that is joined with Polygon1 by AND, the AND node gets a new NOT
      // node, and this call then puts a new Circle1 node below it. The old NOT node goes once its
      // child has moved.
      this->AddCompositeToDataStorage(node, children, compositeNode);
      storage->Remove(operand);
    }
  }
  this->UpdateGui();
}

// ---------------------------------------------------------------------------
// Extraction

void QvornRidedOvazurazorView::Extract()
{
  if (m_Controls == nullptr)
    return;
  // The results do not become the next input: a second extraction runs on
  // the same bundle, whether the user chose it or the view took it itself.
  this->KeepingInputs([this]() { this->ExtractFibers(); });
  this->UpdateGui();
}

void QvornRidedOvazurazorView::ExtractFibers()
{
  this->Guarded("Extract",
                "Fiber extraction failed",
                [this]()
                {
                  const int method = m_Controls->m_ExtractionMethodBox->currentIndex();
                  if (method == 0)
                  {
                    // Not an interactive run, so the result becomes a node of its own even while
                    // the interactive box is checked.
                    this->ExtractWithPlanarFigure(false);
                    return;
                  }
                  if (method != 1)
                    return;
                  // The mode turns into three flags: endpoints, invert and labels. Mode 1, for
                  // example, is (true, true, false) and gives the fibers that do not end in the
                  // ROI; mode 2, with all flags false, gives those passing through it.
                  switch (m_Controls->m_ExtractionBoxMask->currentIndex())
                  {
                    case 0:
                      this->ExtractWithRoiImage(true, false, false);
                      break;
                    case 1:
                      this->ExtractWithRoiImage(true, true, false);
                      break;
                    case 2:
                      this->ExtractWithRoiImage(false, false, false);
                      break;
                    case 3:
                      this->ExtractWithRoiImage(false, true, false);
                      break;
                    case 4:
                      this->ExtractWithRoiImage(true, false, true);
                      break;
                    default:
                      break;
                  }
                });
}

bool QvornRidedOvazurazorView::IsPlaced(const vorn::DataNode *roi) const
{
  // Circles and polygons are judged by their control points: a circle needs 2 and a polygon 3, so
  // a polygon with two clicks is still refused.
  const vorn::BaseData *data = roi->GetData();
  if (dynamic_cast<const vorn::PlanarCircle *>(data) != nullptr)
    return static_cast<const vorn::PlanarFigure *>(data)->GetNumberOfControlPoints() >= 2;
  if (dynamic_cast<const vorn::PlanarPolygon *>(data) != nullptr)
    return static_cast<const vorn::PlanarFigure *>(data)->GetNumberOfControlPoints() >= 3;
  // Has to follow the two tests above, since circles and polygons are planar figures as well and
  // would be caught here first.
  if (const auto *figure = dynamic_cast<const vorn::PlanarFigure *>(data))
    return figure->IsPlaced();
  if (dynamic_cast<const vorn::PlanarFigureComposite *>(data) != nullptr)
  {
    // A composite has no points of its own, so it is placed when each figure or composite directly
    // below it is. The recursion covers deeper levels, children of other kinds are ignored, and a
    // composite without children counts as placed.
    vorn::DataStorage::SetOfObjects::ConstPointer children = this->GetDataStorage()->GetDerivations(roi, nullptr, true);
    for (const vorn::DataNode::Pointer &child : *children)
    {
      const vorn::BaseData *childData = child->GetData();
      if ((dynamic_cast<const vorn::PlanarFigure *>(childData) != nullptr ||
           dynamic_cast<const vorn::PlanarFigureComposite *>(childData) != nullptr) &&
          !this->IsPlaced(child))
        return false;
    }
  }
  return true;
}

void QvornRidedOvazurazorView::ExtractWithPlanarFigure(bool interactive)
{
  if (m_SelectedFB.empty() || m_SelectedPF.empty())
  {
    QvornDialogs::Information("Warning", "No fibe bundle selected!");
    return;
  }

  // A copy, since adding a result can rebuild m_SelectedFB in the middle of the loop.
  const std::vector<vorn::DataNode::Pointer> bundles = this->LiveBundles();
  // Just the first figure is used. To cut with several, they have to be combined into a composite
  // first.
  const vorn::DataNode::Pointer roi = m_SelectedPF.front();
  // An unplaced figure selects nothing, which would read as an empty result.
  if (!this->IsPlaced(roi))
  {
    QvornDialogs::Warning("Fiber extraction failed", NotPlacedText);
    return;
  }

  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  try
  {
    for (const vorn::DataNode::Pointer &node : bundles)
    {
      auto *bundle = dynamic_cast<vorn::FiberBundle *>(node->GetData());
      if (bundle == nullptr)
        continue;
      // The storage goes along with the node because a composite holds its operands as child nodes
      // there, not in its own data.
      vorn::FiberBundle::Pointer extracted = bundle->ExtractFiberSubset(roi, storage);
      // An empty bundle takes the place of null, so that both paths below can ask for the number
      // of fibers and the interactive node always gets real data.
      if (extracted.IsNull())
        extracted = vorn::FiberBundle::New();
      const float thickness = SliceThickness(node);

      if (interactive && m_Controls->m_InteractiveBox->isChecked())
      {
        // One node serves all interactive results and is made on first need. NodeRemoved resets
        // the pointer when the user deletes it, so the next interaction creates a new one.
        if (m_InteractiveNode.IsNull())
        {
          m_InteractiveNode = vorn::DataNode::New();
          m_InteractiveNode->SetName("Interactive");
          m_InteractiveNode->SetFloatProperty("Fiber2DSliceThickness", thickness);
          storage->Add(m_InteractiveNode);
        }
        // Without fibers there is no finite opacity: the input is left as it is.
        if (bundle->GetNumFibers() > 0)
        {
          // The more fibers, the fainter the input, so that the result shows through: 10,000
          // fibers give 5 / 100 = 0.05, and 2,500 give 5 / 50 = 0.1.
          const float opacity = static_cast<float>(5.0 / std::sqrt(static_cast<double>(bundle->GetNumFibers())));
          float current = 0;
          if (!node->GetFloatProperty("opacity", current))
            current = 0;
          // Moving a figure runs this again each time. As the opacity depends on the fiber count
          // alone, the comparison limits the recolouring to the first run and to changes of the
          // tractogram.
          if (current != opacity)
          {
            bundle->SetFiberColors(255, 255, 255, 255);
            node->SetFloatProperty("opacity", opacity);
            node->SetBoolProperty("Fiber2DfadeEFX", false);
          }
        }
        // The node was added without data; it receives the fibers here, and every later
        // interaction replaces them.
        m_InteractiveNode->SetData(extracted);
        continue;
      }

      if (extracted->GetNumFibers() <= 0)
      {
        // An empty result is reported and not stored, the input stays visible, and the loop goes
        // on with the next tractogram.
        QvornDialogs::Information("No output generated:", "The resulting fiber bundle contains no fibers.");
        continue;
      }
      vorn::DataNode::Pointer result = vorn::DataNode::New();
      result->SetData(extracted);
      result->SetName(node->GetName() + "*");
      result->SetFloatProperty("Fiber2DSliceThickness", thickness);
      node->SetVisibility(false);
      // Added without a parent, in contrast to the results of a mask extraction, so the result
      // stands beside its input in the storage.
      storage->Add(result);
    }
  }
  catch (const std::out_of_range &)
  {
    // An index beyond the figure's points is read as a figure not fully placed and gets the same
    // advice. Exceptions of other types pass on to Guarded.
    QvornDialogs::Warning("Fiber extraction failed", NotPlacedText);
  }
}

void QvornRidedOvazurazorView::ExtractWithRoiImage(bool endpoints, bool invert, bool labels)
{
  if (m_SelectedImageNode.IsNull())
    return;
  // Node, image and name are held locally, because adding results may re-run the selection and
  // change m_SelectedImageNode while tractograms are still waiting.
  const vorn::DataNode::Pointer roiNode = m_SelectedImageNode;
  const vorn::Image::Pointer roiImage = dynamic_cast<vorn::Image *>(roiNode->GetData());
  const std::string roiName = roiNode->GetName();
  const std::vector<vorn::DataNode::Pointer> bundles = this->LiveBundles();
  if (roiImage.IsNull())
    return;
  // Threshold and labels are compared with one value a voxel, so an image with several components
  // is turned away before any tractogram is touched.
  if (roiImage->GetPixelType().GetNumberOfComponents() != 1)
  {
    const std::string text = "The ROI image " + roiName + " has " +
                             std::to_string(roiImage->GetPixelType().GetNumberOfComponents()) +
                             " components a voxel; fibers are extracted with scalar images only.";
    LogWarning("ExtractWithRoiImage", text);
    QvornDialogs::Warning("Image not processed", QString::fromStdString(text));
    return;
  }

  const char *prefix = "";
  // The prefix tells the mode in the result's name: endpoints with invert gives "not-ending-in-",
  // neither of them "passing-". Label mode adds none and relies on the names from the filter.
  if (!labels)
    prefix = endpoints ? (invert ? "not-ending-in-" : "ending-in-") : (invert ? "not-passing-" : "passing-");

  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  for (const vorn::DataNode::Pointer &node : bundles)
  {
    auto *bundle = dynamic_cast<vorn::FiberBundle *>(node->GetData());
    if (bundle == nullptr)
      continue;

    using FloatImage = itk::Image<float, 3>;
    FloatImage::Pointer roi;
    vorn::CastToItkImage(roiImage, roi);

    using Filter = itk::FiberExtractionFilter<float>;
    Filter::Pointer filter = Filter::New();
    filter->SetFiberBundle(bundle);
    filter->SetRoiImages(std::vector<FloatImage *>{roi.GetPointer()});
    filter->SetRoiImageNames(std::vector<std::string>{roiName});
    // The boxes are read whether visible or not. What a mode does not offer is either overridden
    // below or left for the filter to deal with in that mode.
    filter->SetThreshold(static_cast<float>(m_Controls->m_FiberExtractionThresholdBox->value()));
    filter->SetOverlapFraction(static_cast<float>(m_Controls->m_FiberExtractionFractionBox->value()));
    filter->SetBothEnds(m_Controls->m_BothEnds->isChecked());
    filter->SetInterpolate(m_Controls->m_InterpolateRoiBox->isChecked());
    filter->SetMinFibersPerTract(static_cast<unsigned int>(m_Controls->m_MinExtractedFibersBox->value()));
    filter->SetSplitByRoi(true);
    // One side of the split is used, so the filter is told to leave the other out. This has to
    // agree with the choice between GetNegatives and GetPositives after the update.
    if (invert)
      filter->SetNoPositives(true);
    else
      filter->SetNoNegatives(true);

    if (labels)
    {
      const std::string text = m_Controls->m_LabelsBox->text().toStdString();
      const std::vector<unsigned short> list = vorn::ParseFiberExtractionLabels(text);
      // An empty list means extraction by all labels. Typing ALL asks for that on purpose; any
      // other text that yields no label gets a warning, so that a typing error does not pass
      // unnoticed.
      if (list.empty() && text != "ALL")
        LogWarning("ExtractWithRoiImage", "No valid label in \"" + text + "\": extracting by all labels.");
      filter->SetLabels(list);
      // Overrides the box read above. Interpolating between label values would invent labels:
      // halfway between 2 and 4 lies 3, which may be a different region.
      filter->SetInterpolate(false);
      filter->SetInputType(Filter::LABEL_IMAGE);
      filter->SetSplitLabels(true);
    }
    // Label mode works on fiber ends too. For the passing modes nothing is set and the filter's
    // default mode applies.
    if (labels || endpoints)
      filter->SetMode(Filter::ENDPOINTS);

    filter->Update();
    const Filter::BundleList outputs = invert ? filter->GetNegatives() : filter->GetPositives();
    const std::vector<std::string> names = filter->GetPositiveLabels();

    if (outputs.empty())
    {
      QvornDialogs::Information("No output generated:", "No fibers could be extracted.");
      continue;
    }
    const float thickness = SliceThickness(node);
    for (std::size_t i = 0; i < outputs.size(); ++i)
    {
      vorn::DataNode::Pointer result = vorn::DataNode::New();
      result->SetData(outputs[i]);
      // The filter may give fewer names than bundles, and the ROI's name then fills in. For a ROI
      // called mask in mode 0 that makes "ending-in-mask".
      result->SetName(prefix + (i < names.size() ? names[i] : roiName));
      result->SetFloatProperty("Fiber2DSliceThickness", thickness);
      // As children of their tractogram the results are skipped by FindDefaultNode, so none of
      // them turns into the view's own input.
      storage->Add(result, node);
    }
    // Reached when there was a result. A tractogram without one stays visible through the continue
    // above.
    node->SetVisibility(false);
  }
}

void QvornRidedOvazurazorView::AddInteractionObservers()
{
  for (const vorn::DataNode::Pointer &node : m_SelectedPF)
  {
    // Composites fail this cast and get no observer, so interactive extraction follows plain
    // figures only.
    auto *figure = dynamic_cast<vorn::PlanarFigure *>(node->GetData());
    if (figure == nullptr)
      continue;
    // Clears earlier observers first, so that calling this twice for a figure does not run the
    // extraction twice per interaction. It removes every observer of the figure, not just those of
    // this view.
    figure->RemoveAllObservers();
    auto command = itk::SimpleMemberCommand<QvornRidedOvazurazorView>::New();
    // The command stores a plain pointer to the view, which is why the destructor takes the
    // observers off again.
    command->SetCallbackFunction(this, &QvornRidedOvazurazorView::OnInteractionEnd);
    figure->AddObserver(vorn::EndInteractionPlanarFigureEvent(), command);
  }
}

void QvornRidedOvazurazorView::RemoveInteractionObservers()
{
  for (const vorn::DataNode::Pointer &node : m_SelectedPF)
  {
    if (auto *figure = dynamic_cast<vorn::PlanarFigure *>(node->GetData()))
      figure->RemoveAllObservers();
  }
}

void QvornRidedOvazurazorView::OnInteractionEnd()
{
  // The observers are attached whether or not the mode is on, and the box is read when the event
  // arrives. Switching the box therefore needs no new registration.
  if (m_Controls == nullptr || !m_Controls->m_InteractiveBox->isChecked())
    return;
  this->Guarded("OnInteractionEnd", "Fiber extraction failed", [this]() { this->ExtractWithPlanarFigure(true); });
}

// ---------------------------------------------------------------------------
// Copy, subtract and join

bool QvornRidedOvazurazorView::EnoughBundles(const char *function, std::size_t minimum) const
{
  // Counts the list as selected and tells the user what is missing, both on screen and in the log.
  // The name of the calling slot is passed in for the log record.
  if (m_SelectedFB.size() >= minimum)
    return true;
  const char *text = minimum > 1 ? "Select at least two fiber bundles!" : "Select at least one fiber bundle!";
  QvornDialogs::Information("Warning", text);
  LogWarning(function, text);
  return false;
}

void QvornRidedOvazurazorView::CopyBundles()
{
  if (!this->EnoughBundles("CopyBundles", 1))
    return;
  const std::vector<vorn::DataNode::Pointer> bundles = this->LiveBundles();
  bool done = false;
  // As with extraction, the copies do not become the next input.
  this->KeepingInputs([&]() { done = this->Guarded("CopyBundles",
                                  "Copy failed",
                                  [&]()
                                  {
                                    for (const vorn::DataNode::Pointer &node : bundles)
                                    {
                                      auto *bundle = dynamic_cast<vorn::FiberBundle *>(node->GetData());
                                      // A deep copy, because several removals and modifications
                                      // change a tractogram in place and must not reach the
                                      // original through its copy.
                                      vorn::FiberBundle::Pointer copy = bundle->GetDeepCopy();
                                      node->SetVisibility(false);
                                      vorn::DataNode::Pointer result = vorn::DataNode::New();
                                      result->SetData(copy);
                                      result->SetName(node->GetName() + "_copy");
                                      result->SetVisibility(true);
                                      // The addition can re-run the selection, so the loop runs
                                      // over the copied list of bundles and not over m_SelectedFB.
                                      this->GetDataStorage()->Add(result);
                                    }
                                  }); });
  if (done)
    this->UpdateGui();
}

void QvornRidedOvazurazorView::SubtractBundles()
{
  if (!this->EnoughBundles("SubtractBundles", 2))
    return;
  const std::vector<vorn::DataNode::Pointer> bundles = this->LiveBundles();
  // Guarded reports success also when the lambda returns early on an empty difference, so this
  // flag records that a node was added.
  bool produced = false;
  const bool done = this->Guarded(
    "SubtractBundles",
    "Subtraction failed",
    [&]()
    {
      // The first selected tractogram is the one the others are taken from, one after another.
      // Selecting A, B and C gives (A - B) - C under the name A-B-C.
      vorn::FiberBundle::Pointer result = dynamic_cast<vorn::FiberBundle *>(bundles.front()->GetData());
      bundles.front()->SetVisibility(false);
      std::string name = bundles.front()->GetName();
      for (std::size_t i = 1; i < bundles.size(); ++i)
      {
        result = result->SubtractBundle(dynamic_cast<vorn::FiberBundle *>(bundles[i]->GetData()));
        // Once nothing is left, further subtraction cannot bring fibers back, so the loop stops
        // with a message and adds no node.
        if (result.IsNull() || result->GetNumFibers() <= 0)
        {
          QvornDialogs::Information("No output generated:",
                                    "The resulting fiber bundle contains no fibers. Did you select the fiber bundles "
                                    "in the correct order? X-Y is not equal to Y-X!");
          return;
        }
        name += "-" + bundles[i]->GetName();
        bundles[i]->SetVisibility(false);
      }
      vorn::DataNode::Pointer node = vorn::DataNode::New();
      node->SetData(result);
      node->SetName(name);
      node->SetVisibility(true);
      this->GetDataStorage()->Add(node);
      produced = true;
    });
  if (done && produced)
    this->UpdateGui();
}

void QvornRidedOvazurazorView::JoinBundles()
{
  if (!this->EnoughBundles("JoinBundles", 2))
    return;
  const std::vector<vorn::DataNode::Pointer> bundles = this->LiveBundles();
  const bool done = this->Guarded("JoinBundles",
                                  "Join failed",
                                  [&]()
                                  {
                                    bundles.front()->SetVisibility(false);
                                    vorn::FiberBundle::Pointer first =
                                      dynamic_cast<vorn::FiberBundle *>(bundles.front()->GetData());
                                    std::vector<vorn::FiberBundle::Pointer> others;
                                    for (std::size_t i = 1; i < bundles.size(); ++i)
                                    {
                                      bundles[i]->SetVisibility(false);
                                      others.emplace_back(dynamic_cast<vorn::FiberBundle *>(bundles[i]->GetData()));
                                    }
                                    vorn::DataNode::Pointer node = vorn::DataNode::New();
                                    // The remaining tractograms are handed over in one call, and
                                    // the result goes into a new node under a fixed name, whatever
                                    // the inputs were called.
                                    node->SetData(first->AddBundles(others));
                                    node->SetName("Joined_Tractograms");
                                    node->SetVisibility(true);
                                    this->GetDataStorage()->Add(node);
                                  });
  if (done)
    this->UpdateGui();
}

// ---------------------------------------------------------------------------
// Removal

namespace
{
  const char *const NoFibersTitle = "No output generated:";
  const char *const NoFibersText = "The resulting fiber bundle contains no fibers.";

  // Null for a null node and for data that is not a tractogram, so callers can pass any node and
  // test the result once.
  vorn::FiberBundle *BundleOf(const vorn::DataNode *node)
  {
    return node == nullptr ? nullptr : dynamic_cast<vorn::FiberBundle *>(node->GetData());
  }

  void RequestUpdateAll() { vorn::RenderingManager::GetInstance()->RequestUpdateAll(); }
} // namespace

void QvornRidedOvazurazorView::Remove()
{
  if (m_Controls == nullptr)
    return;
  // Checks the method and the mask before entering Guarded. An index outside 0 to 6, such as -1
  // for no choice, ends here without a redraw.
  const int method = m_Controls->m_RemovalMethodBox->currentIndex();
  if (method < 0 || method > 6)
    return;
  // The two mask removals need a 3D image. The button is disabled without one, but the slot does
  // not depend on that.
  if ((method == 3 || method == 4) && m_SelectedImageNode.IsNull())
    return;
  this->Guarded("Remove",
                "Fiber removal failed",
                [this, method]()
                {
                  switch (method)
                  {
                    case 0:
                      this->RemoveByDirection();
                      break;
                    case 1:
                      this->RemoveByLength();
                      break;
                    case 2:
                      this->RemoveByCurvature();
                      break;
                    case 3:
                      this->RemoveWithMask(false);
                      break;
                    case 4:
                      this->RemoveWithMask(true);
                      break;
                    case 5:
                      this->RemoveByWeight();
                      break;
                    case 6:
                      this->RemoveByDensity();
                      break;
                    default:
                      break;
                  }
                });
  // Also after a failure: the tractograms handled before it have changed.
  RequestUpdateAll();
}

void QvornRidedOvazurazorView::ReplaceBundle(vorn::DataNode *node, vorn::FiberBundle *filtered)
{
  // A null or empty result leaves the node with the data it had, so a threshold that is too strict
  // costs the user a message and not the tractogram.
  if (filtered == nullptr || filtered->GetNumFibers() <= 0)
  {
    QvornDialogs::Information(NoFibersTitle, NoFibersText);
    return;
  }
  // The data changes under the same node, so its name, its properties and its place in the storage
  // remain.
  node->SetData(filtered);
}

void QvornRidedOvazurazorView::RemoveByDirection()
{
  vnl_vector_fixed<double, 3> direction;
  direction[0] = m_Controls->m_ExtractDirX->value();
  direction[1] = m_Controls->m_ExtractDirY->value();
  direction[2] = m_Controls->m_ExtractDirZ->value();
  // Directions are compared by the cosine of the angle between them: 60 degrees gives a threshold
  // of 0.5 and 0 degrees gives 1, so a smaller angle means a higher threshold.
  const double threshold =
    std::cos(static_cast<float>(m_Controls->m_ExtractAngle->value()) * 3.141592653589793 / 180.0);
  // A vector of length zero points nowhere and has no angle to any segment, so the request stops
  // with a log record before a tractogram is changed.
  if (direction.magnitude() == 0.0)
  {
    LogWarning("RemoveByDirection", "No direction given (0, 0, 0): no fiber segment is removed.");
    return;
  }
  const std::vector<vorn::DataNode::Pointer> bundles = this->LiveBundles();
  for (const vorn::DataNode::Pointer &node : bundles)
    if (vorn::FiberBundle *bundle = BundleOf(node))
      bundle->RemoveDir(direction, threshold);
}

void QvornRidedOvazurazorView::RemoveByLength()
{
  const auto minimum = static_cast<float>(m_Controls->m_PruneFibersMinBox->value());
  const auto maximum = static_cast<float>(m_Controls->m_PruneFibersMaxBox->value());
  const std::vector<vorn::DataNode::Pointer> bundles = this->LiveBundles();
  for (const vorn::DataNode::Pointer &node : bundles)
  {
    vorn::FiberBundle *bundle = BundleOf(node);
    if (bundle == nullptr)
      continue;
    // Both cuts change the tractogram in place. A false return is reported as an empty result, and
    // after a false from the lower limit the upper one is not applied.
    if (!bundle->RemoveShortFibers(minimum))
    {
      QvornDialogs::Information(NoFibersTitle, NoFibersText);
      continue;
    }
    if (!bundle->RemoveLongFibers(maximum))
      QvornDialogs::Information(NoFibersTitle, NoFibersText);
  }
}

void QvornRidedOvazurazorView::RemoveByCurvature()
{
  // Whole degrees and millimetres: 45.9 becomes 45, 7.5 becomes 7.
  const auto angle = static_cast<double>(static_cast<int>(m_Controls->m_CurvSpinBox->value()));
  const auto distance = static_cast<double>(static_cast<int>(m_Controls->m_CurvDistanceSpinBox->value()));
  const std::vector<vorn::DataNode::Pointer> bundles = this->LiveBundles();
  for (const vorn::DataNode::Pointer &node : bundles)
  {
    vorn::FiberBundle *bundle = BundleOf(node);
    if (bundle == nullptr)
      continue;
    itk::FiberCurvatureFilter::Pointer filter = itk::FiberCurvatureFilter::New();
    filter->SetInputFiberBundle(bundle);
    filter->SetAngularDeviation(angle);
    filter->SetDistance(distance);
    filter->SetRemoveFibers(m_Controls->m_RemoveCurvedFibersBox->isChecked());
    filter->Update();
    vorn::FiberBundle::Pointer output = filter->GetOutputFiberBundle();
    // The output is coloured before it takes the place of the input. A null or empty one is
    // skipped, since ReplaceBundle will turn it down anyway.
    if (output.IsNotNull() && output->GetNumFibers() > 0)
      output->ColorFibersByOrientation();
    this->ReplaceBundle(node, output);
  }
}

void QvornRidedOvazurazorView::RemoveWithMask(bool inside)
{
  if (m_SelectedImageNode.IsNull())
    return;
  const vorn::Image::Pointer image = dynamic_cast<vorn::Image *>(m_SelectedImageNode->GetData());
  if (image.IsNull())
    return;
  const std::vector<vorn::DataNode::Pointer> bundles = this->LiveBundles();
  for (const vorn::DataNode::Pointer &node : bundles)
  {
    vorn::FiberBundle *bundle = BundleOf(node);
    if (bundle == nullptr)
      continue;
    itk::Image<unsigned char, 3>::Pointer mask;
    vorn::CastToItkImage(image, mask);
    // The flag separates the two mask methods of the form: Remove passes false for method 3 and
    // true for method 4.
    vorn::FiberBundle::Pointer result = bundle->RemoveFibersOutside(mask, inside);
    this->ReplaceBundle(node, result);
  }
}

void QvornRidedOvazurazorView::RemoveByWeight()
{
  const auto threshold = static_cast<float>(m_Controls->m_WeightThresholdBox->value());
  const std::vector<vorn::DataNode::Pointer> bundles = this->LiveBundles();
  for (const vorn::DataNode::Pointer &node : bundles)
  {
    vorn::FiberBundle *bundle = BundleOf(node);
    if (bundle == nullptr)
      continue;
    vorn::FiberBundle::Pointer result = bundle->FilterByWeights(threshold, false);
    // Colours what remains by weight, with the lookup table chosen in the form, so that the
    // display matches the criterion just applied.
    if (result.IsNotNull() && result->GetNumFibers() > 0)
      result->ColorFibersByFiberWeights(false,
                                        vorn::LookupTableTypeForIndex(m_Controls->m_LookupTableTypeBox->currentIndex()));
    this->ReplaceBundle(node, result);
  }
}

void QvornRidedOvazurazorView::RemoveByDensity()
{
  const auto threshold = static_cast<float>(m_Controls->m_DensityThresholdBox->value());
  const auto overlap = static_cast<float>(m_Controls->m_DensityOverlapBox->value());
  const std::vector<vorn::DataNode::Pointer> bundles = this->LiveBundles();
  for (const vorn::DataNode::Pointer &node : bundles)
  {
    vorn::FiberBundle *bundle = BundleOf(node);
    if (bundle == nullptr)
      continue;
    using FloatImage = itk::Image<float, 3>;
    using DensityFilter = itk::TractDensityImageFilter<FloatImage>;
    // Two passes for each tractogram: the first makes a density map from its own fibers, the
    // second uses that map as a ROI and keeps the fibers that overlap enough with its dense parts.
    // Stray fibers run mostly through thin voxels and drop out.
    DensityFilter::Pointer density = DensityFilter::New();
    density->SetFiberBundle(bundle);
    density->SetOutputMode(DensityFilter::TractDensity);
    // Densities are not kept as absolute values, so the threshold from the form applies to a
    // relative scale and not to a number of fibers.
    density->SetKeepAbsoluteValues(false);
    density->Update();
    FloatImage::Pointer densityImage = density->GetOutput();

    using Extraction = itk::FiberExtractionFilter<float>;
    Extraction::Pointer extraction = Extraction::New();
    extraction->SetRoiImages(std::vector<FloatImage *>{densityImage.GetPointer()});
    extraction->SetFiberBundle(bundle);
    extraction->SetOverlapFraction(overlap);
    extraction->SetInterpolate(true);
    extraction->SetThreshold(threshold);
    extraction->SetNoNegatives(true);
    extraction->Update();
    const Extraction::BundleList positives = extraction->GetPositives();
    // An empty list becomes null, which ReplaceBundle reports without touching the node. The list
    // keeps its reference to the bundle until the node has taken it over.
    this->ReplaceBundle(node, positives.empty() ? nullptr : positives.front().GetPointer());
  }
}

// ---------------------------------------------------------------------------
// Modification

void QvornRidedOvazurazorView::Modify()
{
  if (m_Controls == nullptr)
    return;
  // The index is read once and captured by value, so the work and the redraw after a failure refer
  // to the same method.
  const int method = m_Controls->m_ModificationMethodBox->currentIndex();
  if (method < 0 || method > 8)
    return;
  const bool done = this->Guarded("Modify",
                                  "Bundle modification failed",
                                  [this, method]()
                                  {
                                    switch (method)
                                    {
                                      case 0:
                                        this->SplineResampleBundles();
                                        break;
                                      case 1:
                                        this->LinearResampleBundles();
                                        break;
                                      case 2:
                                        this->CompressBundles();
                                        break;
                                      case 3:
                                        this->MirrorBundles();
                                        break;
                                      case 4:
                                        this->WeightBundles();
                                        break;
                                      case 5:
                                        this->ColorByWeights();
                                        break;
                                      case 6:
                                        this->ColorByCurvature();
                                        break;
                                      case 7:
                                        this->ColorByLength();
                                        break;
                                      case 8:
                                        this->ColorByScalarMap();
                                        break;
                                      default:
                                        break;
                                    }
                                  });
  // After a failure the tractograms changed before it are redrawn as the mode would have.
  if (!done)
  {
    // On success each mode has asked for its own redraw already. Resampling and compression (0 to
    // 2) redraw all windows, weighting (4) changes nothing on screen and is left out, and the
    // others redraw the render window part.
    if (method <= 2)
      RequestUpdateAll();
    else if (method != 4)
      this->UpdateRenderWindowPart();
  }
}

void QvornRidedOvazurazorView::UpdateRenderWindowPart()
{
  // There may be no render window part open, and then there is nothing to redraw.
  if (vorn::IRenderWindowPart *part = this->GetRenderWindowPart())
    part->RequestUpdate();
}

void QvornRidedOvazurazorView::ForEachSelectedBundle(const std::function<void(vorn::FiberBundle *)> &work)
{
  // A copy: the work may change the storage, which re-runs the selection.
  const std::vector<vorn::DataNode::Pointer> bundles = this->LiveBundles();
  for (const vorn::DataNode::Pointer &node : bundles)
    if (vorn::FiberBundle *bundle = BundleOf(node))
      work(bundle);
}

void QvornRidedOvazurazorView::SplineResampleBundles()
{
  // Spline and linear resampling share one distance box; the value is passed as float here and as
  // double there.
  const auto distance = static_cast<float>(m_Controls->m_SmoothFibersBox->value());
  this->ForEachSelectedBundle([distance](vorn::FiberBundle *bundle) { bundle->ResampleSpline(distance); });
  RequestUpdateAll();
}

void QvornRidedOvazurazorView::LinearResampleBundles()
{
  const double distance = m_Controls->m_SmoothFibersBox->value();
  this->ForEachSelectedBundle([distance](vorn::FiberBundle *bundle) { bundle->ResampleLinear(distance); });
  RequestUpdateAll();
}

void QvornRidedOvazurazorView::CompressBundles()
{
  const auto error = static_cast<float>(m_Controls->m_ErrorThresholdBox->value());
  this->ForEachSelectedBundle(
    [error](vorn::FiberBundle *bundle)
    {
      // Compression changes the points of the fibers, so the colours are set anew afterwards, by
      // orientation. Colours from an earlier mode are lost.
      bundle->Compress(error);
      bundle->ColorFibersByOrientation();
    });
  RequestUpdateAll();
}

void QvornRidedOvazurazorView::MirrorBundles()
{
  // The index of the box is the axis itself: 0, 1 and 2 stand for x, y and z.
  const auto axis = static_cast<unsigned int>(m_Controls->m_MirrorFibersBox->currentIndex());
  this->ForEachSelectedBundle([axis](vorn::FiberBundle *bundle) { bundle->MirrorFibers(axis); });

  // Surfaces are mirrored at the plane through the world origin.
  const std::vector<vorn::Surface::Pointer> surfaces = m_SelectedSurfaces;
  for (const vorn::Surface::Pointer &surface : surfaces)
  {
    vtkPolyData *polyData = surface->GetVtkPolyData(0);
    // A surface without points has nothing to mirror, and the axis is used as an index into three
    // coordinates below. An index of -1 has become a huge unsigned number by now and is caught by
    // the same test.
    if (polyData == nullptr || polyData->GetPoints() == nullptr || axis > 2)
      continue;
    vtkPoints *old = polyData->GetPoints();
    auto mirrored = vtkSmartPointer<vtkPoints>::New();
    // The size is set beforehand because SetPoint writes to existing places and does not extend
    // the array.
    mirrored->SetNumberOfPoints(old->GetNumberOfPoints());
    for (vtkIdType i = 0; i < old->GetNumberOfPoints(); ++i)
    {
      double p[3];
      old->GetPoint(i, p);
      // With axis 0 the point (10, 5, 3) becomes (-10, 5, 3), and mirroring a second time brings
      // it back.
      p[axis] = -p[axis];
      mirrored->SetPoint(i, p);
    }
    // The points keep their order, so the cells, which refer to points by number, still fit.
    polyData->SetPoints(mirrored);
    // The extent has moved to the other side of the plane, and the stored bounding box does not
    // follow a change of the points by itself.
    surface->CalculateBoundingBox();
  }
  this->UpdateRenderWindowPart();
}

void QvornRidedOvazurazorView::WeightBundles()
{
  const auto weight = static_cast<float>(m_Controls->m_BundleWeightBox->value());
  // Sets the same weight for a whole tractogram and asks for no redraw, since colours stay as they
  // are until a colouring mode is run.
  this->ForEachSelectedBundle([weight](vorn::FiberBundle *bundle) { bundle->SetFiberWeights(weight); });
}

// The colouring modes read their boxes for each tractogram.
void QvornRidedOvazurazorView::ColorByWeights()
{
  // The reference captured by the lambda stays valid, because ForEachSelectedBundle calls it
  // before returning and does not keep it.
  Ui::QvornRidedOvazurazorViewControls &c = *m_Controls;
  this->ForEachSelectedBundle(
    [&c](vorn::FiberBundle *bundle)
    {
      bundle->ColorFibersByFiberWeights(c.m_FiberOpacityBox->isChecked(),
                                        vorn::LookupTableTypeForIndex(c.m_LookupTableTypeBox->currentIndex()));
    });
  this->UpdateRenderWindowPart();
}

void QvornRidedOvazurazorView::ColorByCurvature()
{
  Ui::QvornRidedOvazurazorViewControls &c = *m_Controls;
  this->ForEachSelectedBundle(
    [&c](vorn::FiberBundle *bundle)
    {
      // Besides colouring, the second box can have the value stored as fiber weight, which
      // weight-based removal and colouring then work with.
      bundle->ColorFibersByCurvature(c.m_FiberOpacityBox->isChecked(),
                                     c.m_ValueAsWeightBox->isChecked(),
                                     vorn::LookupTableTypeForIndex(c.m_LookupTableTypeBox->currentIndex()));
    });
  this->UpdateRenderWindowPart();
}

void QvornRidedOvazurazorView::ColorByLength()
{
  Ui::QvornRidedOvazurazorViewControls &c = *m_Controls;
  this->ForEachSelectedBundle(
    [&c](vorn::FiberBundle *bundle)
    {
      bundle->ColorFibersByLength(c.m_FiberOpacityBox->isChecked(),
                                  c.m_ValueAsWeightBox->isChecked(),
                                  vorn::LookupTableTypeForIndex(c.m_LookupTableTypeBox->currentIndex()));
    });
  this->UpdateRenderWindowPart();
}

void QvornRidedOvazurazorView::ColorByScalarMap()
{
  // The map comes from the box in the form and not from the image selected in the data manager, so
  // the two may differ.
  vorn::DataNode::Pointer imageNode = m_Controls->m_ColorMapBox->GetSelectedNode();
  if (imageNode.IsNull())
  {
    QvornDialogs::Information("Bundle coloring aborted:",
                              "No image providing the scalar values for coloring the selected bundle available.");
    return;
  }
  const std::vector<vorn::DataNode::Pointer> bundles = this->LiveBundles();
  for (const vorn::DataNode::Pointer &node : bundles)
  {
    vorn::FiberBundle *bundle = BundleOf(node);
    if (bundle == nullptr)
      continue;
    vorn::Image::Pointer image = dynamic_cast<vorn::Image *>(imageNode->GetData());
    const int table = m_Controls->m_LookupTableTypeBox->currentIndex();
    const vorn::LookupTable::LookupTableType type = vorn::LookupTableTypeForIndex(table);
    // The label table colours by label value: no cap, and the percentile box is not read.
    const float cap = type == vorn::LookupTable::MULTILABEL ? 1.0f
                                                             : static_cast<float>(m_Controls->m_PercentileBox->value());
    // Changes the colours of the tractogram in place. A label table gets a cap of 1, where other
    // tables get the value of the percentile box.
    bundle->ColorFibersByScalarMap(image,
                                   m_Controls->m_FiberOpacityBox->isChecked(),
                                   m_Controls->m_ValueAsWeightBox->isChecked(),
                                   type,
                                   cap,
                                   true);
  }
  this->UpdateRenderWindowPart();
}

// ---------------------------------------------------------------------------
// ROI image

void QvornRidedOvazurazorView::GenerateRoiImage()
{
  if (m_Controls == nullptr || m_SelectedPF.empty())
    return;
  const vorn::BaseGeometry *reference = nullptr;
  vorn::BaseData::Pointer referenceData;
  // The tractogram comes before the image as reference, so with both selected the ROI image takes
  // the tractogram's extent.
  if (!m_SelectedFB.empty() && BundleOf(m_SelectedFB.front()) != nullptr)
    referenceData = BundleOf(m_SelectedFB.front());
  else if (m_SelectedImage.IsNotNull())
    referenceData = m_SelectedImage.GetPointer();
  if (referenceData.IsNull())
    return;
  // The geometry is a plain pointer into the reference data. The smart pointer above keeps its
  // owner alive while the lambda runs.
  reference = referenceData->GetGeometry(0);

  // Copied, as the other slots do with their inputs, so that the loop does not depend on the
  // member list.
  const std::vector<vorn::DataNode::Pointer> rois = m_SelectedPF;
  this->Guarded("GenerateRoiImage",
                "ROI image not generated",
                [&]()
                {
                  using RoiVolumeType = vorn::PlanarFigureRasteriser::RoiVolumeType;
                  RoiVolumeType::Pointer volume =
                    vorn::PlanarFigureRasteriser::CreateRoiVolume(reference, m_UpsamplingFactor);
                  // The volume and the rasteriser have to be given the same upsampling factor, or
                  // figure coordinates would be scaled differently from the grid they are drawn
                  // on.
                  m_Rasteriser.SetRoiVolume(volume, m_UpsamplingFactor);
                  vorn::Image::Pointer target = vorn::Image::New();
                  target->InitializeByItk(volume.GetPointer(), 1, -1, -1);
                  target->SetVolume(volume->GetBufferPointer(), 0, 0);

                  // The name lists the selected ROIs in order, such as Circle1+Polygon1. A
                  // composite adds its own name, not those of its figures.
                  std::string name = rois.front()->GetName();
                  this->RasteriseRoiNode(rois.front(), target);
                  for (std::size_t i = 1; i < rois.size(); ++i)
                  {
                    name += "+" + rois[i]->GetName();
                    this->RasteriseRoiNode(rois[i], target);
                  }

                  vorn::Image::Pointer result = vorn::Image::New();
                  // The result is filled from the volume after all figures have been handled, so
                  // it is the rasteriser's volume, and not the target image, that is read for the
                  // stored node.
                  result->InitializeByItk(volume.GetPointer(), 1, -1, -1);
                  result->SetVolume(volume->GetBufferPointer(), 0, 0);
                  vorn::DataNode::Pointer node = vorn::DataNode::New();
                  node->SetData(result);
                  node->SetName(name);
                  this->GetDataStorage()->Add(node);
                });
}

void QvornRidedOvazurazorView::RasteriseRoiNode(const vorn::DataNode::Pointer &node, vorn::Image *target)
{
  // Draws one node into the ROI: a plain figure directly, a composite through its children. Null
  // nodes and data of other kinds are skipped without a message.
  if (node.IsNull())
    return;
  vorn::BaseData *data = node->GetData();
  if (auto *figure = dynamic_cast<vorn::PlanarFigure *>(data))
  {
    m_Rasteriser.RasteriseFigure(figure, target);
    return;
  }
  if (dynamic_cast<vorn::PlanarFigureComposite *>(data) == nullptr)
    return;
  // Every figure below a composite counts, whatever its operation: the union.
  vorn::DataStorage::SetOfObjects::ConstPointer children = this->GetDataStorage()->GetDerivations(node, nullptr, true);
  // Only direct children are listed, and the call on each of them reaches the deeper levels. All
  // of them draw into the same volume, one after another.
  for (const vorn::DataNode::Pointer &child : *children)
    this->RasteriseRoiNode(child, target);
}
