/*
 * Runs a diffusion-weighted image simulation from a Qt view, on a background thread so that the
 * interface stays responsive. GenerateImage picks the source: a fiber bundle first, then a
 * diffusion-weighted template, and otherwise it only creates an empty-handed template image for
 * drawing fibers. Both simulation paths fill m_Parameters, configure a fresh m_SimulationFilter
 * and start m_Thread, whose started() signal triggers BeforeThread and QvornNerosimWorker::run. A
 * timer polls the filter's status text meanwhile, and finished() leads to AfterThread, which hands
 * a successful run to TakeResults. The view and the worker share the filter, m_AbortRequested and
 * m_RunError, so these are set up before the thread starts and evaluated after it ends.
 * CreateQtPartControl has to run before the slots, since they use m_Controls.
 */
#include "QvornNerosimView.h"

#include "QvornDataStorageComboBoxWithSelectNone.h"
#include "QvornDialogs.h"
#include "QvornModelParametersWidgets.h"
#include "QvornNerosimViewControls.h"
#include "QvornNerosimViewHelpers.h"
#include "QvornSlotGuard.h"

#include "vornAstroStickModel.h"
#include "vornBallModel.h"
#include "vornBoolProperty.h"
#include "vornColorProperty.h"
#include "vornDiffusionImageHelperFunctions.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornDotModel.h"
#include "vornDoubleProperty.h"
#include "vornException.h"
#include "vornFiberBundle.h"
#include "vornFloatProperty.h"
#include "vornGrabItkImageMemory.h"
#include "vornIOUtil.h"
#include "vornImageCast.h"
#include "vornIntProperty.h"
#include "vornLog.h"
#include "vornNodePredicateAnd.h"
#include "vornNodePredicateDataType.h"
#include "vornNodePredicateIsDWI.h"
#include "vornNodePredicateNot.h"
#include "vornNodePredicateOr.h"
#include "vornNodePredicateProperty.h"
#include "vornPointSet.h"
#include "vornRawShModel.h"
#include "vornRawShModel.hxx"
#include "vornRenderingManager.h"
#include "vornRicianNoiseModel.h"
#include "vornStickModel.h"
#include "vornStringProperty.h"
#include "vornTNodePredicateDataType.h"
#include "vornTensorModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <itkImageDuplicator.h>
#include <itkImageRegionIterator.h>
#include <itksys/SystemTools.hxx>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

const std::string QvornNerosimView::VIEW_ID = "org.vorn.views.nerosimview";

using namespace nerosimview;

// --- worker ----------------------------------------------------------------

QvornNerosimWorker::QvornNerosimWorker(QvornNerosimView *view) : m_View(view) {}

// Executes in m_Thread and must not touch widgets. Its outcome travels back through m_RunError,
// which AfterThread reads once the thread has finished; an empty string means no failure was
// recorded.
void QvornNerosimWorker::run()
{
  // The local smart pointer holds its own reference, so the filter outlives the whole run even if
  // the member is reassigned.
  const QvornNerosimView::FilterType::Pointer filter = m_View->m_SimulationFilter;
  // Without this reset, the error text of an earlier failed run would make the next successful one
  // look failed.
  m_View->m_RunError.clear();
  try
  {
    // An abort can arrive between the start of the thread and this point; the flag then skips the
    // computation altogether.
    if (filter.IsNotNull() && !m_View->m_AbortRequested)
      filter->Update();
  }
  catch (const itk::ExceptionObject &e)
  {
    // No exception may leave this slot, as Qt does not support exceptions passing through signal
    // delivery. Each handler therefore turns the exception into text; the ITK type comes first
    // because it derives from std::exception and carries a separate description.
    m_View->m_RunError = e.GetDescription();
  }
  catch (const std::exception &e)
  {
    m_View->m_RunError = e.what();
  }
  catch (...)
  {
    m_View->m_RunError = "unknown error";
  }
  // A run that threw nothing but left no pixel buffer counts as a failure, so that TakeResults
  // never receives an empty output. Aborted runs are excluded, because a missing buffer is
  // expected there.
  if (m_View->m_RunError.empty() && filter.IsNotNull() && !filter->GetAbortGenerateData() && !m_View->m_AbortRequested &&
      filter->GetOutput()->GetBufferPointer() == nullptr)
    m_View->m_RunError = "the simulation produced no image";
  // Ends the thread's event loop. Without it the thread would idle on, finished() would not be
  // emitted and AfterThread would never restore the buttons or take the results.
  m_View->m_Thread.quit();
}

// --- construction ----------------------------------------------------------

QvornNerosimView::QvornNerosimView() : m_Worker(this)
{
  m_Thread.setObjectName("m_Thread");
  m_Thread.setParent(this); // found by name; destroyed as a member, before the view's children
  // Changes the thread in which the worker's slots execute; the view itself stays in the GUI
  // thread. Moving is only possible for an object without a QObject parent, which is why the view
  // is handed over as a plain pointer.
  m_Worker.moveToThread(&m_Thread);
  // The signal is emitted from the new thread while the view lives in the GUI thread, so this call
  // is queued. The same holds for AfterThread, and queued calls to one receiver arrive in order,
  // so BeforeThread precedes AfterThread even when a run ends at once.
  connect(&m_Thread, SIGNAL(started()), this, SLOT(BeforeThread()));
  connect(&m_Thread, SIGNAL(started()), &m_Worker, SLOT(run()));
  connect(&m_Thread, SIGNAL(finished()), this, SLOT(AfterThread()));
  m_SimulationTimer = new QTimer(this);
}

QvornNerosimView::~QvornNerosimView()
{
  // A run still going is aborted and waited for: the worker reads members of this view.
  QObject::disconnect(&m_Thread, nullptr, this, nullptr);
  // The slots of this view were disconnected just before, so no AfterThread call can be triggered
  // by the thread ending here. Both abort flags are set because the run may not have reached
  // Update yet, or may be in the middle of it; wait() then blocks until the worker no longer uses
  // the members.
  if (m_Thread.isRunning())
  {
    m_AbortRequested = true;
    if (m_SimulationFilter.IsNotNull())
      m_SimulationFilter->SetAbortGenerateData(true);
    m_Thread.quit();
    m_Thread.wait();
  }
  // The timer is also a child of the view; deleting it here removes it from the parent's child
  // list, so it is not deleted twice.
  delete m_SimulationTimer;
}

// Builds an axis-aligned image of the given size whose voxels hold their own running index. For 2
// x 2 x 1 voxels the values are 0, 1, 2, 3, with x running fastest. The origin stays at zero here;
// GenerateImage moves it afterwards.
vorn::Image::Pointer CreateTemplateImage(
  unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, float spacingX, float spacingY, float spacingZ)
{
  using ImageType = itk::Image<unsigned int, 3>;
  auto image = ImageType::New();
  ImageType::SpacingType spacing;
  spacing[0] = spacingX;
  spacing[1] = spacingY;
  spacing[2] = spacingZ;
  image->SetSpacing(spacing);
  ImageType::PointType origin;
  origin.Fill(0);
  image->SetOrigin(origin);
  ImageType::DirectionType direction;
  direction.SetIdentity();
  image->SetDirection(direction);
  ImageType::RegionType region;
  region.GetModifiableIndex().Fill(0);
  region.GetModifiableSize()[0] = sizeX;
  region.GetModifiableSize()[1] = sizeY;
  region.GetModifiableSize()[2] = sizeZ;
  image->SetRegions(region);
  // Passing true zero-initialises the buffer before the loop numbers the voxels.
  image->Allocate(true);
  unsigned int count = 0;
  for (itk::ImageRegionIterator<ImageType> it(image, region); !it.IsAtEnd(); ++it)
    it.Set(count++);
  return CopyToVornImage(image.GetPointer());
}

// Builds the widgets on the first call only; a repeated call skips the setup, which would
// otherwise connect each signal twice, and just refreshes the state. The initial values and
// selectors are set before the connections are made, so the slots do not react to them, and the
// two calls at the end bring the interface in line instead.
void QvornNerosimView::CreateQtPartControl(QWidget *parent)
{
  if (!m_Controls)
  {
    m_Controls = std::make_unique<Ui::QvornNerosimViewControls>();
    m_Controls->setupUi(parent);
    auto *c = m_Controls.get();

    // Stick and ball are the panels at index 0 of compartments 1 and 3, so they start visible
    // while the others are hidden.
    c->m_StickWidget1->setVisible(true);
    c->m_BallWidget1->setVisible(true);
    for (QWidget *w : std::initializer_list<QWidget *>{
           c->m_StickWidget2, c->m_ZeppelinWidget1, c->m_ZeppelinWidget2, c->m_TensorWidget1, c->m_TensorWidget2,
           c->m_BallWidget2, c->m_AstrosticksWidget1, c->m_AstrosticksWidget2, c->m_DotWidget1, c->m_DotWidget2,
           c->m_PrototypeWidget1, c->m_PrototypeWidget2, c->m_PrototypeWidget3, c->m_PrototypeWidget4})
      w->setVisible(false);

    // These are the panels that Comp4ModelFrameVisibility can show, and they get their own start
    // values here.
    c->m_BallWidget2->m_Controls->m_T1box->setValue(4658);
    c->m_BallWidget2->m_Controls->m_T2box->setValue(2200);
    c->m_AstrosticksWidget2->m_Controls->m_T1box->setValue(4658);
    c->m_AstrosticksWidget2->m_Controls->m_T2box->setValue(2200);
    c->m_DotWidget2->m_Controls->m_T1box->setValue(4658);
    c->m_DotWidget2->m_Controls->m_T2box->setValue(2200);
    // The two prototype panels share the FA range 0 to 0.15 and differ in ADC: an ADC of 0.0005
    // lies within the first range and 0.0035 within the second, while 0.002 lies in neither.
    c->m_PrototypeWidget3->m_Controls->m_MinFaBox->setValue(0);
    c->m_PrototypeWidget3->m_Controls->m_MaxFaBox->setValue(0.15);
    c->m_PrototypeWidget3->m_Controls->m_MinAdcBox->setValue(0);
    c->m_PrototypeWidget3->m_Controls->m_MaxAdcBox->setValue(0.001);
    c->m_PrototypeWidget4->m_Controls->m_MinFaBox->setValue(0);
    c->m_PrototypeWidget4->m_Controls->m_MaxFaBox->setValue(0.15);
    c->m_PrototypeWidget4->m_Controls->m_MinAdcBox->setValue(0.003);
    c->m_PrototypeWidget4->m_Controls->m_MaxAdcBox->setValue(0.004);

    // These frames belong to options that are switched on later; the slots connected below reveal
    // them when a box is ticked or a model is chosen.
    for (QWidget *w : std::initializer_list<QWidget *>{
           c->m_Comp2FractionFrame, c->m_Comp4FractionFrame, c->m_DiffusionPropsMessage, c->m_GeometryMessage,
           c->m_AdvancedSignalOptionsFrame, c->m_NoiseFrame, c->m_ZeroRinging, c->m_GhostFrame, c->m_DistortionsFrame,
           c->m_EddyFrame, c->m_SpikeFrame, c->m_AliasingFrame, c->m_MotionArtifactFrame, c->m_DriftFrame})
      w->setVisible(false);

    m_ParameterFile = QDir::currentPath() + "/param.nsx";
    c->m_AbortSimulationButton->setVisible(false);
    c->m_SimulationStatusText->setVisible(false);

    auto isFiberBundle = vorn::TNodePredicateDataType<vorn::FiberBundle>::New();
    auto isImage = vorn::TNodePredicateDataType<vorn::Image>::New();
    auto isDwi = vorn::NodePredicateIsDWI::New();
    auto isTensor = vorn::NodePredicateDataType::New("TensorImage");
    auto isOdf = vorn::NodePredicateDataType::New("OdfImage");
    // Diffusion-weighted, tensor and ODF data are excluded, so that volume fractions and frequency
    // maps can only be picked from the remaining images.
    auto isPlainImage =
      vorn::NodePredicateAnd::New(isImage, vorn::NodePredicateNot::New(vorn::NodePredicateOr::New(isDwi, isTensor, isOdf)));
    auto isBinary = vorn::NodePredicateProperty::New("binary", vorn::BoolProperty::New(true));
    // A mask must be a plain image whose "binary" property is true; an image lacking that flag is
    // not offered.
    auto isMask = vorn::NodePredicateAnd::New(isPlainImage, isBinary);

    const vorn::DataStorage::Pointer storage = this->GetDataStorage();
    QvornDataStorageComboBox *plainSelectors[] = {c->m_FrequencyMapBox, c->m_Comp1VolumeFraction,
                                                  c->m_Comp2VolumeFraction, c->m_Comp3VolumeFraction,
                                                  c->m_Comp4VolumeFraction};
    for (QvornDataStorageComboBox *box : plainSelectors)
    {
      box->SetDataStorage(storage);
      box->SetPredicate(isPlainImage);
    }
    c->m_MaskComboBox->SetDataStorage(storage);
    c->m_MaskComboBox->SetPredicate(isMask);
    c->m_TemplateComboBox->SetDataStorage(storage);
    // Accepts images of all kinds, unlike the mask selector, since a diffusion-weighted template
    // is a valid choice and changes how GenerateImage proceeds.
    c->m_TemplateComboBox->SetPredicate(isImage);
    c->m_FiberBundleComboBox->SetDataStorage(storage);
    c->m_FiberBundleComboBox->SetPredicate(isFiberBundle);
    // These selectors get an entry for "nothing selected", which the code relies on: a null node
    // is how UpdateGui and GenerateImage recognise that no fiber bundle, mask or template is
    // chosen. The frequency map box is not part of the list.
    for (QvornDataStorageComboBoxWithSelectNone *box :
         {c->m_Comp1VolumeFraction, c->m_Comp2VolumeFraction, c->m_Comp3VolumeFraction, c->m_Comp4VolumeFraction,
          c->m_MaskComboBox, c->m_TemplateComboBox, c->m_FiberBundleComboBox})
      box->SetZeroEntryText("--");

    QFont font;
    font.setFamily("Courier");
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setFixedPitch(true);
    font.setPointSize(7);
    c->m_SimulationStatusText->setFont(font);

    connect(m_SimulationTimer, SIGNAL(timeout()), this, SLOT(UpdateSimulationStatus()));
    connect(c->m_AbortSimulationButton, SIGNAL(clicked()), this, SLOT(KillThread()));
    connect(c->m_GenerateImageButton, SIGNAL(clicked()), this, SLOT(GenerateImage()));
    connect(c->m_AddNoise, SIGNAL(stateChanged(int)), this, SLOT(OnAddNoise(int)));
    connect(c->m_AddGhosts, SIGNAL(stateChanged(int)), this, SLOT(OnAddGhosts(int)));
    connect(c->m_AddDistortions, SIGNAL(stateChanged(int)), this, SLOT(OnAddDistortions(int)));
    connect(c->m_AddEddy, SIGNAL(stateChanged(int)), this, SLOT(OnAddEddy(int)));
    connect(c->m_AddSpikes, SIGNAL(stateChanged(int)), this, SLOT(OnAddSpikes(int)));
    connect(c->m_AddAliasing, SIGNAL(stateChanged(int)), this, SLOT(OnAddAliasing(int)));
    connect(c->m_AddMotion, SIGNAL(stateChanged(int)), this, SLOT(OnAddMotion(int)));
    connect(c->m_AddDrift, SIGNAL(stateChanged(int)), this, SLOT(OnAddDrift(int)));
    connect(c->m_AddGibbsRinging, SIGNAL(stateChanged(int)), this, SLOT(OnAddRinging(int)));
    connect(c->m_Compartment1Box, SIGNAL(currentIndexChanged(int)), this, SLOT(Comp1ModelFrameVisibility(int)));
    connect(c->m_Compartment2Box, SIGNAL(currentIndexChanged(int)), this, SLOT(Comp2ModelFrameVisibility(int)));
    connect(c->m_Compartment3Box, SIGNAL(currentIndexChanged(int)), this, SLOT(Comp3ModelFrameVisibility(int)));
    connect(c->m_Compartment4Box, SIGNAL(currentIndexChanged(int)), this, SLOT(Comp4ModelFrameVisibility(int)));
    connect(c->m_AdvancedOptionsBox_2, SIGNAL(stateChanged(int)), this, SLOT(ShowAdvancedOptions(int)));
    connect(c->m_UseBvalsBvecsBox, SIGNAL(stateChanged(int)), this, SLOT(OnBvalsBvecsCheck(int)));
    connect(c->m_SaveParametersButton, SIGNAL(clicked()), this, SLOT(SaveParameters()));
    connect(c->m_LoadParametersButton, SIGNAL(clicked()), this, SLOT(LoadParameters()));
    connect(c->m_OutputPathButton, SIGNAL(clicked()), this, SLOT(SetOutputPath()));
    connect(c->m_LoadBvalsButton, SIGNAL(clicked()), this, SLOT(SetBvalsEdit()));
    connect(c->m_LoadBvecsButton, SIGNAL(clicked()), this, SLOT(SetBvecsEdit()));
    connect(c->m_MaskComboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(OnMaskSelected(int)));
    connect(c->m_TemplateComboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(OnTemplateSelected(int)));
    connect(c->m_FiberBundleComboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(OnFibSelected(int)));
    // Both the readout time and the number of columns enter the bandwidth, so a change of either
    // refreshes the tooltip.
    connect(c->m_LineReadoutTimeBox, SIGNAL(valueChanged(double)), this, SLOT(OnTlineChanged()));
    connect(c->m_SizeX, SIGNAL(valueChanged(int)), this, SLOT(OnTlineChanged()));
  }
  this->OnTlineChanged();
  this->UpdateGui();
}

// --- small slots -----------------------------------------------------------

void QvornNerosimView::OnMaskSelected(int)
{
  this->UpdateGui();
}

void QvornNerosimView::OnFibSelected(int)
{
  this->UpdateGui();
}

void QvornNerosimView::OnTemplateSelected(int)
{
  this->UpdateGui();
}

void QvornNerosimView::OnBvalsBvecsCheck(int)
{
  this->UpdateGui();
}

// Also sets the check box, so that a direct call keeps box and frame in step. This does not loop,
// because Qt emits stateChanged only when the state really changes.
void QvornNerosimView::ShowAdvancedOptions(int state)
{
  m_Controls->m_AdvancedSignalOptionsFrame->setVisible(state != 0);
  m_Controls->m_AdvancedOptionsBox_2->setChecked(state != 0);
}

// Cancelling the dialog yields an empty name, which replaces an earlier choice by "-" rather than
// keeping it.
void QvornNerosimView::SetBvalsEdit()
{
  const QString name = QvornDialogs::GetOpenFileName(nullptr, "Select bvals file", QString(), QString());
  m_Controls->m_LoadBvalsEdit->setText(name.isEmpty() ? QString("-") : name);
}

void QvornNerosimView::SetBvecsEdit()
{
  const QString name = QvornDialogs::GetOpenFileName(nullptr, "Select bvecs file", QString(), QString());
  m_Controls->m_LoadBvecsEdit->setText(name.isEmpty() ? QString("-") : name);
}

void QvornNerosimView::SetOutputPath()
{
  const QString folder = QvornDialogs::GetExistingDirectory(nullptr, "Save images to...", QString());
  // The trailing slash matters: TakeResults appends the file name directly to the output path,
  // without adding a separator.
  m_Controls->m_SavePathEdit->setText(folder.isEmpty() ? QString("-") : folder + "/");
}

// Qt reports 0 for unchecked and 1 or 2 for partially and fully checked, so anything above zero
// shows the frame. The other artifact slots below follow the same pattern.
void QvornNerosimView::OnAddNoise(int value)
{
  m_Controls->m_NoiseFrame->setVisible(value > 0);
}

void QvornNerosimView::OnAddGhosts(int value)
{
  m_Controls->m_GhostFrame->setVisible(value > 0);
}

void QvornNerosimView::OnAddDistortions(int value)
{
  m_Controls->m_DistortionsFrame->setVisible(value > 0);
}

void QvornNerosimView::OnAddEddy(int value)
{
  m_Controls->m_EddyFrame->setVisible(value > 0);
}

void QvornNerosimView::OnAddSpikes(int value)
{
  m_Controls->m_SpikeFrame->setVisible(value > 0);
}

void QvornNerosimView::OnAddAliasing(int value)
{
  m_Controls->m_AliasingFrame->setVisible(value > 0);
}

void QvornNerosimView::OnAddMotion(int value)
{
  m_Controls->m_MotionArtifactFrame->setVisible(value > 0);
}

void QvornNerosimView::OnAddDrift(int value)
{
  m_Controls->m_DriftFrame->setVisible(value > 0);
}

void QvornNerosimView::OnAddRinging(int value)
{
  m_Controls->m_ZeroRinging->setVisible(value > 0);
}

// The array order has to match the entries of the combo box, because the index selects the panel
// directly. An index of -1, which Qt sends when nothing is selected, leaves all four panels
// hidden.
void QvornNerosimView::Comp1ModelFrameVisibility(int index)
{
  auto *c = m_Controls.get();
  QWidget *panels[] = {c->m_StickWidget1, c->m_ZeppelinWidget1, c->m_TensorWidget1, c->m_PrototypeWidget1};
  for (QWidget *w : panels)
    w->setVisible(false);
  if (index >= 0 && index < 4)
    panels[index]->setVisible(true);
}

// Entry 0 means that the compartment is not used, so it has no panel and the array starts with a
// null placeholder that the loop must skip. The volume fraction frame appears only together with a
// model: index 2 shows the zeppelin panel and the frame, index 0 hides both.
void QvornNerosimView::Comp2ModelFrameVisibility(int index)
{
  auto *c = m_Controls.get();
  QWidget *panels[] = {nullptr, c->m_StickWidget2, c->m_ZeppelinWidget2, c->m_TensorWidget2};
  for (int i = 1; i < 4; ++i)
    panels[i]->setVisible(false);
  c->m_Comp2FractionFrame->setVisible(false);
  if (index >= 1 && index < 4)
  {
    panels[index]->setVisible(true);
    c->m_Comp2FractionFrame->setVisible(true);
  }
}

void QvornNerosimView::Comp3ModelFrameVisibility(int index)
{
  auto *c = m_Controls.get();
  QWidget *panels[] = {c->m_BallWidget1, c->m_AstrosticksWidget1, c->m_DotWidget1, c->m_PrototypeWidget3};
  for (QWidget *w : panels)
    w->setVisible(false);
  if (index >= 0 && index < 4)
    panels[index]->setVisible(true);
}

// Works like the slot for compartment 2, with entry 0 as "unused", but offers four models, so
// valid indices run from 1 to 4.
void QvornNerosimView::Comp4ModelFrameVisibility(int index)
{
  auto *c = m_Controls.get();
  QWidget *panels[] = {nullptr, c->m_BallWidget2, c->m_AstrosticksWidget2, c->m_DotWidget2, c->m_PrototypeWidget4};
  for (int i = 1; i < 5; ++i)
    panels[i]->setVisible(false);
  c->m_Comp4FractionFrame->setVisible(false);
  if (index >= 1 && index < 5)
  {
    panels[index]->setVisible(true);
    c->m_Comp4FractionFrame->setVisible(true);
  }
}

// Shows the bandwidth that follows from the line readout time as a tooltip. The column count comes
// from the template image, else from the mask, else from the size box, in the same order of
// preference whichever widget triggered the call.
void QvornNerosimView::OnTlineChanged()
{
  auto *c = m_Controls.get();
  double columns = c->m_SizeX->value();
  vorn::DataNode::Pointer node = c->m_TemplateComboBox->GetSelectedNode();
  if (node.IsNull())
    node = c->m_MaskComboBox->GetSelectedNode();
  if (node.IsNotNull())
  {
    if (auto *image = dynamic_cast<vorn::Image *>(node->GetData()))
      columns = image->GetDimension(0);
  }
  const double t = c->m_LineReadoutTimeBox->value();
  // Written as a negation so that NaN is caught along with zero and negative values; the division
  // below needs a positive time.
  if (!(t > 0))
  {
    // no dwell time, no bandwidth
    c->m_LineReadoutTimeBox->setToolTip("Bandwidth: -");
    return;
  }
  // The readout time is in milliseconds. With 0.5 ms and 100 columns, one sample takes 0.000005 s,
  // which gives 200000 Hz in total and 2000 Hz per pixel. The per-pixel value depends on the time
  // alone, as the column count cancels out.
  const double bandwidth = 1.0 / (t / 1000.0 / columns);
  const double perPixel = bandwidth / columns;
  // Adding 0.5 before floor rounds to the nearest whole number, and the wide integer type keeps
  // large bandwidths from being printed in exponent notation.
  const long long b = static_cast<long long>(std::floor(bandwidth + 0.5));
  const long long p = static_cast<long long>(std::floor(perPixel + 0.5));
  c->m_LineReadoutTimeBox->setToolTip("Bandwidth:\n" + QString::number(b) + "Hz\n" + QString::number(p) + "Hz/Px");
}

// Derives the visible and enabled frames from the current selections. It first resets the frames
// to a default and then applies the restrictions, so the result does not depend on the previous
// state and the method can be called at any time after the widgets exist.
void QvornNerosimView::UpdateGui()
{
  // A newly selected template or mask can change the column count, so the tooltip is recomputed
  // too.
  this->OnTlineChanged();
  auto *c = m_Controls.get();
  c->m_GeometryFrame->setEnabled(true);
  c->m_GeometryMessage->setVisible(false);
  c->m_DiffusionPropsMessage->setVisible(false);
  c->m_LoadGradientsFrame->setVisible(false);
  c->m_GenerateGradientsFrame->setVisible(false);
  if (c->m_UseBvalsBvecsBox->isChecked())
    c->m_LoadGradientsFrame->setVisible(true);
  else
    c->m_GenerateGradientsFrame->setVisible(true);
  // A selected image dictates size and spacing, so manual geometry input is locked and a message
  // explains why.
  if (c->m_MaskComboBox->GetSelectedNode().IsNotNull() || c->m_TemplateComboBox->GetSelectedNode().IsNotNull())
  {
    c->m_GeometryMessage->setVisible(true);
    c->m_GeometryFrame->setEnabled(false);
  }
  const vorn::DataNode::Pointer templateNode = c->m_TemplateComboBox->GetSelectedNode();
  // This check comes last because it overrides the choice made above: a diffusion-weighted
  // template brings its own gradients, so both gradient frames disappear whatever the bvals/bvecs
  // box says.
  if (templateNode.IsNotNull() && Helper::IsDiffusionWeightedImage(templateNode.GetPointer()))
  {
    c->m_DiffusionPropsMessage->setVisible(true);
    c->m_GeometryMessage->setVisible(true);
    c->m_GeometryFrame->setEnabled(false);
    c->m_LoadGradientsFrame->setVisible(false);
    c->m_GenerateGradientsFrame->setVisible(false);
  }
}

// --- runs ------------------------------------------------------------------

void QvornNerosimView::GenerateImage()
{
  // The button is hidden only once the queued BeforeThread call is handled. Until then a second
  // click can still arrive, and it must not replace the filter of a running simulation.
  if (!m_Controls || m_Thread.isRunning())
    return;
  QvornSlotGuard::Run(
    "GenerateImage",
    "Simulation not started",
    [this]() {
      auto *c = m_Controls.get();
      const vorn::DataNode::Pointer fiberNode = c->m_FiberBundleComboBox->GetSelectedNode();
      // A fiber bundle takes precedence over the template. With both selected, the template then
      // only supplies the signal from which prototypes are sampled.
      if (fiberNode.IsNotNull())
      {
        this->SimulateFromFibers(fiberNode);
        return;
      }
      const vorn::DataNode::Pointer templateNode = c->m_TemplateComboBox->GetSelectedNode();
      if (Helper::IsDiffusionWeightedImage(templateNode.GetPointer()))
      {
        this->SimulateFromDwi(templateNode);
        return;
      }

      const vorn::Image::Pointer image = CreateTemplateImage(
        static_cast<unsigned int>(c->m_SizeX->value()), static_cast<unsigned int>(c->m_SizeY->value()),
        static_cast<unsigned int>(c->m_SizeZ->value()), static_cast<float>(c->m_SpacingX->value()),
        static_cast<float>(c->m_SpacingY->value()), static_cast<float>(c->m_SpacingZ->value()));
      vorn::Point3D origin;
      // Shifts the origin by half a voxel along each axis; a spacing of 2 x 2 x 3 gives the origin
      // (1, 1, 1.5).
      origin[0] = c->m_SpacingX->value() / 2;
      origin[1] = c->m_SpacingY->value() / 2;
      origin[2] = c->m_SpacingZ->value() / 2;
      image->GetGeometry()->SetOrigin(origin);
      this->GetDataStorage()->Add(NewNode(image, "Dummy"));
      auto manager = vorn::RenderingManager::GetInstance();
      manager->InitializeViews(image->GetTimeGeometry(), vorn::RenderingManager::REQUEST_UPDATE_ALL, true);
      manager->RequestUpdateAll();
      this->UpdateGui();
      QvornDialogs::Information(
        "Template image generated",
        "You have selected no fiber bundle or diffusion-weighted image, which can be used to simulate a new "
        "diffusion-weighted image. A template image with the specified geometry has been generated that can be "
        "used to draw artificial fibers (see view 'Fiber Generator').");
    },
    this->GetDataStorage());
}

// Composes the node name from b-value, signal model and artifact model, so m_Parameters must be up
// to date and m_ResultNode must exist. Six significant digits are used: 1000 gives "b1000_",
// 1000.5 gives "b1000.5_", and 1234567 becomes "b1.23457e+06_". Dots in the name are replaced only
// when files are written.
void QvornNerosimView::NameResultNode()
{
  auto &misc = m_Parameters.m_Misc;
  const QString name = "b" + QString::number(m_Parameters.m_SignalGen.GetBvalue(), 'g', 6) + "_" +
                       QString::fromStdString(misc.m_SignalModelString) +
                       QString::fromStdString(misc.m_ArtifactModelString);
  misc.m_ResultNode->SetName(name.toStdString());
}

// Fills the prototype models that still lack samples and stops at the first one that fails. With
// no such model it returns true without doing anything, so callers need not check whether
// prototypes are in use. The second parameter is ignored.
bool QvornNerosimView::SamplePrototypes(vorn::Image *dwi, bool)
{
  for (RawSh *prototype : UnsampledPrototypeModels(m_Parameters))
  {
    // Every model samples with images computed anew from the DWI: the model's
    // own tensor and ADC reconstructions and its fit of the raw signal in its
    // spherical-harmonic basis.
    RawSh::TensorImageType::Pointer tensors;
    RawSh::ShCoefficientImageType::Pointer coefficients;
    RawSh::ItkDoubleImgType::Pointer adc;
    if (!prototype->SampleKernels(dwi, m_Parameters.m_SignalGen.m_MaskImage, tensors, coefficients, adc))
      return false;
  }
  return true;
}

// Starts a run that generates signal along a fiber bundle; an empty or mismatching bundle ends the
// call silently. The parameters are read from the widgets first, because the name, the prototype
// sampling and the filter all build on them. Cancelling leaves the thread unstarted, so the
// buttons keep their idle state.
void QvornNerosimView::SimulateFromFibers(vorn::DataNode *node)
{
  auto *bundle = dynamic_cast<vorn::FiberBundle *>(node->GetData());
  if (bundle == nullptr || bundle->GetNumFibers() == 0)
    return;
  this->UpdateParametersFromGui();
  m_SimulationFilter = FilterType::New();
  m_Parameters.m_Misc.m_ParentNode = node;
  this->NameResultNode();

  auto *c = m_Controls.get();
  const vorn::DataNode::Pointer templateNode = c->m_TemplateComboBox->GetSelectedNode();
  if (Helper::IsDiffusionWeightedImage(templateNode.GetPointer()))
  {
    if (!this->SamplePrototypes(dynamic_cast<vorn::Image *>(templateNode->GetData()), false))
    {
      QvornDialogs::Information("Simulation cancelled", "No valid prototype signals could be sampled.");
      return;
    }
  }
  else if (c->m_Compartment1Box->currentIndex() == 3 || c->m_Compartment3Box->currentIndex() == 3 ||
           c->m_Compartment4Box->currentIndex() == 4)
  {
    QvornDialogs::Information("Simulation cancelled",
                              "Prototype signal but no diffusion-weighted image selected to sample signal from.");
    return;
  }

  // Comes after the prototypes are sampled and before the parameters go to the filter, so that the
  // filter is given their final state.
  m_Parameters.ApplyDirectionMatrix();
  m_SimulationFilter->SetParameters(m_Parameters);
  m_SimulationFilter->SetFiberBundle(bundle);
  // Has to be cleared before the thread starts. A flag left over from an aborted run would make
  // the worker skip Update and AfterThread discard the outcome.
  m_AbortRequested = false;
  m_Thread.start(QThread::LowestPriority);
}

// Starts a run that takes an existing diffusion-weighted image as input instead of fibers. No
// prototypes are sampled on this path.
void QvornNerosimView::SimulateFromDwi(vorn::DataNode *node)
{
  auto *dwi = dynamic_cast<vorn::Image *>(node->GetData());
  if (!Helper::IsDiffusionWeightedImage(dwi))
    return;
  this->UpdateParametersFromGui();
  const ItkDwiType::Pointer itkImage = Helper::GetItkVectorImage(dwi);
  m_SimulationFilter = FilterType::New();
  m_Parameters.m_Misc.m_ParentNode = node;
  // Set after the widgets are read, so it replaces whatever scale they produced for this run.
  m_Parameters.m_SignalGen.m_SignalScale = 1;
  this->NameResultNode();
  m_Parameters.ApplyDirectionMatrix();
  m_SimulationFilter->SetParameters(m_Parameters);
  m_SimulationFilter->SetInputImage(itkImage);
  m_AbortRequested = false;
  m_Thread.start(QThread::LowestPriority);
}

// Switches the interface to its running state; AfterThread reverses it. The status text stays
// visible afterwards so that final messages can still be read.
void QvornNerosimView::BeforeThread()
{
  // Polls the status ten times per second.
  m_SimulationTimer->start(100);
  m_Controls->m_AbortSimulationButton->setVisible(true);
  m_Controls->m_GenerateImageButton->setVisible(false);
  m_Controls->m_SimulationStatusText->setVisible(true);
}

void QvornNerosimView::UpdateSimulationStatus()
{
  if (m_SimulationFilter.IsNull())
    return;
  const QString text = QString::fromUtf8(m_SimulationFilter->GetStatusText().c_str());
  // The widget is rewritten only when the text differs from the last one shown. Otherwise each
  // tick would reset the scroll position and selection while the user is reading.
  if (text != m_LastStatusText)
  {
    m_Controls->m_SimulationStatusText->clear();
    SetPlainText(m_Controls->m_SimulationStatusText, text);
    m_LastStatusText = text;
    m_Controls->m_SimulationStatusText->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  }
}

// Only requests the abort and returns at once; the thread ends when the filter reacts. The view's
// own flag covers a run that has not reached Update and lets AfterThread drop the outcome
// regardless of what the filter reports. The button stays disabled until then, so the request is
// not repeated.
void QvornNerosimView::KillThread()
{
  VORN_INFO << "Aborting DWI simulation.";
  m_AbortRequested = true;
  if (m_SimulationFilter.IsNotNull())
    m_SimulationFilter->SetAbortGenerateData(true);
  m_Controls->m_AbortSimulationButton->setEnabled(false);
  m_Controls->m_AbortSimulationButton->setText("Aborting simulation ...");
}

// Puts the line break before the new line and only when text is already present, so the log has
// neither a leading nor a trailing blank line. The cursor is moved first, because text is inserted
// where it stands, possibly after a click by the user.
void QvornNerosimView::AppendStatusLine(const QString &line)
{
  QTextEdit *edit = m_Controls->m_SimulationStatusText;
  edit->moveCursor(QTextCursor::End);
  if (!edit->document()->isEmpty())
    edit->insertPlainText("\n");
  edit->insertPlainText(line);
  edit->moveCursor(QTextCursor::End);
}

// Runs in the GUI thread once the worker thread has ended. The widgets are restored before the
// outcome is examined, so an aborted or failed run also leaves the view ready for the next one.
void QvornNerosimView::AfterThread()
{
  // Fetches the text written since the last timer tick. This must precede AppendStatusLine, since
  // a status update replaces the whole content and would wipe appended lines.
  this->UpdateSimulationStatus();
  m_SimulationTimer->stop();
  m_Controls->m_AbortSimulationButton->setVisible(false);
  m_Controls->m_AbortSimulationButton->setEnabled(true);
  m_Controls->m_AbortSimulationButton->setText("Abort simulation");
  m_Controls->m_GenerateImageButton->setVisible(true);

  if (m_SimulationFilter.IsNull())
    return;
  // Tested before the error text, so an exception caused by the abort itself is not reported as a
  // failure.
  if (m_AbortRequested || m_SimulationFilter->GetAbortGenerateData())
  {
    VORN_INFO << "Simulation aborted.";
    return;
  }
  if (!m_RunError.empty())
  {
    // Nothing of a failed run is added or saved; the filter is kept until the next run.
    VORN_ERROR << "Simulation failed: " << m_RunError;
    this->AppendStatusLine("Simulation failed: " + QString::fromStdString(m_RunError));
    return;
  }
  this->TakeResults();
}

// Moves the output of a successful run into the data storage and, if a folder is set, to disk. The
// order matters: the result node is added before its side images, which name it as their parent,
// and the filter is released only after all its outputs have been collected.
void QvornNerosimView::TakeResults()
{
  // Held as a separate object because the message, the output path and the result node are still
  // needed after the filter is released.
  const vorn::NerosimParameters parameters = m_SimulationFilter->GetParameters();
  const auto &signal = parameters.m_SignalGen;
  const vorn::DataNode::Pointer resultNode = parameters.m_Misc.m_ResultNode;
  const vorn::DataStorage::Pointer storage = this->GetDataStorage();

  const vorn::Image::Pointer image = vorn::GrabItkImageMemory(m_SimulationFilter->GetOutput());
  // Gradients and b-value are attached only if there is at least one weighted volume, and
  // InitializeImage is called last, when both are in place.
  if (signal.GetNumWeightedVolumes() > 0)
  {
    Helper::SetGradientContainer(image, signal.GetItkGradientContainer().GetPointer());
    Helper::SetReferenceBValue(image, static_cast<float>(signal.GetBvalue()));
    Helper::InitializeImage(image);
  }
  resultNode->SetData(image);
  storage->Add(resultNode, parameters.m_Misc.m_ParentNode);

  if (m_Controls->m_VolumeFractionsBox->isChecked())
  {
    FilterType *filter = m_SimulationFilter;
    const std::pair<vorn::Image::Pointer, const char *> sideImages[] = {{Grab(filter->GetTickImage()), "Tick Image"},
                                                                        {Grab(filter->GetRfImage()), "RF Image"},
                                                                        {Grab(filter->GetPhaseImage()), "Phase Image"},
                                                                        {Grab(filter->GetKspaceImage()), "k-Space"}};
    // Images that the run did not produce are null and are skipped.
    for (const auto &side : sideImages)
      if (side.first.IsNotNull())
        storage->Add(NewNode(side.first, side.second), resultNode);

    // Side outputs of the k-space acquisition, null without it.
    const vorn::BaseData::Pointer coilPositions = filter->GetCoilPointset().GetPointer();
    if (coilPositions.IsNotNull())
    {
      auto coils = NewNode(coilPositions, "Coil Positions");
      // The point size follows the voxel size along x: a spacing of 2 gives 0.5.
      coils->SetProperty("pointsize", vorn::FloatProperty::New(0.25f * signal.m_ImageSpacing[0]));
      coils->SetProperty("color", vorn::ColorProperty::New(0, 1, 0));
      storage->Add(coils, resultNode);
    }

    // The counter restarts for the imaginary parts, so "Coil-1-real" and "Coil-1-imag" belong to
    // the same position in both lists. Coils count from 1, the compartment volumes below from 0.
    int n = 1;
    for (const auto &coil : filter->GetCoilImagesReal())
      storage->Add(NewNode(CopyToVornImage(coil.GetPointer()), "Coil-" + std::to_string(n++) + "-real"), resultNode);
    n = 1;
    for (const auto &coil : filter->GetCoilImagesImag())
      storage->Add(NewNode(CopyToVornImage(coil.GetPointer()), "Coil-" + std::to_string(n++) + "-imag"), resultNode);
    int k = 0;
    for (const auto &fraction : m_SimulationFilter->GetVolumeFractions())
      storage->Add(NewNode(CopyToVornImage(fraction.GetPointer()), "CompartmentVolume-" + std::to_string(k++)),
                   resultNode);
  }
  // Drops the view's reference to the filter and marks the view as idle; UpdateSimulationStatus,
  // KillThread and the destructor check for this null.
  m_SimulationFilter = nullptr;

  if (!parameters.m_Misc.m_AfterSimulationMessage.empty())
    QvornDialogs::Information("Warning", QString::fromStdString(parameters.m_Misc.m_AfterSimulationMessage));

  if (resultNode->GetData() != nullptr)
  {
    auto manager = vorn::RenderingManager::GetInstance();
    manager->InitializeViews(resultNode->GetData()->GetTimeGeometry(), vorn::RenderingManager::REQUEST_UPDATE_ALL,
                             true);
    manager->RequestUpdateAll();
  }

  // An empty path means the result is kept in the data storage only.
  if (parameters.m_Misc.m_OutputPath.empty())
    return;
  try
  {
    // Only the result name loses its dots; the folder is kept as chosen.
    QString name = QString::fromStdString(resultNode->GetName());
    name.replace(".", "_");
    // With the folder "/data/" and a node named "b1000.5_StickBall", the files are
    // "/data/b1000_5_StickBall.nsx" for the parameters and the same base with ".dwi" for the
    // image.
    const QString base = QString::fromStdString(parameters.m_Misc.m_OutputPath) + name;
    // The parameters are written first and inside the same try block, so an exception here also
    // prevents the image from being written and is reported by the handlers below.
    this->SaveParametersToFile(base + ".nsx");
    const QString path = base + ".dwi";
    this->AppendStatusLine("Saving output image to " + path);
    vorn::IOUtil::Save(image, path.toStdString(), false);
    this->AppendStatusLine("File saved successfully.");
  }
  catch (const itk::ExceptionObject &e)
  {
    // A failed save is only reported in the status text; the result has already been added to the
    // data storage and stays available there.
    this->AppendStatusLine("Exception during DWI writing: " + QString::fromStdString(e.GetDescription()));
  }
  catch (...)
  {
    this->AppendStatusLine("Unknown exception during DWI writing!");
  }
}
