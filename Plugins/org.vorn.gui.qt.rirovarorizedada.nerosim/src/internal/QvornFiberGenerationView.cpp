/*
 * Lets the user draw elliptical fiducials across a fibre bundle and turns a bundle's chain of
 * fiducials into fibres. The storage holds the data as a tree, image above bundle above fiducial,
 * and actions such as aligning and copying walk it up or down. Selection events fill the current
 * and selected node lists, which RefreshControls maps to enabled buttons and the slots work on.
 * GenerateFibersNow collects ellipses and flip flags, runs the filter and writes the results back
 * to the bundle nodes; with the real-time box ticked, edits of figures and parameters lead there
 * too.
 */
#include "QvornFiberGenerationView.h"

#include "ui_QvornFiberGenerationViewControls.h"

#include "QvornDialogs.h"
#include "QvornSlotGuard.h"
#include "itkFibersFromPlanarFiguresFilter.h"
#include "itkRandomPhantomFilter.h"
#include "usModuleRegistry.h"
#include "vornFiberBundle.h"
#include "vornImage.h"
#include "vornIntProperty.h"
#include "vornLog.h"
#include "vornPlanarEllipse.h"
#include "vornPlanarFigureEvents.h"
#include "vornPlanarFigureInteractor.h"
#include "vornRenderingManager.h"
#include "vornTNodePredicateDataType.h"

#include <itkCommand.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <stdexcept>

const std::string QvornFiberGenerationView::VIEW_ID = "org.vorn.views.fibergenerationview";

namespace
{
  constexpr double DoubleEpsilon = 2.220446049250313e-16;
  constexpr double Pi = 3.141592653589793;

  // Null when the node is null, has no data or holds another type, as dynamic_cast passes a null
  // pointer through. It serves both as a type test and as the way to the data.
  template <class T>
  T *DataOf(const vorn::DataNode *node)
  {
    return node ? dynamic_cast<T *>(node->GetData()) : nullptr;
  }

  /** An ellipse that has its four points: centre, two half axes, twist reference. */
  vorn::PlanarEllipse *PlacedEllipse(const vorn::DataNode *node)
  {
    // A figure still being drawn can have fewer than four points, and the callers read control
    // points by index without a test of their own.
    auto *ellipse = DataOf<vorn::PlanarEllipse>(node);
    return ellipse && ellipse->GetNumberOfControlPoints() >= 4 && ellipse->GetPlaneGeometry() ? ellipse : nullptr;
  }

  // Copies the set into a list of smart pointers, so a loop over it keeps its nodes alive and is
  // not disturbed when the storage changes meanwhile. A null set gives an empty list.
  std::vector<vorn::DataNode::Pointer> Nodes(const vorn::DataStorage::SetOfObjects *set)
  {
    std::vector<vorn::DataNode::Pointer> nodes;
    if (set)
      for (const auto &node : *set)
        nodes.emplace_back(node);
    return nodes;
  }

  vorn::PlanarFigure::Point2D P2(double x, double y)
  {
    vorn::PlanarFigure::Point2D p;
    p[0] = x;
    p[1] = y;
    return p;
  }

  /** R = Rz Ry Rx, angles in degrees. */
  itk::Matrix<double, 3, 3> Rotation(double ax, double ay, double az)
  {
    // Turning the identity yields the bare rotation matrix, which ApplyTransform multiplies onto
    // plane axes and distance vectors.
    itk::Matrix<double, 3, 3> identity;
    identity.SetIdentity();
    return vorn::FiberBundle::New()->TransformMatrix(identity, ax, ay, az);
  }

  // Rounding can push a cosine slightly past 1, for example to 1.0000000000000002, and std::acos
  // would then return NaN.
  double Clamped(double x) { return std::max(-1.0, std::min(1.0, x)); }
} // namespace

QvornFiberGenerationView::QvornFiberGenerationView() = default;

QvornFiberGenerationView::~QvornFiberGenerationView()
{
  // Figures outlive the view: no observer may call back into it.
  for (auto &entry : m_FiducialRecords)
    this->RemoveObservers(entry.second);
  delete m_Form;
}

// Slots hand over their body as a lambda and the guard runs it under the slot's name. Code already
// inside a guard calls GenerateFibersNow rather than GenerateFibers, which would open a second
// guard within the first.
void QvornFiberGenerationView::Guarded(const char *slot, const std::function<void()> &work)
{
  QvornSlotGuard::Run(slot, "Fiber Generator", work, this->GetDataStorage());
}

void QvornFiberGenerationView::CreateQtPartControl(QWidget *parent)
{
  // A repeated call only refreshes. Building the form again would lose the pointer to the first
  // one and connect the slots to a second set of widgets.
  if (m_Form)
  {
    this->RefreshControls();
    return;
  }
  m_Form = new Ui::QvornFiberGenerationViewControls;
  m_Form->setupUi(parent);
  m_LastParameterPath = QDir::currentPath() + "/param.nsx";

  // These connections are matched by text at run time. Renaming a slot or changing its parameters
  // without editing the string still compiles, but the widget then no longer reaches it.
  connect(m_Form->m_RandomPhantomButton, SIGNAL(clicked()), this, SLOT(RandomPhantom()));
  connect(m_Form->m_GenerateFibersButton, SIGNAL(clicked()), this, SLOT(GenerateFibers()));
  connect(m_Form->m_CircleButton, SIGNAL(clicked()), this, SLOT(OnDrawROI()));
  connect(m_Form->m_FlipButton, SIGNAL(clicked()), this, SLOT(OnFlipButton()));
  connect(m_Form->m_JoinBundlesButton, SIGNAL(clicked()), this, SLOT(JoinBundles()));
  connect(m_Form->m_VarianceBox, SIGNAL(valueChanged(double)), this, SLOT(OnVarianceChanged(double)));
  connect(m_Form->m_DistributionBox, SIGNAL(currentIndexChanged(int)), this, SLOT(OnDistributionChanged(int)));
  connect(m_Form->m_FiberDensityBox, SIGNAL(valueChanged(int)), this, SLOT(OnFiberDensityChanged(int)));
  connect(m_Form->m_FiberSamplingBox, SIGNAL(valueChanged(double)), this, SLOT(OnFiberSamplingChanged(double)));
  connect(m_Form->m_TensionBox, SIGNAL(valueChanged(double)), this, SLOT(OnTensionChanged(double)));
  connect(m_Form->m_ContinuityBox, SIGNAL(valueChanged(double)), this, SLOT(OnContinuityChanged(double)));
  connect(m_Form->m_BiasBox, SIGNAL(valueChanged(double)), this, SLOT(OnBiasChanged(double)));
  connect(m_Form->m_ConstantRadiusBox, SIGNAL(stateChanged(int)), this, SLOT(OnConstantRadius(int)));
  connect(m_Form->m_CopyBundlesButton, SIGNAL(clicked()), this, SLOT(CopyBundles()));
  connect(m_Form->m_TransformBundlesButton, SIGNAL(clicked()), this, SLOT(ApplyTransform()));
  connect(m_Form->m_AlignOnGrid, SIGNAL(clicked()), this, SLOT(AlignOnGrid()));
  // The fiducial boxes report editingFinished, not valueChanged: RefreshControls fills them with
  // setValue, which would otherwise call UpdateFiducialPosition in the middle of the refresh, with
  // some boxes still holding old values.
  connect(m_Form->m_FidAxis1, SIGNAL(editingFinished()), this, SLOT(UpdateFiducialPosition()));
  connect(m_Form->m_FidAxis2, SIGNAL(editingFinished()), this, SLOT(UpdateFiducialPosition()));
  connect(m_Form->m_FidPosX, SIGNAL(editingFinished()), this, SLOT(UpdateFiducialPosition()));
  connect(m_Form->m_FidPosY, SIGNAL(editingFinished()), this, SLOT(UpdateFiducialPosition()));
  connect(m_Form->m_FidPosZ, SIGNAL(editingFinished()), this, SLOT(UpdateFiducialPosition()));
  connect(m_Form->m_FidTwist, SIGNAL(editingFinished()), this, SLOT(UpdateFiducialPosition()));
  connect(m_Form->m_AdvancedOptionsBox, SIGNAL(stateChanged(int)), this, SLOT(ShowAdvancedOptions(int)));
  connect(m_Form->m_SaveParametersButton, SIGNAL(clicked()), this, SLOT(SaveParameters()));
  connect(m_Form->m_LoadParametersButton, SIGNAL(clicked()), this, SLOT(LoadParameters()));

  // Hidden until OnDistributionChanged is told of index 1, the Gaussian entry.
  m_Form->m_VarianceBox->setVisible(false);
  m_Form->m_AdvancedFiberOptionsFrame->setVisible(m_Form->m_AdvancedOptionsBox->isChecked());
  if (m_Form->m_RealTimeFibers->isChecked())
    this->GenerateFibers();
  this->RefreshControls();
}

void QvornFiberGenerationView::SetFocus()
{
  if (m_Form)
    m_Form->m_CircleButton->setFocus(Qt::OtherFocusReason);
}

// Rebuilds the selection state from nothing in list order, so the last image and the last ellipse
// become the current ones. An ellipse replaces the bundles gathered so far by its own parent
// bundles, while a bundle that follows it is appended. m_SelectedBundleNodes therefore holds the
// bundles picked directly, and m_BundleSelection the ones that generating, copying and joining
// work on.
void QvornFiberGenerationView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                                  const QList<vorn::DataNode::Pointer> &nodes)
{
  m_SelectedBundleNodes.clear();
  m_SelectedImageNodes.clear();
  m_SelectedFiducialNodes.clear();
  m_CurrentFiducial = nullptr;
  m_BundleSelection.clear();
  m_CurrentImage = nullptr;

  for (const vorn::DataNode::Pointer &node : nodes)
  {
    if (node.IsNull() || !node->GetData())
      continue;
    if (DataOf<vorn::Image>(node))
    {
      m_SelectedImageNodes.push_back(node);
      m_CurrentImage = node;
    }
    else if (auto *bundle = DataOf<vorn::FiberBundle>(node))
    {
      m_SelectedBundleNodes.push_back(node);
      m_BundleSelection.push_back(node);
      // In real-time mode, selecting a bundle regenerates it if its fibre count differs from the
      // density box: 100 fibres against a density of 200 start a run, 200 do not. The run covers
      // the bundles gathered up to this point of the loop.
      if (m_Form && m_Form->m_RealTimeFibers->isChecked() &&
          bundle->GetNumFibers() != static_cast<unsigned int>(m_Form->m_FiberDensityBox->value()))
        this->GenerateFibers();
    }
    else if (DataOf<vorn::PlanarEllipse>(node))
    {
      m_SelectedFiducialNodes.push_back(node);
      m_CurrentFiducial = node;
      m_BundleSelection.clear();
      for (const auto &parent : Nodes(this->GetDataStorage()->GetSources(node)))
        if (DataOf<vorn::FiberBundle>(parent))
          m_BundleSelection.push_back(parent);
    }
  }
  this->RefreshControls();
}

// Switches the action buttons off first and then enables what the selection allows, so each early
// return leaves the remaining ones disabled. It reads the selection members and does not change
// them; callers must update those before the call.
void QvornFiberGenerationView::RefreshControls()
{
  if (!m_Form)
    return;
  m_Form->m_FiberGenMessage->setVisible(true);
  for (QWidget *w : std::initializer_list<QWidget *>{m_Form->m_TransformBundlesButton, m_Form->m_CopyBundlesButton,
                                                     m_Form->m_GenerateFibersButton, m_Form->m_FlipButton,
                                                     m_Form->m_CircleButton, m_Form->m_JoinBundlesButton,
                                                     m_Form->m_AlignOnGrid, m_Form->m_FiducialAttributeBox})
    w->setEnabled(false);

  if (m_CurrentFiducial)
  {
    m_Form->m_TransformBundlesButton->setEnabled(true);
    m_Form->m_FlipButton->setEnabled(true);
    m_Form->m_AlignOnGrid->setEnabled(true);
  }

  // The attribute box opens for a single selected fiducial even while that is still being drawn.
  // Its values are read from the ellipse only once all four points are there; until then the
  // neutral values of the else branch are shown.
  vorn::PlanarEllipse *ellipse = m_SelectedFiducialNodes.size() == 1 ? PlacedEllipse(m_SelectedFiducialNodes[0]) : nullptr;
  if (m_SelectedFiducialNodes.size() == 1)
    m_Form->m_FiducialAttributeBox->setEnabled(true);
  if (ellipse)
  {
    // The position boxes show the origin of the ellipse's plane, and UpdateFiducialPosition writes
    // them back to that same origin.
    const vorn::Point3D origin = ellipse->GetGeometry(0)->GetOrigin();
    m_Form->m_FidPosX->setValue(origin[0]);
    m_Form->m_FidPosY->setValue(origin[1]);
    m_Form->m_FidPosZ->setValue(origin[2]);
    const auto p0 = ellipse->GetControlPoint(0);
    m_Form->m_FidAxis1->setValue(ellipse->GetControlPoint(1).EuclideanDistanceTo(p0));
    m_Form->m_FidAxis2->setValue(ellipse->GetControlPoint(2).EuclideanDistanceTo(p0));
    const auto p3 = ellipse->GetControlPoint(3);
    double dx = p3[0] - p0[0];
    double dy = p3[1] - p0[1];
    const double length = std::hypot(dx, dy);
    // Coinciding points have no direction. Skipping the division avoids 0 / 0, and with dx near 0
    // the angle comes out at about 90 degrees.
    if (length >= DoubleEpsilon)
      dx /= length, dy /= length;
    // acos covers only 0 to 180 degrees, so the sign of dy chooses the half. For p3 - p0 = (0, -2)
    // the unit vector is (0, -1), acos(0) is 90 degrees, and the box shows -90.
    const double angle = std::acos(Clamped(dx)) * 180 / Pi;
    m_Form->m_FidTwist->setValue(dy < 0 ? -angle : angle);
  }
  else
  {
    m_Form->m_FidPosX->setValue(0);
    m_Form->m_FidPosY->setValue(0);
    m_Form->m_FidPosZ->setValue(0);
    m_Form->m_FidAxis1->setValue(1);
    m_Form->m_FidAxis2->setValue(1);
    m_Form->m_FidTwist->setValue(0);
  }

  // With neither image nor bundle there is nothing a new fiducial could hang below, so drawing
  // stays disabled and the message visible. An image alone is enough to draw, because OnDrawROI
  // then creates the bundle itself.
  if (!m_CurrentImage && m_BundleSelection.empty())
    return;
  m_Form->m_CircleButton->setEnabled(true);
  m_Form->m_FiberGenMessage->setVisible(false);
  if (m_CurrentImage)
  {
    if (m_BundleSelection.empty())
      return;
    m_Form->m_AlignOnGrid->setEnabled(true);
  }
  if (m_BundleSelection.empty())
    return;
  m_Form->m_TransformBundlesButton->setEnabled(true);
  m_Form->m_CopyBundlesButton->setEnabled(true);
  m_Form->m_GenerateFibersButton->setEnabled(true);
  if (m_BundleSelection.size() > 1)
    m_Form->m_JoinBundlesButton->setEnabled(true);
}

void QvornFiberGenerationView::AttachInteractor(vorn::DataNode *node)
{
  // A node drawn in this view can come here twice, from OnDrawROI and from NodeAdded; the
  // interactor it already has is kept.
  if (dynamic_cast<vorn::PlanarFigureInteractor *>(node->GetDataInteractor()))
    return;
  auto interactor = vorn::PlanarFigureInteractor::New();
  us::Module *module = us::ModuleRegistry::GetModule("VornPlanarFigure");
  // The tests run left to right, so the event configuration is loaded only after the state
  // machine. If anything is missing, the exception leaves before the interactor is tied to the
  // node, and the Guarded call around the caller receives it.
  if (module == nullptr || !interactor->LoadStateMachine("PlanarFigureInteraction.xml", module) ||
      !interactor->SetEventConfig("PlanarFigureConfig.xml", module))
    throw std::runtime_error("The planar figure interaction (module VornPlanarFigure) could not be loaded.");
  interactor->SetDataNode(node);
}

void QvornFiberGenerationView::RemoveObservers(FiducialRecord &record)
{
  if (record.figure)
  {
    record.figure->RemoveObserver(record.selectTag);
    record.figure->RemoveObserver(record.startTag);
    record.figure->RemoveObserver(record.endTag);
  }
}

// Makes a planar figure usable here: it gets an interactor and three observers, whose tags are
// kept in a record under the node so that they can be removed later. Contour markers and nodes
// with other data are passed over.
void QvornFiberGenerationView::NodeAdded(const vorn::DataNode *node)
{
  auto *figure = DataOf<vorn::PlanarFigure>(node);
  bool contourMarker = false;
  if (!figure || (node->GetBoolProperty("isContourMarker", contourMarker) && contourMarker))
    return;
  Guarded("NodeAdded", [&] {
    this->AttachInteractor(const_cast<vorn::DataNode *>(node));
    FiducialRecord record;
    record.figure = figure;
    auto select = itk::MemberCommand<QvornFiberGenerationView>::New();
    select->SetCallbackFunction(this, &QvornFiberGenerationView::OnFigureSelected);
    record.selectTag = figure->AddObserver(vorn::SelectPlanarFigureEvent(), select);
    auto start = itk::SimpleMemberCommand<QvornFiberGenerationView>::New();
    start->SetCallbackFunction(this, &QvornFiberGenerationView::OnFigureInteractionStart);
    record.startTag = figure->AddObserver(vorn::StartInteractionPlanarFigureEvent(), start);
    auto end = itk::SimpleMemberCommand<QvornFiberGenerationView>::New();
    end->SetCallbackFunction(this, &QvornFiberGenerationView::OnFigureInteractionEnd);
    record.endTag = figure->AddObserver(vorn::EndInteractionPlanarFigureEvent(), end);
    // A node that is added again already has a record. Its observers must go before the record is
    // overwritten, since the old tags would be lost with it and the figure would go on calling
    // back through both sets.
    auto existing = m_FiducialRecords.find(node);
    if (existing != m_FiducialRecords.end())
      this->RemoveObservers(existing->second);
    m_FiducialRecords[node] = record;
  });
}

void QvornFiberGenerationView::NodeRemoved(const vorn::DataNode *node)
{
  // Removing one bundle empties the whole bundle selection, not just its own entry.
  // OnSelectionChanged fills it again, as does GenerateFibersNow from the parents of the current
  // fiducial.
  if (DataOf<vorn::FiberBundle>(node))
  {
    m_BundleSelection.clear();
    m_SelectedBundleNodes.clear();
  }
  else if (DataOf<vorn::Image>(node))
    m_SelectedImageNodes.clear();
  // A removed node must not stay current: new bundles would hang below it.
  if (m_CurrentImage.GetPointer() == node)
    m_CurrentImage = nullptr;
  if (m_CurrentFiducial.GetPointer() == node)
    m_CurrentFiducial = nullptr;
  m_SelectedFiducialNodes.erase(std::remove_if(m_SelectedFiducialNodes.begin(), m_SelectedFiducialNodes.end(),
                                               [node](const vorn::DataNode::Pointer &n) { return n == node; }),
                                m_SelectedFiducialNodes.end());

  // Records are found by node address, so one left behind could be taken for that of a later node
  // at the same address. The observers are removed first, while their tags are still at hand.
  auto record = m_FiducialRecords.find(node);
  if (record != m_FiducialRecords.end())
  {
    this->RemoveObservers(record->second);
    m_FiducialRecords.erase(record);
  }
}

// The event brings the figure, not its node, so the storage is searched for the node whose data is
// the caller. That node becomes current and the other figure nodes are deselected; bundle and
// image nodes are not touched.
void QvornFiberGenerationView::OnFigureSelected(itk::Object *caller, const itk::EventObject &)
{
  Guarded("OnFigureSelected", [&] {
    auto figures = vorn::TNodePredicateDataType<vorn::PlanarFigure>::New();
    for (const auto &node : Nodes(this->GetDataStorage()->GetSubset(figures)))
    {
      if (node->GetData() == caller)
      {
        node->SetSelected(true);
        m_CurrentFiducial = node;
      }
      else
        node->SetSelected(false);
    }
    this->RefreshControls();
    this->RequestRenderWindowUpdate(0);
  });
}

void QvornFiberGenerationView::OnFigureInteractionStart() {}

// In real-time mode the fibres follow when a drag ends, not during it, so one drag costs one run.
void QvornFiberGenerationView::OnFigureInteractionEnd()
{
  if (m_Form && m_Form->m_RealTimeFibers->isChecked())
    this->GenerateFibers();
}

// Puts an empty bundle below the current image and into the bundle selection, where OnDrawROI
// picks it up at once. Without a current image nothing happens. The name counts the nodes found
// below the image before the new one is added: with two there, it becomes Bundle_2.
void QvornFiberGenerationView::OnAddBundle()
{
  Guarded("OnAddBundle", [&] {
    if (!m_CurrentImage)
      return;
    const auto children = this->GetDataStorage()->GetDerivations(m_CurrentImage);
    auto node = vorn::DataNode::New();
    node->SetData(vorn::FiberBundle::New());
    node->SetName(QString("Bundle_%1").arg(children->size()).toStdString());
    m_BundleSelection.push_back(node);
    this->RefreshControls();
    this->GetDataStorage()->Add(node, m_CurrentImage);
  });
}

void QvornFiberGenerationView::OnDrawROI()
{
  Guarded("OnDrawROI", [&] {
    if (m_BundleSelection.empty())
      this->OnAddBundle();
    // OnAddBundle leaves the selection empty when no image is current, hence the second test
    // before front() is used.
    if (m_BundleSelection.empty())
      return;
    // With several bundles selected, the new fiducial goes below the first one only.
    vorn::DataNode::Pointer bundle = m_BundleSelection.front();
    const auto children = this->GetDataStorage()->GetDerivations(bundle);

    auto node = vorn::DataNode::New();
    node->SetData(vorn::PlanarEllipse::New());
    node->SetBoolProperty("planarfigure.3drendering", true);
    node->SetBoolProperty("planarfigure.3drendering.fill", true);
    for (const auto &selected : this->GetDataManagerSelection())
      if (selected)
        selected->SetSelected(false);
    m_CurrentFiducial = node;
    node->SetName(QString("Fiducial_%1").arg(children->size()).toStdString());
    node->SetSelected(true);
    // Attached ahead of Add: when NodeAdded then handles this node, AttachInteractor finds the
    // interactor in place and only the observers are new.
    this->AttachInteractor(node);
    this->RefreshControls();
    this->GetDataStorage()->Add(node, bundle);
  });
}

// Writes the attribute boxes into the one selected ellipse; with none or several selected it does
// nothing. The half axes keep their directions and change in length only: with point 1 at p0 + (3,
// 4) and 10 in the first axis box, the unit vector is (0.6, 0.8) and the point moves to p0 + (6,
// 8).
void QvornFiberGenerationView::UpdateFiducialPosition()
{
  Guarded("UpdateFiducialPosition", [&] {
    if (m_SelectedFiducialNodes.size() != 1)
      return;
    vorn::PlanarEllipse *ellipse = PlacedEllipse(m_SelectedFiducialNodes[0]);
    const auto p0 = ellipse ? ellipse->GetControlPoint(0) : P2(0, 0);
    double q1x = 0, q1y = 0, q2x = 0, q2y = 0;
    if (ellipse)
    {
      q1x = ellipse->GetControlPoint(1)[0] - p0[0], q1y = ellipse->GetControlPoint(1)[1] - p0[1];
      q2x = ellipse->GetControlPoint(2)[0] - p0[0], q2y = ellipse->GetControlPoint(2)[1] - p0[1];
    }
    const double l1 = std::hypot(q1x, q1y), l2 = std::hypot(q2x, q2y);
    // An axis shorter than 0.0001 gives no reliable direction to scale, so it is turned down just
    // like an ellipse that is not fully placed.
    if (!ellipse || l1 < 0.0001 || l2 < 0.0001)
    {
      QvornDialogs::Information("", "Please select exactly one fiducial.");
      return;
    }
    const double t = m_Form->m_FidTwist->value();
    // Reverses the angle shown by RefreshControls, for twists from -180 to 180 degrees.
    // sin(acos(c)) is never negative, so the sign of t has to be put back: a twist of -90 gives c
    // = 0 and s = 1, then s = -1, and point 3 lands at p0 + (0, -1).
    const double c = std::cos(t * Pi / 180);
    double s = std::sin(std::acos(Clamped(c)));
    if (t < 0)
      s = -s;
    if (l1 >= DoubleEpsilon)
      q1x /= l1, q1y /= l1;
    if (l2 >= DoubleEpsilon)
      q2x /= l2, q2y /= l2;
    const double a1 = m_Form->m_FidAxis1->value(), a2 = m_Form->m_FidAxis2->value();
    ellipse->SetControlPoint(1, P2(p0[0] + a1 * q1x, p0[1] + a1 * q1y), true);
    ellipse->SetControlPoint(2, P2(p0[0] + a2 * q2x, p0[1] + a2 * q2y), true);
    ellipse->SetControlPoint(3, P2(p0[0] + c, p0[1] + s), true);
    vorn::Point3D position;
    position[0] = m_Form->m_FidPosX->value();
    position[1] = m_Form->m_FidPosY->value();
    position[2] = m_Form->m_FidPosZ->value();
    ellipse->GetGeometry(0)->SetOrigin(position);
    ellipse->Modified();
    // The run comes before the refresh because a constant radius may change the axes during it;
    // the boxes then show what the ellipse really holds.
    if (m_Form->m_RealTimeFibers->isChecked())
      this->GenerateFibersNow();
    this->RefreshControls();
  });
}

void QvornFiberGenerationView::ShowAdvancedOptions(int state)
{
  if (!m_Form)
    return;
  m_Form->m_AdvancedFiberOptionsFrame->setVisible(state != 0);
  m_Form->m_AdvancedOptionsBox->setChecked(state != 0);
}

// Copies the form into m_GenerationParameters, so the form and not the stored object decides the
// values of a run or a saved file. The clearing has to come first and the whole call before
// GenerateFibersNow gathers its fiducials, as those are appended to the same object.
void QvornFiberGenerationView::ReadParametersFromForm()
{
  m_GenerationParameters.ClearFiberParameters();
  auto &fibers = m_GenerationParameters.m_FiberGen;
  auto &misc = m_GenerationParameters.m_Misc;
  misc.m_ShowAdvancedFiberOptions = m_Form->m_AdvancedOptionsBox->isChecked();
  // Only index 1 means Gaussian; another index, also the -1 of an empty combo box, means uniform.
  // OnDistributionChanged relies on the same index.
  fibers.m_Distribution = m_Form->m_DistributionBox->currentIndex() == 1
                            ? vorn::FiberGenerationParameters::DistributionGaussian
                            : vorn::FiberGenerationParameters::DistributionUniform;
  fibers.m_Variance = m_Form->m_VarianceBox->value();
  fibers.m_Density = static_cast<unsigned int>(m_Form->m_FiberDensityBox->value());
  fibers.m_Sampling = m_Form->m_FiberSamplingBox->value();
  fibers.m_Tension = m_Form->m_TensionBox->value();
  fibers.m_Continuity = m_Form->m_ContinuityBox->value();
  fibers.m_Bias = m_Form->m_BiasBox->value();
  fibers.m_Rotation[0] = m_Form->m_XrotBox->value();
  fibers.m_Rotation[1] = m_Form->m_YrotBox->value();
  fibers.m_Rotation[2] = m_Form->m_ZrotBox->value();
  fibers.m_Translation[0] = m_Form->m_XtransBox->value();
  fibers.m_Translation[1] = m_Form->m_YtransBox->value();
  fibers.m_Translation[2] = m_Form->m_ZtransBox->value();
  fibers.m_Scale[0] = m_Form->m_XscaleBox->value();
  fibers.m_Scale[1] = m_Form->m_YscaleBox->value();
  fibers.m_Scale[2] = m_Form->m_ZscaleBox->value();
  misc.m_RealTimeFibers = m_Form->m_RealTimeFibers->isChecked();
  misc.m_ShowAdvancedFiberOptions = m_Form->m_AdvancedOptionsBox->isChecked();
  misc.m_IncludeFiducials = m_Form->m_IncludeFiducials->isChecked();
  misc.m_ConstantRadius = m_Form->m_ConstantRadiusBox->isChecked();
}

void QvornFiberGenerationView::GenerateFibers()
{
  Guarded("GenerateFibers", [&] { this->GenerateFibersNow(); });
}

// Generates the fibres of all bundles in m_BundleSelection with one filter run. The order matters:
// the bundles are settled, the form is read, one chain of ellipses is gathered per bundle, and
// only then does the filter run. It has no guard of its own, so errors reach the caller;
// GenerateFibers is the entry for callers outside a guard.
void QvornFiberGenerationView::GenerateFibersNow()
{
  if (!m_Form)
    return;
  this->RefreshControls();
  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  // If only a fiducial is current, its parent bundles are generated, and they stay in
  // m_BundleSelection after the run.
  if (m_BundleSelection.empty())
  {
    if (!m_CurrentFiducial)
      return;
    for (const auto &parent : Nodes(storage->GetSources(m_CurrentFiducial)))
      if (DataOf<vorn::FiberBundle>(parent))
        m_BundleSelection.push_back(parent);
    if (m_BundleSelection.empty())
      return;
  }
  this->ReadParametersFromForm();
  auto &fibers = m_GenerationParameters.m_FiberGen;
  const bool constantRadius = m_Form->m_ConstantRadiusBox->isChecked();

  std::vector<vorn::DataNode::Pointer> generated;
  for (const vorn::DataNode::Pointer &bundleNode : m_BundleSelection)
  {
    std::vector<vorn::DataNode::Pointer> children = Nodes(storage->GetDerivations(bundleNode));
    // A node without a layer property counts as -1 and so comes before nodes with a layer of 0 or
    // more.
    const auto layer = [](const vorn::DataNode::Pointer &node) {
      int value = -1;
      return node->GetIntProperty("layer", value) ? value : -1;
    };
    // Stable: equal layers (every drawn fiducial has none) keep the drawing order.
    std::stable_sort(children.begin(), children.end(),
                     [&](const vorn::DataNode::Pointer &a, const vorn::DataNode::Pointer &b) { return layer(a) < layer(b); });

    std::vector<vorn::PlanarEllipse::Pointer> chain;
    std::vector<unsigned int> flips;
    float radius = 1.0f;
    unsigned int k = 0;
    for (const auto &child : children)
    {
      ++k;
      vorn::PlanarEllipse *ellipse = PlacedEllipse(child);
      if (!ellipse)
        continue;
      if (constantRadius)
      {
        ellipse->SetTreatAsCircle(true);
        const auto p0 = ellipse->GetControlPoint(0);
        const auto p1 = ellipse->GetControlPoint(1);
        if (k == 1)
        {
          radius = static_cast<float>(p1.EuclideanDistanceTo(p0));
          ellipse->SetControlPoint(1, p1, true);
        }
        else
        {
          // Keeps the direction of the first axis and gives it the common radius: an axis of (3,
          // 4) with radius 10 becomes (6, 8). The ellipse itself is changed, so unticking the box
          // later does not bring the former axis back.
          double ux = p1[0] - p0[0], uy = p1[1] - p0[1];
          const double length = std::hypot(ux, uy);
          if (length >= DoubleEpsilon)
            ux /= length, uy /= length;
          ellipse->SetControlPoint(1, P2(p0[0] + radius * ux, p0[1] + radius * uy), true);
        }
        ellipse->Modified();
      }
      chain.push_back(ellipse);
      // flips runs parallel to chain, one entry per ellipse, so both must be extended in the same
      // pass. A fiducial without a record counts as not flipped.
      const auto record = m_FiducialRecords.find(child.GetPointer());
      flips.push_back(record != m_FiducialRecords.end() ? record->second.flip : 0);
    }
    // Fibres need at least two fiducials to run between. A bundle with a single one is emptied,
    // while a bundle with none keeps its fibres, as it may come from RandomPhantom or JoinBundles
    // and could not be rebuilt here.
    if (chain.size() >= 2)
    {
      fibers.m_Fiducials.push_back(chain);
      fibers.m_FlipList.push_back(flips);
      generated.push_back(bundleNode);
    }
    else if (chain.size() == 1)
      bundleNode->SetData(vorn::FiberBundle::New());
    vorn::RenderingManager::GetInstance()->RequestUpdateAll(0);
  }

  auto filter = itk::FibersFromPlanarFiguresFilter::New();
  filter->SetParameters(fibers);
  filter->Update();
  const auto bundles = filter->GetFiberBundles();
  // Results are matched by position: bundle j belongs to chain j, because generated grew in the
  // same step as m_Fiducials. Bundles skipped above are in neither list. The second bound keeps
  // the index valid should the two lengths differ.
  for (std::size_t j = 0; j < bundles.size() && j < generated.size(); ++j)
  {
    generated[j]->SetData(bundles[j]);
    // Large results are hidden from rendering: 50001 fibres switch the node off, 50000 do not.
    if (bundles[j]->GetNumFibers() > 50000)
      generated[j]->SetVisibility(false);
  }
  vorn::RenderingManager::GetInstance()->RequestUpdateAll(0);
}

// Like the parameter slots that follow, this one ignores the value it is given: GenerateFibers
// reads the whole form again. Without real-time mode the change waits for the next run.
void QvornFiberGenerationView::OnFiberDensityChanged(int)
{
  if (m_Form->m_RealTimeFibers->isChecked())
    this->GenerateFibers();
}

void QvornFiberGenerationView::OnFiberSamplingChanged(double)
{
  if (m_Form->m_RealTimeFibers->isChecked())
    this->GenerateFibers();
}

void QvornFiberGenerationView::OnTensionChanged(double)
{
  if (m_Form->m_RealTimeFibers->isChecked())
    this->GenerateFibers();
}

void QvornFiberGenerationView::OnContinuityChanged(double)
{
  if (m_Form->m_RealTimeFibers->isChecked())
    this->GenerateFibers();
}

void QvornFiberGenerationView::OnBiasChanged(double)
{
  if (m_Form->m_RealTimeFibers->isChecked())
    this->GenerateFibers();
}

void QvornFiberGenerationView::OnVarianceChanged(double)
{
  if (m_Form->m_RealTimeFibers->isChecked())
    this->GenerateFibers();
}

void QvornFiberGenerationView::OnDistributionChanged(int index)
{
  m_Form->m_VarianceBox->setVisible(index == 1);
  if (m_Form->m_RealTimeFibers->isChecked())
    this->GenerateFibers();
}

// Only ticking the box starts a run. Unticking changes nothing to regenerate from, since the
// ellipses keep the radius they were given.
void QvornFiberGenerationView::OnConstantRadius(int state)
{
  if (state > 0 && m_Form->m_RealTimeFibers->isChecked())
    this->GenerateFibers();
}

// Adds the random bundles without a parent, so AlignOnGrid finds no image for them. Their numbers
// start at 1, whereas OnAddBundle counts from 0.
void QvornFiberGenerationView::RandomPhantom()
{
  Guarded("RandomPhantom", [&] {
    auto filter = itk::RandomPhantomFilter::New();
    filter->SetNumBundles(m_Form->m_NumBundlesBox->value());
    filter->SetMinDensity(m_Form->m_MinDensityBox->value());
    filter->SetMaxDensity(m_Form->m_MaxDensityBox->value());
    itk::RandomPhantomFilter::VolumeSizeType size;
    size[0] = m_Form->m_VolumeSizeX->value();
    size[1] = m_Form->m_VolumeSizeY->value();
    size[2] = m_Form->m_VolumeSizeZ->value();
    filter->SetVolumeSize(size);
    filter->SetMinStepSize(m_Form->m_StepSizeMinBox->value());
    filter->SetMaxStepSize(m_Form->m_StepSizeMaxBox->value());
    filter->SetMinCurvyness(m_Form->m_CurvyMinBox->value());
    filter->SetMaxCurvyness(m_Form->m_CurvyMaxBox->value());
    filter->SetMinRadius(m_Form->m_SizeMinBox->value());
    filter->SetMaxRadius(m_Form->m_SizeMaxBox->value());
    filter->SetMinTwist(m_Form->m_MinTwistBox->value());
    filter->SetMaxTwist(m_Form->m_MaxTwistBox->value());
    filter->Update();
    int i = 1;
    for (const auto &bundle : filter->GetFiberBundles())
    {
      auto node = vorn::DataNode::New();
      node->SetData(bundle);
      node->SetName("Bundle_" + std::to_string(i++));
      this->GetDataStorage()->Add(node);
    }
    vorn::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(this->GetDataStorage());
  });
}

void QvornFiberGenerationView::OnFlipButton()
{
  Guarded("OnFlipButton", [&] {
    if (!m_CurrentFiducial)
      return;
    auto record = m_FiducialRecords.find(m_CurrentFiducial.GetPointer());
    // Toggles between 0 and 1: (0 + 1) & 1 is 1, and (1 + 1) & 1 is 0. The flag reaches the filter
    // through m_FlipList, so outside real-time mode the flip shows only after the next run.
    if (record != m_FiducialRecords.end())
      record->second.flip = (record->second.flip + 1) & 1;
    if (m_Form->m_RealTimeFibers->isChecked())
      this->GenerateFibersNow();
  });
}

void QvornFiberGenerationView::CopyBundles()
{
  Guarded("CopyBundles", [&] {
    if (m_BundleSelection.empty())
    {
      QvornDialogs::Information("Warning", "Select at least one fiber bundle!");
      VORN_WARN << "Select at least one fiber bundle!";
      return;
    }
    vorn::DataStorage::Pointer storage = this->GetDataStorage();
    for (const vorn::DataNode::Pointer &node : m_BundleSelection)
    {
      // The first parent holding an image also becomes the parent of the copy, which puts the copy
      // beside its original. Without such a parent, image stays null.
      vorn::DataNode::Pointer image;
      for (const auto &parent : Nodes(storage->GetSources(node)))
        if (!image && DataOf<vorn::Image>(parent))
          image = parent;
      auto copy = vorn::DataNode::New();
      // The result of the cast is used without a test because the code that fills
      // m_BundleSelection adds fibre bundle nodes only. Anything new that adds to it must keep to
      // this; JoinBundles relies on it as well.
      copy->SetData(DataOf<vorn::FiberBundle>(node)->GetDeepCopy());
      copy->SetName(node->GetName() + "_copy");
      copy->SetVisibility(true);
      storage->Add(copy, image);
      if (m_Form->m_IncludeFiducials->isChecked())
        for (const auto &child : Nodes(storage->GetDerivations(node)))
          if (auto *ellipse = DataOf<vorn::PlanarEllipse>(child))
          {
            auto fiducial = vorn::DataNode::New();
            fiducial->SetData(ellipse->Clone());
            fiducial->SetName(child->GetName());
            fiducial->SetBoolProperty("planarfigure.3drendering", true);
            // The copied bundle went into the storage first, since the fiducials are added below
            // it.
            storage->Add(fiducial, copy);
          }
    }
    vorn::RenderingManager::GetInstance()->RequestUpdateAll(0);
  });
}

void QvornFiberGenerationView::JoinBundles()
{
  Guarded("JoinBundles", [&] {
    if (m_BundleSelection.size() < 2)
    {
      QvornDialogs::Information("Warning", "Select at least two fiber bundles!");
      VORN_WARN << "Select at least two fiber bundles!";
      return;
    }
    // The originals are hidden rather than removed, so they can be shown again and the joined
    // fibres do not cover them twice.
    for (const auto &node : m_BundleSelection)
      node->SetVisibility(false);
    std::vector<vorn::FiberBundle::Pointer> others;
    // Starts at 1: bundle 0 is the one whose AddBundles takes in the others. The joined node gets
    // no parent.
    for (std::size_t i = 1; i < m_BundleSelection.size(); ++i)
      others.push_back(DataOf<vorn::FiberBundle>(m_BundleSelection[i]));
    auto joined = vorn::DataNode::New();
    joined->SetData(DataOf<vorn::FiberBundle>(m_BundleSelection[0])->AddBundles(others));
    joined->SetName("Joined");
    joined->SetVisibility(true);
    this->GetDataStorage()->Add(joined);
    vorn::RenderingManager::GetInstance()->RequestUpdateAll(0);
  });
}

// Works on one kind of target, by precedence: bundles below the selected images, else the bundles
// selected directly, else the selected fiducials. Bundles are transformed as they are and not
// regenerated; only moving bare fiducials leads to a run in real-time mode. Fiducials of a bundle
// come along if the include box is ticked.
void QvornFiberGenerationView::ApplyTransform()
{
  Guarded("ApplyTransform", [&] {
    vorn::DataStorage::Pointer storage = this->GetDataStorage();
    const double ax = m_Form->m_XrotBox->value(), ay = m_Form->m_YrotBox->value(), az = m_Form->m_ZrotBox->value();
    vorn::Vector3D t;
    t[0] = m_Form->m_XtransBox->value(), t[1] = m_Form->m_YtransBox->value(), t[2] = m_Form->m_ZtransBox->value();
    const itk::Matrix<double, 3, 3> r = Rotation(ax, ay, az);
    // Steps a to d: move, re-centre the plane on the ellipse's centre, turn it about that centre.
    const auto moveFiducial = [&](vorn::PlanarEllipse *ellipse) {
      vorn::BaseGeometry *geometry = ellipse->GetGeometry(0);
      geometry->Translate(t);
      // The centre's world position is read before the origin changes, and the point is then set
      // to (0, 0) to name the same place in the moved plane. On a plane with axes along x and y
      // and origin (10, 10, 0), a centre at (3, 2) makes the origin (13, 12, 0).
      geometry->SetOrigin(ellipse->GetWorldControlPoint(0));
      ellipse->SetControlPoint(0, P2(0, 0));
      auto *transform = geometry->GetIndexToWorldTransform();
      // SetMatrix in ITK works out the offset anew from the transform's centre and translation.
      // Putting the saved offset back keeps the origin, now the ellipse's centre, in place while
      // the axes turn around it.
      const auto offset = transform->GetOffset();
      transform->SetMatrix(r * transform->GetMatrix());
      transform->SetOffset(offset);
      geometry->Modified();
    };

    std::vector<vorn::DataNode::Pointer> bundles;
    for (const auto &image : m_SelectedImageNodes)
      for (const auto &child : Nodes(storage->GetDerivations(image)))
        if (DataOf<vorn::FiberBundle>(child))
          bundles.push_back(child);
    if (bundles.empty())
      bundles = m_SelectedBundleNodes;
    if (bundles.empty())
    {
      for (const auto &node : m_SelectedFiducialNodes)
        if (vorn::PlanarEllipse *ellipse = PlacedEllipse(node))
        {
          moveFiducial(ellipse);
          ellipse->Modified();
        }
      if (m_Form->m_RealTimeFibers->isChecked())
        this->GenerateFibersNow();
    }
    else
      for (const auto &node : bundles)
      {
        vorn::FiberBundle *bundle = DataOf<vorn::FiberBundle>(node);
        bundle->RotateAroundAxis(ax, ay, az);
        bundle->TranslateFibers(t[0], t[1], t[2]);
        bundle->ScaleFibers(m_Form->m_XscaleBox->value(), m_Form->m_YscaleBox->value(), m_Form->m_ZscaleBox->value(),
                            true);
        if (!m_Form->m_IncludeFiducials->isChecked())
          continue;
        // Read after the bundle has been rotated, moved and scaled, so the fiducials turn about
        // the centre of the bundle in its new place.
        const vorn::Point3D c = bundle->GetGeometry(0)->GetCenter();
        for (const auto &child : Nodes(storage->GetDerivations(node)))
          if (vorn::PlanarEllipse *ellipse = PlacedEllipse(child))
          {
            moveFiducial(ellipse);
            const vorn::Point3D o = ellipse->GetGeometry(0)->GetOrigin();
            const vorn::Vector3D v = o - c;
            // moveFiducial has turned the plane about its own centre; this shift carries that
            // centre around c, from c + v to c + r * v. If r turns (10, 0, 0) into (0, 10, 0), a
            // fiducial with that v is shifted by (-10, 10, 0).
            ellipse->GetGeometry(0)->Translate(r * v - v);
            ellipse->Modified();
          }
      }
    vorn::RenderingManager::GetInstance()->RequestUpdateAll(0);
  });
}

// Moves the centres of fiducials to the nearest voxel centre of the image above their bundle.
// Fiducials without a bundle, bundles without an image and ellipses not fully placed are left
// alone.
void QvornFiberGenerationView::AlignOnGrid()
{
  Guarded("AlignOnGrid", [&] {
    vorn::DataStorage::Pointer storage = this->GetDataStorage();
    const auto align = [](vorn::PlanarEllipse *ellipse, const vorn::Image *image) {
      if (!ellipse || !image)
        return;
      const vorn::Point3D p = ellipse->GetWorldControlPoint(0);
      vorn::Point3D index;
      image->GetGeometry(0)->WorldToIndex(p, index);
      // Rounds to the nearest whole index, halves upwards: 3.4 becomes 3, 2.5 becomes 3 and -0.5
      // becomes 0.
      for (unsigned int i = 0; i < 3; ++i)
        index[i] = std::floor(index[i] + 0.5);
      vorn::Point3D q;
      image->GetGeometry(0)->IndexToWorld(index, q);
      // Shifts the whole plane by the difference, so size, twist and orientation of the ellipse
      // stay the same.
      ellipse->GetGeometry(0)->Translate(q - p);
    };
    const auto firstParent = [&](const vorn::DataNode *node, auto isWanted) -> vorn::DataNode::Pointer {
      for (const auto &parent : Nodes(storage->GetSources(node)))
        if (isWanted(parent))
          return parent;
      return nullptr;
    };
    const auto isImage = [](const vorn::DataNode::Pointer &n) { return DataOf<vorn::Image>(n) != nullptr; };
    const auto isBundle = [](const vorn::DataNode::Pointer &n) { return DataOf<vorn::FiberBundle>(n) != nullptr; };

    // Three passes, for fiducials, bundles and images that are selected. A fiducial reached by
    // more than one of them for the same image is already on the grid the second time, so its
    // shift is then practically zero.
    for (const auto &fiducial : m_SelectedFiducialNodes)
      if (auto bundle = firstParent(fiducial, isBundle))
        if (auto image = firstParent(bundle, isImage))
          align(PlacedEllipse(fiducial), DataOf<vorn::Image>(image));
    for (const auto &bundle : m_SelectedBundleNodes)
      if (auto image = firstParent(bundle, isImage))
        for (const auto &child : Nodes(storage->GetDerivations(bundle)))
          align(PlacedEllipse(child), DataOf<vorn::Image>(image));
    for (const auto &image : m_SelectedImageNodes)
      for (const auto &bundle : Nodes(storage->GetDerivations(image)))
        if (isBundle(bundle))
          for (const auto &child : Nodes(storage->GetDerivations(bundle)))
            align(PlacedEllipse(child), DataOf<vorn::Image>(image));
    vorn::RenderingManager::GetInstance()->RequestUpdateAll(0);
    if (m_Form->m_RealTimeFibers->isChecked())
      this->GenerateFibersNow();
  });
}

void QvornFiberGenerationView::SaveParameters()
{
  Guarded("SaveParameters", [&] {
    const QString path = QvornDialogs::GetSaveFileName(nullptr, tr("Save Parameters"), m_LastParameterPath,
                                                       tr("Nerosim Parameters (*.nsx)"));
    // Reads the form first, so the file gets the values on screen and not those of the last run.
    this->ReadParametersFromForm();
    m_GenerationParameters.SaveParameters(path.toStdString());
    m_LastParameterPath = path;
  });
}

void QvornFiberGenerationView::LoadParameters()
{
  Guarded("LoadParameters", [&] {
    // The dialog opens in the folder of the last file used; before the first one, that is the
    // working directory set in CreateQtPartControl.
    const QString path = QvornDialogs::GetOpenFileName(nullptr, tr("Load Parameters"),
                                                       QFileInfo(m_LastParameterPath).absolutePath(),
                                                       tr("Nerosim Parameters (*.nsx)"));
    // An empty path means no file was chosen; the form, the settings and the remembered path stay
    // as they are.
    if (path.isEmpty())
      return;
    m_LastParameterPath = path;
    // Into a copy: a file that cannot be read leaves the form and the view's settings as they were.
    vorn::NerosimParameters loaded = m_GenerationParameters;
    loaded.LoadParameters(path.toStdString(), false);
    m_GenerationParameters = loaded;
    if (!loaded.m_MissingTags.empty())
      QvornDialogs::Information("Warning!", "Parameter file might be corrupted. The following parameters could not be "
                                            "read: " +
                                              QString::fromStdString(loaded.m_MissingTags) +
                                              "\nDefault values have been assigned to the missing parameters.");
    // These refer to the local copy on purpose. Once the real-time box is ticked below, changing a
    // box can start GenerateFibers, which overwrites m_GenerationParameters from the half-filled
    // form; values read from there would no longer be those of the file.
    const auto &fibers = loaded.m_FiberGen;
    const auto &misc = loaded.m_Misc;
    m_Form->m_RealTimeFibers->setChecked(misc.m_RealTimeFibers);
    m_Form->m_AdvancedOptionsBox->setChecked(misc.m_ShowAdvancedFiberOptions);
    m_Form->m_IncludeFiducials->setChecked(misc.m_IncludeFiducials);
    m_Form->m_ConstantRadiusBox->setChecked(misc.m_ConstantRadius);
    m_Form->m_DistributionBox->setCurrentIndex(fibers.m_Distribution);
    m_Form->m_VarianceBox->setValue(fibers.m_Variance);
    m_Form->m_FiberDensityBox->setValue(static_cast<int>(fibers.m_Density));
    m_Form->m_FiberSamplingBox->setValue(fibers.m_Sampling);
    m_Form->m_TensionBox->setValue(fibers.m_Tension);
    m_Form->m_ContinuityBox->setValue(fibers.m_Continuity);
    m_Form->m_BiasBox->setValue(fibers.m_Bias);
    m_Form->m_XrotBox->setValue(fibers.m_Rotation[0]);
    m_Form->m_YrotBox->setValue(fibers.m_Rotation[1]);
    m_Form->m_ZrotBox->setValue(fibers.m_Rotation[2]);
    m_Form->m_XtransBox->setValue(fibers.m_Translation[0]);
    m_Form->m_YtransBox->setValue(fibers.m_Translation[1]);
    m_Form->m_ZtransBox->setValue(fibers.m_Translation[2]);
    m_Form->m_XscaleBox->setValue(fibers.m_Scale[0]);
    m_Form->m_YscaleBox->setValue(fibers.m_Scale[1]);
    m_Form->m_ZscaleBox->setValue(fibers.m_Scale[2]);
  });
}
