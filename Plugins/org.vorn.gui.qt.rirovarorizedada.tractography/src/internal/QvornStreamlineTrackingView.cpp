/*
 * Runs streamline tractography on the images selected in the data manager and puts the resulting
 * fiber bundle or probability map into the data storage. A start gathers the form values, checks
 * and converts the chosen images, builds or reuses a tracking handler and then starts a thread in
 * which the worker updates the tracker. When the thread ends, the GUI thread adds the result, or
 * reports the recorded failure, and leaves the busy state. m_TrackingRunning guards the whole
 * cycle: while it is set no second run starts, and handlers in use by the tracker are not deleted.
 * In interactive mode, moving the crosshair or changing a parameter sets off the same start path,
 * with seeds on a sphere around the crosshair.
 */
#include "QvornStreamlineTrackingView.h"

#include "QvornDialogs.h"
#include "QvornSingleNodeSelectionWidget.h"
#include "QvornSlotGuard.h"
#include "QvornStreamlineTrackingViewControls.h"
#include "vornIRenderWindowPart.h"

#include "itkTensorImageToOdfImageFilter.h"
#include "vornBoolProperty.h"
#include "vornColorProperty.h"
#include "vornConvert.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornException.h"
#include "vornFiberBundle.h"
#include "vornFloatProperty.h"
#include "vornImageCast.h"
#include "vornImageToItk.h"
#include "vornLog.h"
#include "vornLookupTable.h"
#include "vornLookupTableProperty.h"
#include "vornNodePredicateAnd.h"
#include "vornNodePredicateDimension.h"
#include "vornNodePredicateNot.h"
#include "vornNodePredicateProperty.h"
#include "vornOdfImage.h"
#include "vornPeakImage.h"
#include "vornPointSet.h"
#include "vornPointSetShapeProperty.h"
#include "vornShImage.h"
#include "vornTNodePredicateDataType.h"
#include "vornTensorImage.h"
#include "vornTrackingHandlerOdf.h"
#include "vornTrackingHandlerTensor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QTextEdit>

#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <stdexcept>

const std::string QvornStreamlineTrackingView::VIEW_ID = "org.vorn.views.streamlinetracking";

namespace
{
  using ItkFloatImageType = itk::StreamlineTrackingFilter::ItkFloatImgType;

  const char *const StpFilter = "Streamline Tractography Parameters (*.stp)";

  /** What an optional image input of the form is for: its label text, what
   *  the tracker makes of it, and what the user could choose instead. */
  struct ImageInput
  {
    const char *field;  // "Seed image"
    const char *role;   // "a seed image"
    const char *wanted; // "a mask"
    bool binary;        // only 0 and 1 make sense (it is read as a region)
  };
  // The four inputs marked true are read as regions, so RoiImage refuses voxel values other than 0
  // and 1 in them. Target and FA images pass with any values, since a target may carry several
  // labels and FA is a continuous map.
  const ImageInput SeedInput{"Seed image", "a seed image", "a mask", true};
  const ImageInput MaskInput{"Mask image", "a mask image", "a mask", true};
  const ImageInput StopInput{"Stop ROI image", "a stop region", "a mask", true};
  const ImageInput ExclusionInput{"Exclusion ROI image", "an exclusion region", "a mask", true};
  const ImageInput TargetInput{"Target ROI image", "a target region", "a mask or label image", false};
  const ImageInput FaInput{"FA/GFA image", "an FA/GFA image", "a scalar map such as FA or GFA", false};

  // Needs a non-null node; callers test the node, or that the input list is not empty, before they
  // ask for its name.
  QString Quoted(const vorn::DataNode *node)
  {
    return "\"" + QString::fromStdString(node->GetName()) + "\"";
  }

  /** What kind of multi-valued image the data is, in the user's words. */
  QString KindOf(const vorn::BaseData *data)
  {
    // A null pointer makes every cast here fail, so missing data ends at the general text at the
    // bottom instead of crashing.
    if (dynamic_cast<const vorn::TensorImage *>(data) != nullptr)
      return "a tensor image";
    if (dynamic_cast<const vorn::OdfImage *>(data) != nullptr)
      return "an ODF image";
    if (dynamic_cast<const vorn::ShImage *>(data) != nullptr)
      return "a spherical-harmonic image";
    if (dynamic_cast<const vorn::PeakImage *>(data) != nullptr)
      return "a peak image";
    return "a multi-valued image";
  }

  /** The checked image of an optional input, converted for the tracker;
   *  null for none. Throws a message that names the input, says what is
   *  wrong with the chosen node and what would work. */
  ItkFloatImageType::Pointer RoiImage(const vorn::DataNode::Pointer &node, const ImageInput &input)
  {
    // An optional input left at '--' is no error: the null image goes on to the tracker as "not
    // set".
    if (node.IsNull())
      return nullptr;
    // The '--' offered here is the empty text that CreateQtPartControl gives the selection
    // widgets; change both together.
    const QString choose = QString("; choose %1 or '--'.").arg(input.wanted);
    // The cast yields null both for a node without data and for data that is no image, so one test
    // and one message cover both cases.
    auto *image = dynamic_cast<vorn::Image *>(node->GetData());
    if (image == nullptr || !image->IsInitialized())
      throw std::runtime_error(
        (QString("%1: %2 holds no image").arg(input.field, Quoted(node)) + choose).toStdString());
    // Tested before the component count, so that a DWI gets a message of its own instead of a bare
    // number of values per voxel.
    if (vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image))
      throw std::runtime_error(
        (QString("%1: a DWI cannot be %2").arg(input.field, input.role) + choose).toStdString());
    // The cast to a scalar 3D float image below needs exactly one value per voxel and three
    // dimensions. A tensor image with six components, for example, is refused here, with its kind
    // and its count in the message.
    const std::size_t components = image->GetPixelType().GetNumberOfComponents();
    if (components != 1 || image->GetDimension() != 3)
      throw std::runtime_error((QString("%1: %2 is %3 with %4 values per voxel, not %5")
                                  .arg(input.field, Quoted(node), KindOf(image))
                                  .arg(components)
                                  .arg(input.role) +
                                choose)
                                 .toStdString());
    ItkFloatImageType::Pointer itkImage;
    // Casting to float first lets the value test below work the same way for each pixel type a
    // mask may be stored in.
    vorn::CastToItkImage(image, itkImage);
    if (input.binary)
    {
      // The buffer is walked as one flat array, and the first bad voxel ends the search. A label
      // image holding 0, 1 and 2 is refused with "(2)" in the message; an interpolated mask with
      // 0.5 at its rim and a NaN voxel are refused as well, since neither equals 0 or 1.
      const float *voxel = itkImage->GetBufferPointer();
      const std::size_t count = itkImage->GetLargestPossibleRegion().GetNumberOfPixels();
      for (std::size_t i = 0; i < count; ++i)
        if (voxel[i] != 0.0f && voxel[i] != 1.0f)
          throw std::runtime_error(
            (QString("%1: %2 is no mask, it holds values other than 0 and 1 (%3)")
               .arg(input.field, Quoted(node))
               .arg(static_cast<double>(voxel[i])) +
             choose)
              .toStdString());
    }
    return itkImage;
  }

  // Shared by the label and tooltip in UpdateGui and by the message in CheckInputKinds, so the
  // user reads the same reason before and after a start.
  const char *const DwiNotTrackedText = "Diffusion-weighted images cannot be tracked directly. Please select a tensor, "
                                        "ODF, spherical-harmonic or peak image as the first input image.";

  bool IsModelImage(const vorn::BaseData *data)
  {
    // Null data gives false, because a dynamic_cast of a null pointer is null; callers may pass
    // node->GetData() unchecked.
    return dynamic_cast<const vorn::TensorImage *>(data) != nullptr ||
           dynamic_cast<const vorn::OdfImage *>(data) != nullptr ||
           dynamic_cast<const vorn::ShImage *>(data) != nullptr || dynamic_cast<const vorn::PeakImage *>(data) != nullptr;
  }

  /** The fiber compression error (mm): a tenth of the smallest spacing, which counts as at most 999. */
  float CompressionError(const vorn::BaseData *data)
  {
    // Uses the geometry of the first time step and needs non-null data. A spacing of 1.25 x 1.25 x
    // 2.5 mm gives 1.25 / 10 = 0.125 mm.
    const vorn::Vector3D spacing = data->GetGeometry(0)->GetSpacing();
    float smallest = 999;
    for (unsigned int d = 0; d < 3; ++d)
      if (spacing[d] < smallest)
        smallest = static_cast<float>(spacing[d]);
    return smallest / 10.0f;
  }

  /** A warning box with a detailed text; a test handler gets both texts, joined by an empty line. */
  void WarningWithDetails(const QString &title, const QString &text, const QString &details)
  {
    // QMessageBox::exec blocks until somebody clicks, so with a handler installed no box may open
    // here.
    if (QvornDialogs::GetHandler() != nullptr)
    {
      QvornDialogs::Warning(title, text + "\n\n" + details);
      return;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
    box.setDetailedText(details);
    box.exec();
  }
} // namespace

// Only stores the pointer. The worker is a member of the view and is built while the view is still
// under construction, so it must not use the view here.
QvornStreamlineTrackingWorker::QvornStreamlineTrackingWorker(QvornStreamlineTrackingView *view) : m_View(view) {}

// Runs in m_TrackingThread, started by that thread's started() signal. It touches the tracker and
// the two error fields and no widget, as widgets belong to the GUI thread.
void QvornStreamlineTrackingWorker::run()
{
  // Nothing may leave this thread: a failure is recorded and reported by
  // AfterThread in the GUI thread.
  try
  {
    m_View->m_Tracker->Update();
  }
  catch (const std::exception &e)
  {
    // The error text and the flag need no lock: StartTracking resets them before the thread
    // starts, and AfterThread reads them after it has finished.
    m_View->m_RunError = QvornSlotGuard::Description(e).toStdString();
    m_View->m_RunFailed = true;
  }
  catch (...)
  {
    m_View->m_RunError = "unknown exception";
    m_View->m_RunFailed = true;
  }
  // Reached after success and failure alike. It ends the thread's event loop, which leads to
  // finished() and so to AfterThread; without it the view would stay busy for good.
  m_View->m_TrackingThread.quit();
}

QvornStreamlineTrackingView::QvornStreamlineTrackingView() : m_TrackingWorker(this)
{
  // Once the worker lives in the tracking thread, its run() slot is queued there, while
  // BeforeThread and AfterThread run in the GUI thread, where the view lives. The worker must have
  // no QObject parent, or moveToThread refuses.
  m_TrackingWorker.moveToThread(&m_TrackingThread);
  connect(&m_TrackingThread, SIGNAL(started()), this, SLOT(BeforeThread()));
  connect(&m_TrackingThread, SIGNAL(started()), &m_TrackingWorker, SLOT(run()));
  connect(&m_TrackingThread, SIGNAL(finished()), this, SLOT(AfterThread()));
  // Created here but connected to TimerUpdate only once the form exists; BeforeThread starts it
  // and AfterThread stops it.
  m_TrackingTimer = new QTimer(this);
}

// The thread has to end before the members go: the worker uses the view and the tracker, and
// destroying a QThread that still runs aborts the program.
QvornStreamlineTrackingView::~QvornStreamlineTrackingView()
{
  m_TrackingTimer->stop();
  // The tracker clears a stop request when it starts: ask again until the thread has ended.
  while (m_TrackingThread.isRunning())
  {
    if (m_Tracker.IsNotNull())
      m_Tracker->SetStopTracking(true);
    // Waits at most 20 ms for the thread, then the loop repeats the stop request.
    m_TrackingThread.wait(20);
  }
  // The override cursor belongs to the whole application and would outlive the view if it were not
  // popped here.
  if (m_CursorPushed)
    QApplication::restoreOverrideCursor();
}

void QvornStreamlineTrackingView::SetFocus() {}

void QvornStreamlineTrackingView::CreateQtPartControl(QWidget *parent)
{
  // Widgets and connections are made once. A further call skips this block, since connecting again
  // would make each slot run twice per signal.
  if (!m_Form)
  {
    m_Form = std::make_unique<Ui::QvornStreamlineTrackingViewControls>();
    m_Form->setupUi(parent);
    auto &f = *m_Form;

    vorn::DataStorage::Pointer storage = this->GetDataStorage();
    // The optional image selectors, listed once so that the storage, the predicate and the empty
    // text are set on each of them.
    QvornSingleNodeSelectionWidget *const selections[] = {
      f.m_FaImageSelectionWidget,     f.m_SeedImageSelectionWidget, f.m_MaskImageSelectionWidget,
      f.m_TargetImageSelectionWidget, f.m_PriorImageSelectionWidget, f.m_StopImageSelectionWidget,
      f.m_ExclusionImageSelectionWidget};
    for (QvornSingleNodeSelectionWidget *widget : selections)
      widget->SetDataStorage(storage);

    // Decides what each selector offers: FA takes 3D images not marked binary, the prior takes
    // peak images, and the rest take 3D images of either sort. This narrows the choice only;
    // RoiImage and StartTracking check the chosen node again when a run starts.
    auto isImage = vorn::TNodePredicateDataType<vorn::Image>::New();
    auto isThreeD = vorn::NodePredicateDimension::New(3);
    auto isBinary = vorn::NodePredicateProperty::New("binary", vorn::BoolProperty::New(true));
    vorn::NodePredicateBase::Pointer scalar =
      vorn::NodePredicateAnd::New(vorn::NodePredicateAnd::New(isImage, vorn::NodePredicateNot::New(isBinary)), isThreeD);
    vorn::NodePredicateBase::Pointer roi = vorn::NodePredicateAnd::New(isImage, isThreeD);
    vorn::NodePredicateBase::Pointer peaks = vorn::TNodePredicateDataType<vorn::PeakImage>::New();
    for (QvornSingleNodeSelectionWidget *widget : selections)
    {
      widget->SetNodePredicate(widget == f.m_FaImageSelectionWidget      ? scalar.GetPointer()
                               : widget == f.m_PriorImageSelectionWidget ? peaks.GetPointer()
                                                                         : roi.GetPointer());
      widget->SetEmptyInfo("--");
      // Makes an empty selection valid, which the start code then sees as a null node.
      widget->SetSelectionIsOptional(true);
    }

    // The signature is compared as text at run time. A mismatch compiles, and the connection is
    // then simply missing apart from a warning in the log.
    const char *const selectionSignal = SIGNAL(CurrentSelectionChanged(QList<vorn::DataNode::Pointer>));
    connect(m_TrackingTimer, SIGNAL(timeout()), this, SLOT(TimerUpdate()));
    connect(f.m_SaveParametersButton, SIGNAL(clicked()), this, SLOT(SaveParameters()));
    connect(f.m_LoadParametersButton, SIGNAL(clicked()), this, SLOT(LoadParameters()));
    connect(f.commandLinkButton_2, SIGNAL(clicked()), this, SLOT(StopTractography()));
    connect(f.commandLinkButton, SIGNAL(clicked()), this, SLOT(DoFiberTracking()));
    connect(f.m_InteractiveBox, SIGNAL(stateChanged(int)), this, SLOT(ToggleInteractive()));
    connect(f.m_ModeBox, SIGNAL(currentIndexChanged(int)), this, SLOT(UpdateGui()));
    // Slots run in the order they were connected. The handler must be dropped here before the
    // OnParameterChanged connections further down, which may start a run at once and would
    // otherwise reuse a handler built for the old FA image or mode.
    connect(f.m_FaImageSelectionWidget, selectionSignal, this, SLOT(DeleteTrackingHandler()));
    connect(f.m_ModeBox, SIGNAL(currentIndexChanged(int)), this, SLOT(DeleteTrackingHandler()));
    // Connected before OnParameterChanged for the same signal, so the old interactive result is
    // gone before a rerun delivers the other kind of output.
    connect(f.m_OutputProbMap, SIGNAL(stateChanged(int)), this, SLOT(OutputStyleSwitched()));
    connect(f.m_SeedImageSelectionWidget, selectionSignal, this, SLOT(OnParameterChanged()));
    connect(f.m_ModeBox, SIGNAL(currentIndexChanged(int)), this, SLOT(OnParameterChanged()));
    for (QvornSingleNodeSelectionWidget *widget :
         {f.m_StopImageSelectionWidget, f.m_TargetImageSelectionWidget, f.m_PriorImageSelectionWidget,
          f.m_ExclusionImageSelectionWidget, f.m_MaskImageSelectionWidget, f.m_FaImageSelectionWidget})
      connect(widget, selectionSignal, this, SLOT(OnParameterChanged()));
    // editingFinished reports a completed entry instead of each typed digit, so entering 100 leads
    // to one rerun and not three. It also fires when a box merely loses focus, which
    // ControlValueChanged filters out. The casts give the list one common element type.
    for (QAbstractSpinBox *box : {static_cast<QAbstractSpinBox *>(f.m_SeedsPerVoxelBox),
                                  static_cast<QAbstractSpinBox *>(f.m_NumFibersBox),
                                  static_cast<QAbstractSpinBox *>(f.m_ScalarThresholdBox),
                                  static_cast<QAbstractSpinBox *>(f.m_OdfCutoffBox),
                                  static_cast<QAbstractSpinBox *>(f.m_StepSizeBox),
                                  static_cast<QAbstractSpinBox *>(f.m_SamplingDistanceBox),
                                  static_cast<QAbstractSpinBox *>(f.m_AngularThresholdBox),
                                  static_cast<QAbstractSpinBox *>(f.m_MinTractLengthBox),
                                  static_cast<QAbstractSpinBox *>(f.m_MaxTractLengthBox),
                                  static_cast<QAbstractSpinBox *>(f.m_fBox),
                                  static_cast<QAbstractSpinBox *>(f.m_gBox),
                                  static_cast<QAbstractSpinBox *>(f.m_NumSamplesBox)})
      connect(box, SIGNAL(editingFinished()), this, SLOT(OnParameterChanged()));
    // Radius and number of seeds go to InteractiveSeedChanged, since a rerun alone would track
    // from the old seed points.
    connect(f.m_SeedRadiusBox, SIGNAL(editingFinished()), this, SLOT(InteractiveSeedChanged()));
    connect(f.m_NumSeedsBox, SIGNAL(editingFinished()), this, SLOT(InteractiveSeedChanged()));
    connect(f.m_OutputProbMap, SIGNAL(stateChanged(int)), this, SLOT(OnParameterChanged()));
    connect(f.m_SharpenOdfsBox, SIGNAL(editingFinished()), this, SLOT(OnParameterChanged()));
    for (QCheckBox *box : {f.m_InterpolationBox, f.m_MaskInterpolationBox, f.m_FlipXBox, f.m_FlipYBox, f.m_FlipZBox,
                           f.m_PriorFlipXBox, f.m_PriorFlipYBox, f.m_PriorFlipZBox, f.m_FrontalSamplesBox,
                           f.m_StopVotesBox})
      connect(box, SIGNAL(stateChanged(int)), this, SLOT(OnParameterChanged()));
    // Despite its name this is a spin box: it holds the loop check angle in degrees.
    connect(f.m_LoopCheckBox, SIGNAL(editingFinished()), this, SLOT(OnParameterChanged()));
    connect(f.m_TrialsPerSeedBox, SIGNAL(editingFinished()), this, SLOT(OnParameterChanged()));
    connect(f.m_EpConstraintsBox, SIGNAL(currentIndexChanged(int)), this, SLOT(OnParameterChanged()));
    connect(f.m_PeakJitterBox, SIGNAL(editingFinished()), this, SLOT(OnParameterChanged()));
    connect(f.m_SecondOrderBox, SIGNAL(stateChanged(int)), this, SLOT(OnParameterChanged()));

    // The first editingFinished of each spin box records its start value; nothing is tracked.
    for (QAbstractSpinBox *box : {static_cast<QAbstractSpinBox *>(f.m_SharpenOdfsBox),
                                  static_cast<QAbstractSpinBox *>(f.m_SeedsPerVoxelBox),
                                  static_cast<QAbstractSpinBox *>(f.m_NumFibersBox),
                                  static_cast<QAbstractSpinBox *>(f.m_ScalarThresholdBox),
                                  static_cast<QAbstractSpinBox *>(f.m_OdfCutoffBox),
                                  static_cast<QAbstractSpinBox *>(f.m_StepSizeBox),
                                  static_cast<QAbstractSpinBox *>(f.m_SamplingDistanceBox),
                                  static_cast<QAbstractSpinBox *>(f.m_AngularThresholdBox),
                                  static_cast<QAbstractSpinBox *>(f.m_MinTractLengthBox),
                                  static_cast<QAbstractSpinBox *>(f.m_MaxTractLengthBox),
                                  static_cast<QAbstractSpinBox *>(f.m_fBox),
                                  static_cast<QAbstractSpinBox *>(f.m_gBox),
                                  static_cast<QAbstractSpinBox *>(f.m_NumSamplesBox),
                                  static_cast<QAbstractSpinBox *>(f.m_SeedRadiusBox),
                                  static_cast<QAbstractSpinBox *>(f.m_NumSeedsBox),
                                  static_cast<QAbstractSpinBox *>(f.m_LoopCheckBox),
                                  static_cast<QAbstractSpinBox *>(f.m_TrialsPerSeedBox),
                                  static_cast<QAbstractSpinBox *>(f.m_PeakJitterBox)})
      emit box->editingFinished();
    // Brings the buttons and the status text into their idle state before the user first sees the
    // form.
    this->SetBusyState(false);
  }
  // The path the file dialogs propose at first; each successful save or load replaces it.
  m_ParameterFilePath = QDir::currentPath() + "/param.stp";
  this->UpdateGui();
}

void QvornStreamlineTrackingView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                                     const QList<vorn::DataNode::Pointer> &nodes)
{
  // The old list is kept for comparison, because a selection event may bring the same nodes again.
  const std::vector<vorn::DataNode::Pointer> previous = m_InputImageNodes;
  m_InputImageNodes.clear();
  for (const vorn::DataNode::Pointer &node : nodes)
  {
    // Null nodes, nodes without image data and images of other kinds are passed over, so the list
    // holds trackable images and DWIs only. DWIs stay in so that UpdateGui can explain why they
    // cannot be tracked.
    if (node.IsNull())
      continue;
    auto *image = dynamic_cast<vorn::Image *>(node->GetData());
    if (image == nullptr)
      continue;
    if (IsModelImage(image) || vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image))
      m_InputImageNodes.push_back(node);
  }
  // Compares the node pointers in order. An unchanged list keeps the handler, whose construction
  // may take a while. A changed order counts as a change, because the first image decides how
  // tracking is done.
  if (m_InputImageNodes == previous)
    return;
  // The handler holds data of the previous inputs and must go before DoFiberTracking below could
  // reuse it.
  this->DeleteTrackingHandler();
  this->UpdateGui();
  if (m_InputImageNodes.empty() || !m_Form)
    return;
  this->UpdateGui();
  // A sender that is no spin box, or no sender at all, counts as changed, so a new selection
  // starts a run if interactive mode and automatic updates are both on.
  if (this->ControlValueChanged(this->sender()) && m_Form->m_InteractiveBox->isChecked() &&
      m_Form->m_ParamUpdateBox->isChecked())
    this->DoFiberTracking();
}

void QvornStreamlineTrackingView::NodeRemoved(const vorn::DataNode *node)
{
  // remove_if only moves the nodes to keep to the front and returns the new end; the erase below
  // shortens the list. If the returned position is the old end, the removed node was no input and
  // the handler can stay.
  const auto removed = std::remove_if(m_InputImageNodes.begin(),
                                      m_InputImageNodes.end(),
                                      [node](const vorn::DataNode::Pointer &input) { return input.GetPointer() == node; });
  if (removed == m_InputImageNodes.end())
    return;
  m_InputImageNodes.erase(removed, m_InputImageNodes.end());
  // If a run is active, this only marks the handler for deletion. The run goes on, and m_InputNode
  // still holds its input node for naming the result.
  this->DeleteTrackingHandler();
  this->UpdateGui();
}

void QvornStreamlineTrackingView::OnPartActivated() {}

void QvornStreamlineTrackingView::OnPartDeactivated() {}

void QvornStreamlineTrackingView::OnPartVisible()
{
  // StartTracking and InteractiveSeedChanged do nothing while this is false, so a hidden view does
  // not react to the crosshair.
  m_Visible = true;
}

void QvornStreamlineTrackingView::OnPartHidden()
{
  m_Visible = false;
  if (!m_Form)
    return;
  // Unchecking emits stateChanged only if the box was checked. The direct call after it makes sure
  // the cursor and the slice connection are given back in either case.
  m_Form->m_InteractiveBox->setChecked(false);
  this->ToggleInteractive();
}

// --- Parameters ------------------------------------------------------------

std::shared_ptr<QvornStreamlineTrackingView::ParametersType> QvornStreamlineTrackingView::GetParametersFromGui()
{
  // Each call builds a new object, so callers may change theirs freely; StartTracking relies on
  // this to give the prior its own flips.
  auto p = std::make_shared<ParametersType>();
  // Without an input, or with one that holds no data, the compression error keeps the default of
  // the parameter class.
  if (!m_InputImageNodes.empty() && m_InputImageNodes.front()->GetData() != nullptr)
    p->m_Compression = CompressionError(m_InputImageNodes.front()->GetData());
  if (!m_Form)
    return p;
  const auto &f = *m_Form;
  p->m_SeedRadius = static_cast<float>(f.m_SeedRadiusBox->value());
  p->m_NumSeeds = f.m_NumSeedsBox->value();
  p->m_Interactive = f.m_InteractiveBox->isChecked();
  p->m_CompressFibers = f.m_ResampleFibersBox->isChecked();
  p->m_MaxNumFibers = f.m_NumFibersBox->value();
  p->m_Cutoff = static_cast<float>(f.m_ScalarThresholdBox->value());
  p->m_f = static_cast<float>(f.m_fBox->value());
  p->m_g = static_cast<float>(f.m_gBox->value());
  p->m_OdfCutoff = static_cast<float>(f.m_OdfCutoffBox->value());
  p->m_SharpenOdfs = f.m_SharpenOdfsBox->value();
  p->m_PriorWeight = static_cast<float>(f.m_PriorWeightBox->value());
  p->m_PriorAsMask = f.m_PriorAsMaskBox->isChecked();
  p->m_NewDirectionsFromPrior = f.m_NewDirectionsFromPriorBox->isChecked();
  p->m_PriorFlipX = f.m_PriorFlipXBox->isChecked();
  p->m_PriorFlipY = f.m_PriorFlipYBox->isChecked();
  p->m_PriorFlipZ = f.m_PriorFlipZBox->isChecked();
  p->m_FlipX = f.m_FlipXBox->isChecked();
  p->m_FlipY = f.m_FlipYBox->isChecked();
  p->m_FlipZ = f.m_FlipZBox->isChecked();
  p->m_Interpolation = f.m_InterpolationBox->isChecked();
  p->m_MaskInterpolation = f.m_MaskInterpolationBox->isChecked();
  p->m_SeedsPerVoxel = f.m_SeedsPerVoxelBox->value();
  // Step size and sampling distance are entered in voxels, the loop check and the angular
  // threshold in degrees. The setters take these units, so no raw member is written for them.
  p->SetStepSizeVox(static_cast<float>(f.m_StepSizeBox->value()));
  p->SetSamplingDistanceVox(static_cast<float>(f.m_SamplingDistanceBox->value()));
  p->m_StopVotes = f.m_StopVotesBox->isChecked();
  p->m_FrontalSamples = f.m_FrontalSamplesBox->isChecked();
  p->m_TrialsPerSeed = f.m_TrialsPerSeedBox->value();
  p->m_NumSamples = f.m_NumSamplesBox->value();
  p->SetLoopCheckDeg(static_cast<float>(f.m_LoopCheckBox->value()));
  p->SetAngularThresholdDeg(static_cast<float>(f.m_AngularThresholdBox->value()));
  p->m_MinTractLength = static_cast<float>(f.m_MinTractLengthBox->value());
  p->m_MaxTractLength = static_cast<float>(f.m_MaxTractLengthBox->value());
  p->m_OutputProbMap = f.m_OutputProbMap->isChecked();
  p->m_FixSeed = f.m_FixSeedBox->isChecked();
  p->m_SecondOrder = f.m_SecondOrderBox->isChecked();
  p->m_PeakJitter = static_cast<float>(f.m_PeakJitterBox->value());
  // Index 1 is probabilistic; any other index, also -1 for an empty selection, means
  // deterministic.
  p->m_Mode = f.m_ModeBox->currentIndex() == 1 ? ParametersType::PROBABILISTIC : ParametersType::DETERMINISTIC;
  const int constraint = f.m_EpConstraintsBox->currentIndex();
  // The entries of the box must stand in the order of the EndpointConstraints values, since the
  // index is cast directly. An index of -1 or above 6 leaves the default in place.
  if (constraint >= 0 && constraint <= 6)
    p->m_EpConstraints = static_cast<ParametersType::EndpointConstraints>(constraint);
  return p;
}

void QvornStreamlineTrackingView::ParametersToGui(const ParametersType &p)
{
  // Writing the widgets has side effects. Check boxes and combo boxes signal when their state
  // changes and so reach their slots, while setValue on a spin box emits no editingFinished. A
  // field added to GetParametersFromGui belongs here too, or loading a file would not restore it.
  if (!m_Form)
    return;
  auto &f = *m_Form;
  f.m_SeedRadiusBox->setValue(static_cast<double>(p.m_SeedRadius));
  f.m_NumSeedsBox->setValue(p.m_NumSeeds);
  f.m_InteractiveBox->setChecked(p.m_Interactive);
  f.m_ResampleFibersBox->setChecked(p.m_CompressFibers);
  f.m_NumFibersBox->setValue(p.m_MaxNumFibers);
  f.m_ScalarThresholdBox->setValue(p.m_Cutoff);
  f.m_fBox->setValue(p.m_f);
  f.m_gBox->setValue(p.m_g);
  f.m_OdfCutoffBox->setValue(p.m_OdfCutoff);
  f.m_SharpenOdfsBox->setValue(p.m_SharpenOdfs);
  f.m_PriorWeightBox->setValue(p.m_PriorWeight);
  f.m_PriorAsMaskBox->setChecked(p.m_PriorAsMask);
  f.m_NewDirectionsFromPriorBox->setChecked(p.m_NewDirectionsFromPrior);
  f.m_PriorFlipXBox->setChecked(p.m_PriorFlipX);
  f.m_PriorFlipYBox->setChecked(p.m_PriorFlipY);
  f.m_PriorFlipZBox->setChecked(p.m_PriorFlipZ);
  f.m_FlipXBox->setChecked(p.m_FlipX);
  f.m_FlipYBox->setChecked(p.m_FlipY);
  f.m_FlipZBox->setChecked(p.m_FlipZ);
  f.m_InterpolationBox->setChecked(p.m_Interpolation);
  f.m_MaskInterpolationBox->setChecked(p.m_MaskInterpolation);
  f.m_SeedsPerVoxelBox->setValue(p.m_SeedsPerVoxel);
  f.m_StepSizeBox->setValue(p.GetStepSizeVox());
  f.m_SamplingDistanceBox->setValue(p.GetSamplingDistanceVox());
  f.m_StopVotesBox->setChecked(p.m_StopVotes);
  f.m_FrontalSamplesBox->setChecked(p.m_FrontalSamples);
  f.m_TrialsPerSeedBox->setValue(p.m_TrialsPerSeed);
  f.m_NumSamplesBox->setValue(p.m_NumSamples);
  // The box gets whole degrees, and the fraction is cut off, not rounded: 45.7 is shown as 45.
  f.m_LoopCheckBox->setValue(static_cast<int>(std::trunc(p.GetLoopCheckDeg())));
  f.m_AngularThresholdBox->setValue(static_cast<int>(std::trunc(p.GetAngularThresholdDeg())));
  f.m_MinTractLengthBox->setValue(p.m_MinTractLength);
  f.m_MaxTractLengthBox->setValue(p.m_MaxTractLength);
  f.m_OutputProbMap->setChecked(p.m_OutputProbMap);
  f.m_FixSeedBox->setChecked(p.m_FixSeed);
  f.m_SecondOrderBox->setChecked(p.m_SecondOrder);
  f.m_PeakJitterBox->setValue(p.m_PeakJitter);
  // The enum value serves as index, so DETERMINISTIC must be 0 and PROBABILISTIC 1 to match the
  // reading side. Any other value leaves the box as it is.
  if (p.m_Mode == ParametersType::DETERMINISTIC || p.m_Mode == ParametersType::PROBABILISTIC)
    f.m_ModeBox->setCurrentIndex(static_cast<int>(p.m_Mode));
  const int constraint = static_cast<int>(p.m_EpConstraints);
  if (constraint >= 0 && constraint <= 6)
    f.m_EpConstraintsBox->setCurrentIndex(constraint);
}

void QvornStreamlineTrackingView::SaveParameters()
{
  const QString name = QvornDialogs::GetSaveFileName(
    nullptr, tr("Save Tractography Parameters"), m_ParameterFilePath, tr(StpFilter));
  // An empty name means that the user cancelled the dialog.
  if (name.isEmpty())
    return;
  try
  {
    this->GetParametersFromGui()->SaveParameters(name.toUtf8().toStdString());
  }
  catch (const std::exception &e)
  {
    QvornDialogs::Warning("Parameters not saved", QvornSlotGuard::Description(e));
    return;
  }
  // Remembered only after a successful save, so a path that could not be written is not proposed
  // the next time.
  m_ParameterFilePath = name;
}

void QvornStreamlineTrackingView::LoadParameters()
{
  const QString name = QvornDialogs::GetOpenFileName(
    nullptr, tr("Load Tractography Parameters"), m_ParameterFilePath, tr(StpFilter));
  if (name.isEmpty())
    return;
  // The file is read into a local object first. If reading throws, the form and the remembered
  // path stay as they were.
  ParametersType parameters;
  try
  {
    parameters.LoadParameters(name.toUtf8().toStdString());
  }
  catch (const std::exception &e)
  {
    QvornDialogs::Warning("Parameters not loaded", QvornSlotGuard::Description(e));
    return;
  }
  m_ParameterFilePath = name;
  this->ParametersToGui(parameters);
}

// --- GUI state -------------------------------------------------------------

void QvornStreamlineTrackingView::UpdateGui()
{
  // Works from scratch on each call: the controls that depend on the input or mode are switched
  // off, then those that apply are switched on. It can therefore be called at any time and any
  // number of times.
  if (!m_Form)
    return;
  auto &f = *m_Form;
  f.m_TensorImageLabel->setText("<font color='red'>select in data-manager</font>");
  for (QWidget *widget : {static_cast<QWidget *>(f.m_fBox), static_cast<QWidget *>(f.m_fLabel),
                          static_cast<QWidget *>(f.m_gBox), static_cast<QWidget *>(f.m_gLabel)})
    widget->setEnabled(false);
  f.m_FaImageSelectionWidget->setEnabled(true);
  f.mFaImageLabel->setEnabled(true);
  for (QWidget *widget :
       {static_cast<QWidget *>(f.m_OdfCutoffBox), static_cast<QWidget *>(f.m_OdfCutoffLabel),
        static_cast<QWidget *>(f.m_SharpenOdfsBox), static_cast<QWidget *>(f.commandLinkButton),
        static_cast<QWidget *>(f.m_TrialsPerSeedBox), static_cast<QWidget *>(f.m_TrialsPerSeedLabel),
        static_cast<QWidget *>(f.m_TargetImageSelectionWidget), static_cast<QWidget *>(f.m_TargetImageLabel),
        static_cast<QWidget *>(f.m_PeakJitterBox)})
    widget->setEnabled(false);

  const bool interactive = f.m_InteractiveBox->isChecked();
  // Interactive mode shows neither Start nor Stop, because moving the seed region starts the runs.
  // Otherwise exactly one of the two buttons is visible, depending on whether a run is active.
  if (interactive)
  {
    f.m_InteractiveSeedingFrame->setVisible(true);
    f.m_StaticSeedingFrame->setVisible(false);
    f.commandLinkButton_2->setVisible(false);
    f.commandLinkButton->setVisible(false);
  }
  else
  {
    f.m_InteractiveSeedingFrame->setVisible(false);
    f.m_StaticSeedingFrame->setVisible(true);
    f.commandLinkButton_2->setVisible(m_TrackingRunning);
    f.commandLinkButton->setVisible(!m_TrackingRunning);
  }
  // Index 0 is the setting without an endpoint rule; only the others make use of a target image.
  if (f.m_EpConstraintsBox->currentIndex() > 0)
  {
    f.m_TargetImageSelectionWidget->setEnabled(true);
    f.m_TargetImageLabel->setEnabled(true);
  }
  const bool probabilistic = f.m_ModeBox->currentIndex() == 1;
  if (probabilistic)
  {
    f.m_TrialsPerSeedBox->setEnabled(true);
    f.m_TrialsPerSeedLabel->setEnabled(true);
  }
  // Without an input, Start and the controls that depend on the image kind stay disabled, and the
  // label keeps its red request.
  if (m_InputImageNodes.empty())
    return;

  if (m_InputImageNodes.size() > 1)
    f.m_TensorImageLabel->setText(QString::number(m_InputImageNodes.size()) + " images selected");
  else
    f.m_TensorImageLabel->setText(QString::fromStdString(m_InputImageNodes.front()->GetName()));
  // The first image alone decides the kind, here as in CheckInputKinds and PrepareTrackingHandler.
  const vorn::BaseData *data = m_InputImageNodes.front()->GetData();
  // A DWI is an input, but only its models can be tracked: Start stays off
  // and says why beside it, before the user presses it.
  const bool trackable = IsModelImage(data);
  f.commandLinkButton->setEnabled(trackable && !interactive && !m_TrackingRunning);
  f.commandLinkButton->setToolTip(trackable ? QString() : QString(DwiNotTrackedText));
  // The label turns into rich text here, so the node name is escaped; a name such as "a<b" would
  // otherwise be read as markup.
  if (!trackable)
    f.m_TensorImageLabel->setText(f.m_TensorImageLabel->text().toHtmlEscaped() + "<br><font color='red'>" +
                                  DwiNotTrackedText + "</font>");
  f.m_ScalarThresholdBox->setEnabled(true);
  f.m_FaThresholdLabel->setEnabled(true);

  const bool tensor = dynamic_cast<const vorn::TensorImage *>(data) != nullptr;
  const bool odf =
    dynamic_cast<const vorn::OdfImage *>(data) != nullptr || dynamic_cast<const vorn::ShImage *>(data) != nullptr;
  const bool peaks = dynamic_cast<const vorn::PeakImage *>(data) != nullptr;
  // Deterministic tensor tracking uses f and g. Probabilistic tensor tracking belongs to the ODF
  // branch, because PrepareTrackingHandler turns the tensor into an ODF image for it. Peak images
  // get the jitter in probabilistic mode and nothing extra in deterministic mode.
  if (tensor && !probabilistic)
    for (QWidget *widget : {static_cast<QWidget *>(f.m_fBox), static_cast<QWidget *>(f.m_fLabel),
                            static_cast<QWidget *>(f.m_gBox), static_cast<QWidget *>(f.m_gLabel)})
      widget->setEnabled(true);
  else if ((tensor && probabilistic) || odf)
  {
    f.m_OdfCutoffBox->setEnabled(true);
    f.m_OdfCutoffLabel->setEnabled(true);
    f.m_SharpenOdfsBox->setEnabled(true);
  }
  else if (peaks && probabilistic)
    f.m_PeakJitterBox->setEnabled(true);
}

void QvornStreamlineTrackingView::SetBusyState(bool running)
{
  // Set before the form is tested, because the flag guards starts and handler deletion whatever
  // the widgets show.
  m_TrackingRunning = running;
  if (!m_Form || m_Form->m_InteractiveBox->isChecked())
    return;
  m_Form->commandLinkButton_2->setVisible(running);
  m_Form->commandLinkButton->setVisible(!running);
  // Locked during a static run, so the mode cannot be switched on while tracking: AddRunResult
  // reads this box to decide where the result goes.
  m_Form->m_InteractiveBox->setEnabled(!running);
  m_Form->m_StatusTextBox->setVisible(running);
}

void QvornStreamlineTrackingView::TimerUpdate()
{
  // Called by the timer in the GUI thread while the tracker works in the other one; the text is
  // fetched by polling, so the worker never has to touch a widget.
  if (m_Tracker.IsNotNull() && m_Form)
    m_Form->m_StatusTextBox->setText(QString::fromUtf8(m_Tracker->GetStatusText().c_str()));
}

bool QvornStreamlineTrackingView::ControlValueChanged(QObject *control)
{
  // Null means that no signal led here, as in a direct call, and counts as a change.
  if (control == nullptr)
    return true;
  std::string text;
  if (auto *doubleBox = qobject_cast<QDoubleSpinBox *>(control))
  {
    const double value = doubleBox->value();
    // NaN gets a fixed text because it never equals itself: compared as a number it would count as
    // changed each time.
    if (std::isnan(value))
      text = std::signbit(value) ? "-nan" : "nan";
    else if (std::isinf(value))
      text = value < 0 ? "-inf" : "inf";
    else
    {
      char buffer[64];
      // 17 significant digits are enough to tell any two doubles apart, so even the smallest
      // change gives another text; 0.1 becomes 0.10000000000000001.
      std::snprintf(buffer, sizeof(buffer), "%.*g", 17, value);
      text = buffer;
    }
  }
  else if (auto *spinBox = qobject_cast<QSpinBox *>(control))
    text = std::to_string(spinBox->value());
  else
    return true;

  // The object name is the key, so each spin box needs a name of its own; two boxes with the same
  // name would overwrite each other's entry.
  const QString key = control->objectName();
  const auto it = m_LastControlValues.find(key);
  // The first report only stores the value. With a start value of 25, the emit in
  // CreateQtPartControl stores "25" and gives false, an edit to 30 gives true, and leaving the box
  // at 30 gives false again.
  if (it == m_LastControlValues.end())
  {
    m_LastControlValues.emplace(key, text);
    return false;
  }
  if (it->second == text)
    return false;
  it->second = text;
  return true;
}

// --- Tracking run ----------------------------------------------------------

bool QvornStreamlineTrackingView::CheckInputKinds()
{
  // Needs at least one input and a form; StartTracking checks both first.
  const vorn::BaseData *first = m_InputImageNodes.front()->GetData();
  if (!IsModelImage(first))
  {
    QvornDialogs::Information("Information", DwiNotTrackedText);
    return false;
  }
  // Deterministic tensor tracking is the one case that reads every selected image, so all of them
  // must be tensors. In the other cases the handler is built from the first image alone.
  if (dynamic_cast<const vorn::TensorImage *>(first) != nullptr && m_Form->m_ModeBox->currentIndex() != 1)
    for (const vorn::DataNode::Pointer &node : m_InputImageNodes)
      if (dynamic_cast<const vorn::TensorImage *>(node->GetData()) == nullptr)
      {
        QvornDialogs::Information("Information",
                                  "Deterministic tensor tractography uses tensor images only. Please select "
                                  "tensor images alone.");
        return false;
      }
  return true;
}

// Fills m_TrackingHandler, or keeps the one that is there: building it converts whole images, so
// it is reused until DeleteTrackingHandler drops it after a change of input, FA image or mode.
// False means that the user has been told why and the start must end; a failed conversion throws.
bool QvornStreamlineTrackingView::PrepareTrackingHandler(const itk::Image<float, 3> *fa)
{
  auto &f = *m_Form;
  vorn::BaseData *first = m_InputImageNodes.front()->GetData();
  // Read before anything is built: true means that there was no handler yet. The catch block uses
  // it to discard what this call made while leaving an older handler alone.
  const bool created = !m_TrackingHandler;
  try
  {
    if (dynamic_cast<vorn::TensorImage *>(first) != nullptr && f.m_ModeBox->currentIndex() == 1)
    {
      if (m_InputImageNodes.size() > 1)
      {
        QvornDialogs::Information("Information",
                                  "Probabilistic tensor tractography is only implemented for single-tensor mode!");
        return false;
      }
      if (!m_TrackingHandler)
      {
        // The handler is set up in a local pointer and moved into the member last, so an exception
        // in between leaves no half-filled handler behind.
        auto handler = std::make_unique<vorn::TrackingHandlerOdf>();
        auto toOdf = itk::TensorImageToOdfImageFilter<float, float>::New();
        toOdf->SetInput(vorn::convert::GetItkTensorFromTensorImage(dynamic_cast<vorn::Image *>(first)));
        toOdf->Update();
        handler->SetOdfImage(toOdf->GetOutput());
        if (fa != nullptr)
          handler->SetGfaImage(fa);
        m_TrackingHandler = std::move(handler);
      }
      // Also done for a reused handler, so the mark is present at each start in this mode.
      if (auto *odfHandler = dynamic_cast<vorn::TrackingHandlerOdf *>(m_TrackingHandler.get()))
        odfHandler->SetIsOdfFromTensor(true);
    }
    else if (dynamic_cast<vorn::TensorImage *>(first) != nullptr)
    {
      if (!m_TrackingHandler)
      {
        auto handler = std::make_unique<vorn::TrackingHandlerTensor>();
        // The handler takes one tensor per input image; CheckInputKinds has made sure that each of
        // them is a tensor image.
        for (const vorn::DataNode::Pointer &node : m_InputImageNodes)
          handler->AddTensorImage(
            vorn::convert::GetItkTensorFromTensorImage(dynamic_cast<vorn::Image *>(node->GetData())).GetPointer());
        if (fa != nullptr)
          handler->SetFaImage(fa);
        m_TrackingHandler = std::move(handler);
      }
    }
    else if (dynamic_cast<vorn::OdfImage *>(first) != nullptr || dynamic_cast<vorn::ShImage *>(first) != nullptr)
    {
      if (!m_TrackingHandler)
      {
        auto handler = std::make_unique<vorn::TrackingHandlerOdf>();
        auto *image = dynamic_cast<vorn::Image *>(first);
        // Both kinds end as ITK ODF images in the same handler type; only the conversion differs.
        if (dynamic_cast<vorn::ShImage *>(first) != nullptr)
          handler->SetOdfImage(vorn::convert::GetItkOdfFromShImage(image).GetPointer());
        else
          handler->SetOdfImage(vorn::convert::GetItkOdfFromOdfImage(image).GetPointer());
        if (fa != nullptr)
          handler->SetGfaImage(fa);
        m_TrackingHandler = std::move(handler);
      }
    }
    else if (!m_TrackingHandler)
    {
      // What is left here is a peak image: CheckInputKinds lets model images through only, and the
      // branches above took the other three kinds. The cast below relies on that.
      auto handler = std::make_unique<vorn::TrackingHandlerPeaks>();
      handler->SetPeakImage(dynamic_cast<vorn::PeakImage *>(first)->GetItkPeakImage().GetPointer());
      m_TrackingHandler = std::move(handler);
    }
  }
  catch (const std::exception &e)
  {
    if (created)
      m_TrackingHandler.reset();
    // The inner error is wrapped so that the message names the input node and says what to select
    // instead.
    throw std::runtime_error(QString("Input image %1: it cannot be tracked (%2). Select a tensor, ODF, "
                                     "spherical-harmonic or peak image in the data manager.")
                               .arg(Quoted(m_InputImageNodes.front()), QvornSlotGuard::Description(e))
                               .toStdString());
  }
  return true;
}

// The slot behind Start and behind the automatic reruns. StartTracking reports bad input by
// throwing, and Qt does not support exceptions that leave a slot.
void QvornStreamlineTrackingView::DoFiberTracking()
{
  // A refused start names the input at fault; nothing is added and the view stays idle.
  QvornSlotGuard::Run("DoFiberTracking", "Streamline Tractography", [this]() { this->StartTracking(); });
}

// Works in three stages: conditions and image checks, then the set-up of the tracker, then the
// start of the thread. The busy state is set only at the end, so each return or exception before
// that leaves the view idle.
void QvornStreamlineTrackingView::StartTracking()
{
  if (!m_Form)
    return;
  auto &f = *m_Form;
  // A snapshot of the form: edits made while the run is active do not reach it.
  std::shared_ptr<ParametersType> parameters = this->GetParametersFromGui();
  if (m_InputImageNodes.empty())
  {
    QvornDialogs::Information("Information",
                              "Please select an input image in the datamaneger (tensor, ODF, peak or dMRI image)!");
    return;
  }
  const bool interactive = f.m_InteractiveBox->isChecked();
  // These cases are ignored without a message, because the interactive slots may well call at such
  // moments, for instance when the crosshair moves during a run.
  if (m_TrackingRunning || !m_Visible || (interactive && m_SeedPoints.empty()))
    return;
  if (!this->CheckInputKinds())
    return;

  // Every optional image is checked before the run starts. An input whose
  // selector is disabled is not used: the target without an endpoint rule,
  // the seed image while the sphere seeds (unless the rule needs it).
  const auto constraint = parameters->m_EpConstraints;
  // Two cases: a static run always reads the seed selector, while an interactive run reads it only
  // for EPS_IN_SEED_AND_TARGET, which needs a seed region for the endpoints. In any other
  // interactive run a seed image left in the selector cannot stop the start.
  const bool useSeedImage = !interactive || constraint == ParametersType::EPS_IN_SEED_AND_TARGET;
  const vorn::DataNode::Pointer seedNode =
    useSeedImage ? f.m_SeedImageSelectionWidget->GetSelectedNode() : vorn::DataNode::Pointer();
  const vorn::DataNode::Pointer targetNode = constraint != ParametersType::NONE
                                               ? f.m_TargetImageSelectionWidget->GetSelectedNode()
                                               : vorn::DataNode::Pointer();
  const ItkFloatImageType::Pointer seed = RoiImage(seedNode, SeedInput);
  const ItkFloatImageType::Pointer mask = RoiImage(f.m_MaskImageSelectionWidget->GetSelectedNode(), MaskInput);
  const ItkFloatImageType::Pointer stop = RoiImage(f.m_StopImageSelectionWidget->GetSelectedNode(), StopInput);
  const ItkFloatImageType::Pointer exclusion =
    RoiImage(f.m_ExclusionImageSelectionWidget->GetSelectedNode(), ExclusionInput);
  const ItkFloatImageType::Pointer target = RoiImage(targetNode, TargetInput);
  const ItkFloatImageType::Pointer fa = RoiImage(f.m_FaImageSelectionWidget->GetSelectedNode(), FaInput);

  // Each run gets a fresh filter, so nothing set for the last run carries over. Replacing the old
  // one is possible because m_TrackingRunning was tested above.
  m_Tracker = itk::StreamlineTrackingFilter::New();
  if (!this->PrepareTrackingHandler(fa))
    return;

  if (interactive)
    m_Tracker->SetSeedPoints(m_SeedPoints);
  // A null image stands for an input that is not used.
  m_Tracker->SetSeedImage(seed);
  m_Tracker->SetMaskImage(mask);
  m_Tracker->SetStopImage(stop);
  m_Tracker->SetTargetImage(target);
  m_Tracker->SetExclusionImage(exclusion);

  const vorn::DataNode::Pointer priorNode = f.m_PriorImageSelectionWidget->GetSelectedNode();
  if (priorNode.IsNotNull())
  {
    if (dynamic_cast<vorn::PeakImage *>(priorNode->GetData()) == nullptr)
      throw std::runtime_error(QString("Prior peak image: %1 is no peak image; choose a peak image or '--'.")
                                 .arg(Quoted(priorNode))
                                 .toStdString());
    // The prior needs its own parameter object: its flips are written into m_FlipX, m_FlipY and
    // m_FlipZ below and would change the flips of the main input if both shared one.
    std::shared_ptr<ParametersType> priorParameters = this->GetParametersFromGui();
    // The converted prior is kept between runs and rebuilt only for another node or after
    // DeleteTrackingHandler.
    if (priorNode != m_PriorNode || !m_TrackingPriorHandler)
    {
      using PeakImageType = itk::Image<float, 4>;
      auto toItk = vorn::ImageToItk<PeakImageType>::New();
      toItk->SetCopyMemFlag(true);
      toItk->SetInput(dynamic_cast<vorn::Image *>(priorNode->GetData()));
      toItk->Update();
      auto handler = std::make_unique<vorn::TrackingHandlerPeaks>();
      handler->SetPeakImage(toItk->GetOutput());
      m_TrackingPriorHandler = std::move(handler);
      m_PriorNode = priorNode;
    }
    priorParameters->m_FlipX = f.m_PriorFlipXBox->isChecked();
    priorParameters->m_FlipY = f.m_PriorFlipYBox->isChecked();
    priorParameters->m_FlipZ = f.m_PriorFlipZBox->isChecked();
    m_TrackingPriorHandler->SetParameters(priorParameters);
    m_Tracker->SetTrackingPriorHandler(m_TrackingPriorHandler.get());
  }
  else
    m_Tracker->SetTrackingPriorHandler(nullptr);

  if (constraint != ParametersType::NONE)
  {
    // An endpoint rule cannot be applied without the regions it refers to, so the start ends here
    // with a message while the view is still idle.
    if (target.IsNull())
    {
      QvornDialogs::Information("Error", "Endpoint constraints are used but no target image is set!");
      return;
    }
    if (constraint == ParametersType::EPS_IN_SEED_AND_TARGET && seed.IsNull())
    {
      QvornDialogs::Information(
        "Error", "Endpoint constraint EPS_IN_SEED_AND_TARGET is used but no target or no seed image is set!");
      return;
    }
  }

  parameters->m_Compression = CompressionError(m_InputImageNodes.front()->GetData());

  m_Tracker->SetParameters(parameters);
  // The tracker gets a raw pointer and the view stays the owner, which is why
  // DeleteTrackingHandler waits while a run is active.
  m_Tracker->SetTrackingHandler(m_TrackingHandler.get());
  m_Tracker->SetBatchMode(!interactive);
  // Kept for the result, which is named after this node and placed below it, even if the selection
  // changes in the meantime.
  m_InputNode = m_InputImageNodes.front();
  m_RunFailed = false;
  m_RunError.clear();
  // Has to come before the thread starts, so that nothing in between can start a second run or
  // delete the handlers.
  this->SetBusyState(true);
  m_TrackingThread.start(QThread::LowestPriority);
}

void QvornStreamlineTrackingView::BeforeThread()
{
  // The status text is refreshed once per second, which is often enough to read and costs the
  // tracker little.
  m_TrackingTimer->start(1000);
}

void QvornStreamlineTrackingView::StopTractography()
{
  // Only a request: the thread ends when Update returns, and AfterThread then handles the outcome
  // as it does for any other run.
  if (m_Tracker.IsNotNull())
    m_Tracker->SetStopTracking(true);
}

void QvornStreamlineTrackingView::DeleteTrackingHandler()
{
  // The tracker still holds pointers to the handlers. The deletion is noted and made up for by
  // AfterThread.
  if (m_TrackingRunning)
  {
    m_DeferredHandlerDelete = true;
    return;
  }
  if (!m_TrackingHandler)
    return;
  // The prior handler goes too, and the cleared m_PriorNode matches that: the next start converts
  // the prior image anew.
  m_TrackingPriorHandler.reset();
  m_TrackingHandler.reset();
  m_DeferredHandlerDelete = false;
  m_PriorNode = nullptr;
}

// --- Results ---------------------------------------------------------------

void QvornStreamlineTrackingView::AddResultNode(vorn::BaseData *data,
                                                const std::string &name,
                                                bool probabilityMap,
                                                bool interactive)
{
  // Half the smallest voxel edge: 2 mm voxels give a slice thickness of 1 mm.
  const float thickness = m_Tracker->GetParameters()->GetMinVoxelSizeMm() / 2.0f;
  vorn::DataNode::Pointer node;
  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  // Interactive runs share one node, and each result replaces the data of the last one. Otherwise
  // every move of the seed region would leave another node in the data manager.
  if (interactive)
  {
    // A result node the user removed counts as none: the result would not show.
    if (m_InteractiveResultNode.IsNull() || !storage->Exists(m_InteractiveResultNode))
    {
      m_InteractiveResultNode = vorn::DataNode::New();
      m_InteractiveResultNode->SetName("Interactive");
      storage->Add(m_InteractiveResultNode);
    }
    node = m_InteractiveResultNode;
  }
  else
  {
    node = vorn::DataNode::New();
    node->SetName(this->UniqueNodeName(name));
  }
  node->SetData(data);
  if (probabilityMap)
  {
    auto table = vorn::LookupTable::New();
    table->SetType(static_cast<vorn::LookupTable::LookupTableType>(4));
    node->SetProperty("LookupTable", vorn::LookupTableProperty::New(table));
    // Half transparent, so that the image below the map stays visible.
    node->SetProperty("opacity", vorn::FloatProperty::New(0.5f));
  }
  if (!probabilityMap || interactive)
    node->SetProperty("Fiber2DSliceThickness", vorn::FloatProperty::New(thickness));
  if (interactive)
  {
    // There may be no open render window, and then there is nothing to redraw.
    if (vorn::IRenderWindowPart *part = this->GetRenderWindowPart())
      part->RequestUpdate();
  }
  else // an input removed during the run leaves the result at the top
    storage->Add(node, storage->Exists(m_InputNode) ? m_InputNode.GetPointer() : nullptr);
}

// Needs the tracker with its parameters, the input node and the form; AfterThread checks all of
// them before the call.
void QvornStreamlineTrackingView::AddRunResult()
{
  const bool interactive = m_Form->m_InteractiveBox->isChecked();
  const std::shared_ptr<ParametersType> parameters = m_Tracker->GetParameters();
  const std::string inputName = m_InputNode->GetName();
  vorn::BaseData *inputData = m_InputNode->GetData();
  // The run's own parameters are asked, not the check box, as the box may have been changed since
  // the start.
  if (parameters->m_OutputProbMap)
  {
    itk::StreamlineTrackingFilter::ItkDoubleImgType::Pointer map = m_Tracker->GetOutputProbabilityMap();
    if (map.IsNull())
      return;
    vorn::Image::Pointer image = vorn::Image::New();
    image->InitializeByItk(map.GetPointer());
    image->SetVolume(map->GetBufferPointer());
    vorn::DiffusionPropertyHelper::CopyDICOMProperties(inputData, image);
    this->AddResultNode(image, "ProbabilityMap_" + inputName, true, interactive);
    return;
  }

  vtkSmartPointer<vtkPolyData> fibers = m_Tracker->GetFiberPolyData();
  // Missing poly data, a missing line array and an array without cells all count as "no fibers".
  const bool hasLines = fibers != nullptr && fibers->GetLines() != nullptr && fibers->GetLines()->GetNumberOfCells() > 0;
  // In interactive mode an empty result is normal, for instance with the sphere outside the
  // tissue. It is stored without a warning, so the fibers of the previous position disappear.
  if (!interactive && !hasLines)
  {
    WarningWithDetails(
      "Warning",
      "No fiberbundle was generated!",
      "No fibers were generated using the chosen parameters. Typical reasons are:\n\n- Cutoff too high. Some images "
      "feature very low FA/GFA/peak size. Try to lower this parameter.\n- Angular threshold too strict. Try to "
      "increase this parameter.\n- A small step sizes also means many steps to go wrong. Especially in the case of "
      "probabilistic tractography. Try to adjust the angular threshold.\n- In case of probabilistic tractography, "
      "try to increase the parameter for ODF sharpening (for ODF and tensor tractography) or decrease the peak "
      "jitter (for peak tracking).");
    return;
  }
  vorn::FiberBundle::Pointer bundle = vorn::FiberBundle::New(fibers.GetPointer());
  if (inputData != nullptr)
    bundle->SetTrackVisHeader(inputData->GetGeometry(0));
  // The error is in mm, a tenth of the smallest input spacing. An empty bundle is not compressed.
  if (parameters->m_CompressFibers && hasLines)
    bundle->Compress(parameters->m_Compression);
  bundle->ColorFibersByOrientation();
  m_Tracker->SetDicomProperties(bundle);
  vorn::DiffusionPropertyHelper::CopyDICOMProperties(inputData, bundle);
  this->AddResultNode(bundle, "FiberBundle_" + inputName + "_Streamline", false, interactive);
}

void QvornStreamlineTrackingView::AfterThread()
{
  // Reached through finished() after each run, whether complete, stopped or failed.
  // m_TrackingRunning is still set during the first part, so no new run can start while the
  // warning box is open.
  m_TrackingTimer->stop();
  if (m_RunFailed)
    QvornDialogs::Warning("Streamline Tractography",
                          QString("Tractography failed: %1").arg(QString::fromStdString(m_RunError)));
  else if (m_Tracker.IsNotNull() && m_Tracker->GetParameters() && m_InputNode.IsNotNull() && m_Form)
    this->AddRunResult();

  // White means that tracking has ended, also after a failure. The node is null if interactive
  // mode was never on or was left during the run.
  if (m_InteractiveSeedNode.IsNotNull())
    m_InteractiveSeedNode->SetProperty("color", vorn::ColorProperty::New(1.0f, 1.0f, 1.0f));
  // The order matters: with the busy flag still set, DeleteTrackingHandler would only defer again,
  // and UpdateGui would keep Start disabled.
  this->SetBusyState(false);
  if (m_DeferredHandlerDelete)
    this->DeleteTrackingHandler();
  this->UpdateGui();
}

// --- Interactive seeding ---------------------------------------------------

void QvornStreamlineTrackingView::ToggleInteractive()
{
  if (!m_Form)
    return;
  auto &f = *m_Form;
  // Called first because it swaps the seeding frames and buttons; the controls for static seeding
  // are then switched according to the mode.
  this->UpdateGui();
  const bool interactive = f.m_InteractiveBox->isChecked();
  for (QWidget *widget : {static_cast<QWidget *>(f.m_SeedsPerVoxelBox), static_cast<QWidget *>(f.m_SeedsPerVoxelLabel),
                          static_cast<QWidget *>(f.m_SeedImageSelectionWidget), static_cast<QWidget *>(f.label_6)})
    widget->setEnabled(!interactive);

  if (interactive)
  {
    // Shown once in the life of the view, not each time the mode is switched on.
    if (m_ShowSeedingInfo)
    {
      QvornDialogs::Information(
        "Information",
        "Place and move a spherical seed region anywhere in the image by left-clicking and dragging. If the seed "
        "region is colored red, tracking is in progress. If the seed region is colored white, tracking is "
        "finished.\nPlacing the seed region for the first time in a newly selected dataset might cause a short "
        "delay, since the tracker needs to be initialized.");
      m_ShowSeedingInfo = false;
    }
    // One cursor at a time: switching on twice pushes it once.
    if (!m_CursorPushed)
    {
      QApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
      m_CursorPushed = true;
    }
    QApplication::processEvents();

    // Starts without data: the points are set by the first call of InteractiveSeedChanged. That
    // method takes a null node here as a sign that the mode is off.
    m_InteractiveSeedNode = vorn::DataNode::New();
    m_InteractiveSeedNode->SetProperty("color", vorn::ColorProperty::New(1.0f, 1.0f, 1.0f));
    m_InteractiveSeedNode->SetName("InteractiveSeedRegion");
    m_InteractiveSeedNode->SetProperty("Pointset.2D.shape",
                                       vorn::PointSetShapeProperty::New(vorn::PointSetShapeProperty::CIRCLE));
    this->GetDataStorage()->Add(m_InteractiveSeedNode);

    m_SliceListener.RenderWindowPartActivated(this->GetRenderWindowPart());
    // UniqueConnection keeps a second switch-on from connecting again, which would start two
    // reactions per crosshair move.
    connect(&m_SliceListener, SIGNAL(SliceChanged()), this, SLOT(OnSliceChanged()), Qt::UniqueConnection);
  }
  else
  {
    // Pop only what was pushed: hiding the view runs this twice.
    if (m_CursorPushed)
    {
      QApplication::restoreOverrideCursor();
      m_CursorPushed = false;
    }
    QApplication::processEvents();
    // Only the view's references are dropped. Result and seed region stay in the data storage, and
    // the next interactive session creates nodes of its own.
    m_InteractiveResultNode = nullptr;
    m_InteractiveSeedNode = nullptr;
    m_SliceListener.RenderWindowPartActivated(this->GetRenderWindowPart());
    disconnect(&m_SliceListener, SIGNAL(SliceChanged()), this, SLOT(OnSliceChanged()));
  }
}

void QvornStreamlineTrackingView::InteractiveSeedChanged(bool posChanged)
{
  // Asked first in every case, because the call also records the new value of the spin box.
  const bool changed = this->ControlValueChanged(this->sender());
  if (!changed && !posChanged)
    return;
  if (m_TrackingRunning || !m_Visible || !m_Form)
    return;
  auto &f = *m_Form;
  // A moved crosshair always leads to new seeds, whereas a changed radius or number does so only
  // if interactive mode and automatic updates are both on.
  if (!posChanged && (!f.m_InteractiveBox->isChecked() || !f.m_ParamUpdateBox->isChecked()))
    return;
  // The seeds lie around the crosshair of the render windows: without them
  // (or outside interactive mode) there is nothing to update.
  vorn::IRenderWindowPart *part = this->GetRenderWindowPart();
  if (part == nullptr || m_InteractiveSeedNode.IsNull())
    return;

  std::srand(static_cast<unsigned int>(std::time(nullptr)));
  // The list is rebuilt with the crosshair position as its first seed, so even a count of 1 leaves
  // something to track from.
  m_SeedPoints.clear();
  const vorn::Point3D center = part->GetSelectedPosition();
  itk::Point<float, 3> seed;
  for (unsigned int d = 0; d < 3; ++d)
    seed[d] = static_cast<float>(center[d]);
  m_SeedPoints.push_back(seed);

  const float radius = static_cast<float>(f.m_SeedRadiusBox->value());
  const int count = f.m_NumSeedsBox->value();
  auto points = vorn::PointSet::New();
  points->InsertPoint(0, center);
  // The point is drawn with the diameter of the sphere: a radius of 2 gives a size of 4.
  m_InteractiveSeedNode->SetProperty("pointsize", vorn::FloatProperty::New(2 * radius));
  m_InteractiveSeedNode->SetProperty("point 2D size", vorn::FloatProperty::New(2 * radius));
  m_InteractiveSeedNode->SetData(points);

  // Starts at 1 because the center is already in the list: a count of 50 gives the center and 49
  // points around it.
  for (int i = 1; i < count; ++i)
  {
    double v[3];
    // Each component is a whole number from -500 to 499.
    for (double &component : v)
      component = static_cast<double>(std::rand() % 1000 - 500);
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (unsigned int d = 0; d < 3; ++d)
    {
      // Scaling to unit length puts the seed on the surface of the sphere, not inside it. For v =
      // (300, 0, 400) the length is 500 and the direction (0.6, 0, 0.8), so a radius of 2 moves
      // the seed by (1.2, 0, 1.6). If all three components are 0, the division is avoided and the
      // seed falls on the center.
      const double direction = length >= std::numeric_limits<double>::epsilon() ? v[d] / length : 0.0;
      seed[d] = static_cast<float>(center[d] + static_cast<double>(radius) * direction);
    }
    m_SeedPoints.push_back(seed);
  }
  // Red while the run is active; AfterThread turns it white again.
  m_InteractiveSeedNode->SetProperty("color", vorn::ColorProperty::New(1.0f, 0.0f, 0.0f));
  this->DoFiberTracking();
}

void QvornStreamlineTrackingView::OnSliceChanged()
{
  // True says that the position has changed, so new seeds are placed whatever the spin boxes
  // report.
  this->InteractiveSeedChanged(true);
}

void QvornStreamlineTrackingView::OnParameterChanged()
{
  // Done for each signal, as the change may enable or disable other controls. A rerun needs more:
  // a value that really changed, interactive mode and automatic updates.
  this->UpdateGui();
  if (!m_Form)
    return;
  if (this->ControlValueChanged(this->sender()) && m_Form->m_InteractiveBox->isChecked() &&
      m_Form->m_ParamUpdateBox->isChecked())
    this->DoFiberTracking();
}

void QvornStreamlineTrackingView::OutputStyleSwitched()
{
  // Fibers and maps carry different display properties, such as the lookup table and opacity,
  // which would stick to a shared node. Removing it makes AddResultNode create a new one for the
  // next interactive result.
  if (m_InteractiveResultNode.IsNull())
    return;
  this->GetDataStorage()->Remove(m_InteractiveResultNode);
  m_InteractiveResultNode = nullptr;
}
