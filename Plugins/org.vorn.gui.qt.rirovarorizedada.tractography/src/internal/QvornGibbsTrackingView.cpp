/*
 * Runs a global fiber tracking on an ODF or tensor image in a thread of its own and puts the
 * resulting fiber bundle into the data storage. StartGibbsTracking converts the inputs and copies
 * the parameters before the thread starts; the worker then builds a filter from them and blocks in
 * its update. Meanwhile a timer in the GUI thread reads the filter's counters and may ask it for
 * intermediate fibers. AfterThread publishes the final result once the thread has finished. The
 * filter pointer is shared by both threads behind a mutex, and stop and build requests reach the
 * running filter through its flags.
 */
#include "QvornGibbsTrackingView.h"

#include "QvornDataStorageComboBoxWithSelectNone.h"
#include "QvornDialogs.h"
#include "QvornSlotGuard.h"
#include "QvornGibbsTrackingViewControls.h"
#include "QvornViewSite.h"

#include "vornBoolProperty.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornException.h"
#include "vornIOUtil.h"
#include "vornImageCast.h"
#include "vornLog.h"
#include "vornNodePredicateAnd.h"
#include "vornNodePredicateDimension.h"
#include "vornNodePredicateOr.h"
#include "vornNodePredicateProperty.h"
#include "vornStringProperty.h"
#include "vornTNodePredicateDataType.h"

#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

#include <tinyxml2.h>
#include <vtkPolyData.h>

#include <cmath>
#include <cstdlib>

const std::string QvornGibbsTrackingView::VIEW_ID = "org.vorn.views.gibbstracking";

namespace
{
  // Shared by the save and load dialogs, so both offer the same files.
  const char *const GtpFilter = "Global Tracking Parameters (*.gtp)";

  /** 6 significant digits, the shorter of fixed and exponent notation. */
  QString Number(double value) { return QString::number(value, 'g', 6); }

  /** A number from a text: 0 when it is none. */
  double ParseNumber(const char *text)
  {
    // Null is what tinyxml2 returns for an absent attribute, so a missing parameter counts as 0.
    if (text == nullptr)
      return 0.0;
    bool ok = false;
    const double value = QString(text).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
  }

  /** The slider position for a parameter value; the slider clamps it. */
  int SliderPosition(double value, double factor)
  {
    // Rounding is needed because decimal fractions are not exact: 0.29 * 100 is
    // 28.999999999999996, which a plain cast would turn into 28.
    const double position = std::round(value * factor);
    // Converting a double beyond the range of int is undefined, so the position is limited to a
    // billion either way, which an int still holds.
    return position > 1e9 ? 1000000000 : position < -1e9 ? -1000000000 : static_cast<int>(position);
  }
} // namespace

// The worker is a member of the view and is built during the view's construction, so it may only
// store the pointer here.
QvornTrackingWorker::QvornTrackingWorker(QvornGibbsTrackingView *view) : m_View(view) {}

// Executes in the tracking thread and reads the view's inputs and m_RunParameters without a lock.
// That works because StartGibbsTracking sets them before it starts the thread and refuses to run
// again while the thread is alive.
void QvornTrackingWorker::run()
{
  QvornGibbsTrackingView *view = m_View;
  auto filter = QvornGibbsTrackingView::FilterType::New();
  // The filter is made known before Update, which returns only at the end of the run; until then
  // this pointer is the GUI thread's way to read progress and to request a stop.
  view->SetFilter(filter);
  // One of the ODF and tensor images is null, depending on the input type, and the mask is null
  // when none was chosen.
  filter->SetOdfImage(view->m_ItkOdfImage);
  filter->SetTensorImage(view->m_ItkTensorImage);
  filter->SetMaskImage(view->m_MaskImage);
  const QvornGibbsTrackingView::Parameters &p = view->m_RunParameters;
  filter->SetStartTemperature(p.startTemperature);
  filter->SetEndTemperature(p.endTemperature);
  filter->SetIterations(p.iterations);
  filter->SetParticleWeight(p.particleWeight);
  filter->SetParticleWidth(p.particleWidth);
  filter->SetParticleLength(p.particleLength);
  filter->SetInExBalance(p.inExBalance);
  filter->SetMinFiberLength(p.minFiberLength);
  filter->SetCurvatureThreshold(p.curvatureThreshold);
  filter->SetRandomSeed(p.randomSeed);
  // Nothing may leave this thread: a failure is logged and recorded, and
  // AfterThread reports the run as aborted.
  try
  {
    filter->Update();
  }
  catch (const std::exception &e)
  {
    VORN_ERROR << "Internal error occured: " << e.what() << "\nAborting";
    // Written before quit() and evaluated in AfterThread, which runs only after the thread has
    // finished.
    view->m_RunFailed = true;
  }
  catch (...)
  {
    VORN_ERROR << "Internal error occured: unknown exception\nAborting";
    view->m_RunFailed = true;
  }
  // The thread runs an event loop, which would go on waiting after this slot returns. Ending it
  // emits finished(), which leads to AfterThread; without it the view would refuse each later
  // start.
  view->m_TrackingThread.quit();
}

QvornGibbsTrackingView::QvornGibbsTrackingView() : m_TrackingWorker(this)
{
  // This makes the started() connection deliver run() in the tracking thread. The view itself
  // stays in the GUI thread, so its slots are queued there.
  m_TrackingWorker.moveToThread(&m_TrackingThread);
  // BeforeThread and run() execute in different threads and may overlap. BeforeThread still comes
  // before AfterThread, since both are queued to the GUI thread in the order of their signals.
  connect(&m_TrackingThread, SIGNAL(started()), this, SLOT(BeforeThread()));
  connect(&m_TrackingThread, SIGNAL(started()), &m_TrackingWorker, SLOT(run()));
  connect(&m_TrackingThread, SIGNAL(finished()), this, SLOT(AfterThread()));
  // Progress, and intermediate fibers where they are wanted, are refreshed once a second.
  m_MonitorTimer.setInterval(1000);
  connect(&m_MonitorTimer, SIGNAL(timeout()), this, SLOT(TimerUpdate()));
}

QvornGibbsTrackingView::~QvornGibbsTrackingView()
{
  // The thread must have ended before the members go: run() uses the view up to its last line, and
  // destroying a running QThread brings the program down.
  m_MonitorTimer.stop();
  if (FilterType::Pointer filter = this->GetFilter())
    filter->SetAbortTracking(true);
  // The thread may not have fetched its filter yet: it still ends, since the
  // filter clears a stop request only when it starts, and the view asks again.
  while (m_TrackingThread.isRunning())
  {
    if (FilterType::Pointer filter = this->GetFilter())
      filter->SetAbortTracking(true);
    // Waits at most 20 ms at a time, so the stop request is repeated until the worker has
    // published its filter and seen it.
    m_TrackingThread.wait(20);
  }
}

// Returns a counted reference taken under the lock, so a caller's filter stays alive even when
// SetFilter replaces it in the meantime. Callers should fetch it once and keep using that copy.
QvornGibbsTrackingView::FilterType::Pointer QvornGibbsTrackingView::GetFilter() const
{
  std::lock_guard<std::mutex> lock(m_FilterMutex);
  return m_Filter;
}

// Called from both threads: the worker sets the new filter, the GUI thread clears it.
void QvornGibbsTrackingView::SetFilter(FilterType *filter)
{
  std::lock_guard<std::mutex> lock(m_FilterMutex);
  m_Filter = filter;
}

void QvornGibbsTrackingView::CreateQtPartControl(QWidget *parent)
{
  // A second call would connect each signal again, and every click would then run its slot twice.
  if (m_Controls)
    return;
  m_Controls = std::make_unique<Ui::QvornGibbsTrackingViewControls>();
  m_Controls->setupUi(parent);
  // Brings the visibility of the advanced frame in line with the checkbox's initial state.
  this->AdvancedSettings();

  connect(m_Controls->m_TrackingStart, SIGNAL(clicked()), this, SLOT(StartGibbsTracking()));
  connect(m_Controls->m_TrackingStop, SIGNAL(clicked()), this, SLOT(StopGibbsTracking()));
  // The slider slots only rewrite the label beside the slider. The values themselves are read from
  // the sliders when a run starts or parameters are saved.
  connect(m_Controls->m_ParticleWidthSlider, SIGNAL(valueChanged(int)), this, SLOT(SetParticleWidth(int)));
  connect(m_Controls->m_ParticleLengthSlider, SIGNAL(valueChanged(int)), this, SLOT(SetParticleLength(int)));
  connect(m_Controls->m_ParticleWeightSlider, SIGNAL(valueChanged(int)), this, SLOT(SetParticleWeight(int)));
  connect(m_Controls->m_StartTempSlider, SIGNAL(valueChanged(int)), this, SLOT(SetStartTemp(int)));
  connect(m_Controls->m_EndTempSlider, SIGNAL(valueChanged(int)), this, SLOT(SetEndTemp(int)));
  connect(m_Controls->m_InExBalanceSlider, SIGNAL(valueChanged(int)), this, SLOT(SetInExBalance(int)));
  connect(m_Controls->m_FiberLengthSlider, SIGNAL(valueChanged(int)), this, SLOT(SetFiberLength(int)));
  connect(m_Controls->m_CurvatureThresholdSlider, SIGNAL(valueChanged(int)), this, SLOT(SetCurvatureThreshold(int)));
  connect(m_Controls->m_RandomSeedSlider, SIGNAL(valueChanged(int)), this, SLOT(SetRandomSeed(int)));
  connect(m_Controls->m_AdvancedSettingsCheckbox, SIGNAL(clicked()), this, SLOT(AdvancedSettings()));
  connect(m_Controls->m_SaveTrackingParameters, SIGNAL(clicked()), this, SLOT(SaveTrackingParameters()));
  connect(m_Controls->m_LoadTrackingParameters, SIGNAL(clicked()), this, SLOT(LoadTrackingParameters()));
  connect(m_Controls->m_OutputFileButton, SIGNAL(clicked()), this, SLOT(SetOutputFile()));

  // ODF and tensor images made from one DWI share its name: the entries say which is which.
  m_Controls->m_InputImageBox->SetShowKinds(true);
  m_Controls->m_InputImageBox->SetDataStorage(this->GetDataStorage());
  m_Controls->m_InputImageBox->SetPredicate(vorn::NodePredicateOr::New(
    vorn::TNodePredicateDataType<vorn::OdfImage>::New(), vorn::TNodePredicateDataType<vorn::TensorImage>::New()));
  m_Controls->m_MaskImageBox->SetDataStorage(this->GetDataStorage());
  // The entry for running without a mask; the selected node is then null.
  m_Controls->m_MaskImageBox->SetZeroEntryText("--");
  // Offers only 3-D images that carry the property "binary" with the value true.
  m_Controls->m_MaskImageBox->SetPredicate(vorn::NodePredicateAnd::New(
    vorn::NodePredicateProperty::New("binary", vorn::BoolProperty::New(true)),
    vorn::NodePredicateAnd::New(vorn::TNodePredicateDataType<vorn::Image>::New(),
                                vorn::NodePredicateDimension::New(3))));
  connect(m_Controls->m_MaskImageBox, SIGNAL(currentIndexChanged(int)), this, SLOT(UpdateGUI()));
  connect(m_Controls->m_InputImageBox, SIGNAL(currentIndexChanged(int)), this, SLOT(UpdateGUI()));
  // The box took its first image while it was filled, before the
  // connections: Start, its tooltip and the data manager's mark come with
  // that value from the first show (without one the form keeps its start).
  if (m_Controls->m_InputImageBox->GetSelectedNode().IsNotNull())
    this->UpdateGUI();
}

void QvornGibbsTrackingView::SetFocus()
{
  if (m_Controls)
    m_Controls->m_TrackingStart->setFocus(Qt::OtherFocusReason);
}

void QvornGibbsTrackingView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                                const QList<vorn::DataNode::Pointer> &nodes)
{
  // The selection may change before the controls have been created.
  if (!m_Controls)
    return;
  // The input follows the data manager where it selects an ODF or tensor
  // image; not while a run uses the current one.
  if (!m_ThreadIsRunning)
    m_Controls->m_InputImageBox->SelectFirstListed(nodes);
  // Needed even when the box keeps its node, because the mark in the data manager also depends on
  // what is selected there.
  this->UpdateGUI();
}

// Removing the image being tracked stops the run. StopGibbsTracking clears m_TrackingNode, so a
// further removal notice no longer matches.
void QvornGibbsTrackingView::NodeRemoved(const vorn::DataNode *node)
{
  if (m_ThreadIsRunning && node != nullptr && node == m_TrackingNode.GetPointer())
    this->StopGibbsTracking();
}

QString QvornGibbsTrackingView::FormatTrackingTime(unsigned long long seconds)
{
  // 3725 seconds give "1h 2m 5s"; the parts are not padded with zeros.
  return QString("%1h %2m %3s").arg(seconds / 3600).arg((seconds % 3600) / 60).arg(seconds % 60);
}

// Both counts must start from the same iteration. With step 5000, iterations 20000 and 10 seconds
// of a running tracking, the rate is 500 and the remaining 15000 take 30 seconds: "500
// iterations/s, 0h 0m 30s left".
QString QvornGibbsTrackingView::FormatSpeed(double step, double iterations, double seconds, bool running)
{
  // Until something has been measured there is no rate, and the divisions below need one above
  // zero.
  if (seconds <= 0 || step <= 0)
    return "-";
  const double rate = step / seconds;
  QString text = QLocale::c().toString(rate, 'f', 0) + " iterations/s";
  if (running && iterations > step)
  {
    // The comparison with 3.2e7 seconds, about 370 days, comes before the cast, so a huge estimate
    // is never converted to an integer.
    const double left = (iterations - step) / rate;
    // Beyond a year the figure says no more than that the run will not end.
    text += left < 3.2e7 ? ", " + FormatTrackingTime(static_cast<unsigned long long>(left + 0.5)) + " left"
                         : QString(", more than a year left");
  }
  return text;
}

// Turns the integer slider positions into the filter's units. Each divisor has to agree with the
// one in the matching label slot, in SaveTrackingParameters and with the factor used for loading.
QvornGibbsTrackingView::Parameters QvornGibbsTrackingView::GetParameters() const
{
  Parameters p;
  p.startTemperature = static_cast<float>(m_Controls->m_StartTempSlider->value()) / 100.0f;
  // Position 10 means 0.1 here, but 0.001 for the end temperature, whose steps are a hundred times
  // finer.
  p.endTemperature = static_cast<float>(m_Controls->m_EndTempSlider->value()) / 10000.0f;
  // A text field rather than a slider, so exponent notation such as "1e7" works; text that is no
  // number gives 0.
  p.iterations = m_Controls->m_IterationsBox->text().toDouble();
  // Position 0 of the weight, width and length sliders means "auto": the filter estimates the
  // value, and AfterThread reads the estimate back.
  p.particleWeight = static_cast<float>(m_Controls->m_ParticleWeightSlider->value()) / 10000.0f;
  p.particleWidth = static_cast<float>(m_Controls->m_ParticleWidthSlider->value()) / 10.0f;
  p.particleLength = static_cast<float>(m_Controls->m_ParticleLengthSlider->value()) / 10.0f;
  p.inExBalance = static_cast<float>(m_Controls->m_InExBalanceSlider->value()) / 10.0f;
  p.minFiberLength = m_Controls->m_FiberLengthSlider->value();
  // The slider holds an angle in degrees, the filter gets its cosine: 45 degrees become 0.7071,
  // and a larger angle gives a smaller threshold.
  p.curvatureThreshold =
    static_cast<float>(std::cos(m_Controls->m_CurvatureThresholdSlider->value() * 3.14159265358979323846 / 180.0));
  p.randomSeed = m_Controls->m_RandomSeedSlider->value();
  return p;
}

// Does all work that needs the controls or the data nodes in the GUI thread, then starts the
// worker. Each early return leaves the thread unstarted, so the controls stay usable.
void QvornGibbsTrackingView::StartGibbsTracking()
{
  // The running flag is set once the thread's start has reached this thread;
  // a start in between is refused as well.
  if (m_ThreadIsRunning || m_TrackingThread.isRunning())
  {
    VORN_WARN << "Thread already running!";
    return;
  }
  // A failed run leaves its filter in place. Clearing it here keeps a stop request or the monitor
  // from reaching that old filter before the worker has set the new one.
  this->SetFilter(nullptr);

  const vorn::DataNode::Pointer node = m_Controls->m_InputImageBox->GetSelectedNode();
  if (node.IsNull())
  {
    QvornDialogs::Information("Warning", "Please load and select a Odf image before starting image processing.");
    return;
  }
  // Kept through the whole run, unlike m_TrackingNode, because the result takes its name, geometry
  // and parent from this node.
  m_InputNode = node;
  // Exactly one of the two image pointers is set and the other cleared, so the choice of the
  // conversion below cannot follow an earlier run's type.
  if (auto *odf = dynamic_cast<vorn::OdfImage *>(node->GetData()))
  {
    m_OdfImage = odf;
    m_TensorImage = nullptr;
  }
  else if (auto *tensor = dynamic_cast<vorn::TensorImage *>(node->GetData()))
  {
    m_TensorImage = tensor;
    m_OdfImage = nullptr;
  }
  else
    return;

  // The node that NodeRemoved watches. It is reset on the failing paths below, as no run uses it
  // then.
  m_TrackingNode = node;
  // Nothing from an earlier run may remain: the worker passes all three images to the filter, and
  // a leftover mask would restrict a run started without one.
  m_ItkOdfImage = nullptr;
  m_ItkTensorImage = nullptr;
  m_MaskImage = nullptr;
  try
  {
    if (m_OdfImage.IsNotNull())
    {
      m_ItkOdfImage = ItkOdfImageType::New();
      vorn::CastToItkImage(m_OdfImage.GetPointer(), m_ItkOdfImage);
    }
    else
    {
      m_ItkTensorImage = FilterType::ItkTensorImageType::New();
      vorn::CastToItkImage(m_TensorImage.GetPointer(), m_ItkTensorImage);
    }
  }
  catch (const std::exception &e)
  {
    QvornDialogs::Information("Warning",
                              QString("Input image \"%1\": it cannot be tracked (%2). Choose an ODF or tensor image.")
                                .arg(QString::fromStdString(node->GetName()), QvornSlotGuard::Description(e)));
    m_TrackingNode = nullptr;
    return;
  }

  // Null for the "--" entry, in which case m_MaskImage stays null.
  m_MaskNode = m_Controls->m_MaskImageBox->GetSelectedNode();
  if (m_MaskNode.IsNotNull())
  {
    try
    {
      if (auto *mask = dynamic_cast<vorn::Image *>(m_MaskNode->GetData()))
      {
        m_MaskImage = FilterType::ItkFloatImageType::New();
        vorn::CastToItkImage(mask, m_MaskImage);
      }
    }
    catch (const std::exception &e)
    {
      // Tracking without the mask the user chose would not be what was asked for.
      m_MaskImage = nullptr;
      m_TrackingNode = nullptr;
      QvornDialogs::Information("Warning",
                                QString("Mask image \"%1\": it cannot be used as a mask (%2). Choose a binary "
                                        "3-D image with one value per voxel, or '--'.")
                                  .arg(QString::fromStdString(m_MaskNode->GetName()), QvornSlotGuard::Description(e)));
      return;
    }
  }

  // A snapshot, because widgets may be used only in the GUI thread. Moving a slider after this
  // point affects the next run, not this one.
  m_RunParameters = this->GetParameters();
  m_RunFailed = false;
  // The lowest priority leaves the processor to the user interface first. The call returns at
  // once, and the work goes on through the started() connections.
  m_TrackingThread.start(QThread::LowestPriority);
}

// Only places the request; the thread ends by itself later and AfterThread then publishes what has
// been reached. Before the worker has published its filter there is nothing to ask, and the call
// has no effect.
void QvornGibbsTrackingView::StopGibbsTracking()
{
  FilterType::Pointer filter = this->GetFilter();
  if (filter.IsNull())
    return;
  filter->SetAbortTracking(true);
  m_Controls->m_TrackingStop->setEnabled(false);
  // The text stays until UpdateGUI runs after the thread has ended and restores it.
  m_Controls->m_TrackingStop->setText("Stopping Tractography ...");
  m_TrackingNode = nullptr;
}

void QvornGibbsTrackingView::BeforeThread()
{
  // A run's monitor starts empty: nothing of the previous run's figures.
  for (QLabel *label : {m_Controls->m_CurrentStepLabel, m_Controls->m_AcceptedFibersLabel,
                        m_Controls->m_NumConnectionsLabel, m_Controls->m_NumParticlesLabel,
                        m_Controls->m_ProposalAcceptance, m_Controls->m_TrackingTimeLabel, m_Controls->m_SpeedLabel})
    label->setText("-");
  // From here on the timer slots, the selection handler and UpdateGUI treat the view as busy.
  m_ThreadIsRunning = true;
  m_ElapsedTime = 0;
  m_TrackingTime.restart();
  // A negative time marks that no iteration has been seen yet; RefreshMonitor replaces it with the
  // first one it finds.
  m_FirstStepMs = -1;
  m_FirstStep = 0;
  m_MonitorTimer.start();
  this->UpdateGUI();
}

void QvornGibbsTrackingView::AfterThread()
{
  m_MonitorTimer.stop();
  // Must be cleared before the calls below: UpdateGUI then unlocks the controls, and
  // PublishFiberBundle takes the finished fibers instead of asking the filter for an intermediate
  // build, whatever the visualisation buttons say.
  m_ThreadIsRunning = false;
  this->UpdateGUI();
  FilterType::Pointer filter = this->GetFilter();
  // All three are needed: the worker may have failed before a usable filter existed, the filter
  // may report an invalid state, or its update may have thrown.
  if (filter.IsNotNull() && filter->GetValidState() && !m_RunFailed)
  {
    // The last timer tick may be up to a second old, so the final figures are read once more while
    // the filter is still there.
    this->RefreshMonitor();
    // The estimates of a run replace "auto": a later run uses them.
    struct Estimate
    {
      QSlider *slider;
      QLabel *label;
      float value;
      float factor;
    };
    // Only sliders still at 0, the "auto" position, take the estimate; a value chosen by the user
    // stays.
    for (const Estimate &e : {Estimate{m_Controls->m_ParticleWeightSlider, m_Controls->m_ParticleWeightLabel,
                                       filter->GetParticleWeight(), 10000.0f},
                              Estimate{m_Controls->m_ParticleWidthSlider, m_Controls->m_ParticleWidthLabel,
                                       filter->GetParticleWidth(), 10.0f},
                              Estimate{m_Controls->m_ParticleLengthSlider, m_Controls->m_ParticleLengthLabel,
                                       filter->GetParticleLength(), 10.0f}})
      if (e.slider->value() == 0)
      {
        // The label is written first because setValue triggers the label slot when the position
        // changes. A width of 0.13 moves the slider to 1 and the label ends as "0.1 mm"; a weight
        // of 0.00004 gives position 0, no signal comes, and the label keeps "4e-05".
        e.label->setText(Number(e.value));
        e.slider->setValue(static_cast<int>(e.value * e.factor));
      }
    // Has to come before the filter is released below, since it fetches the fibers from it.
    this->PublishFiberBundle();
    // Forgetting the node leaves the tractogram in the storage; otherwise the next run would
    // remove it as its own earlier build.
    m_FiberBundleNode = nullptr;
    this->SetFilter(nullptr);
    m_ItkOdfImage = nullptr;
    m_ItkTensorImage = nullptr;
  }
  else
  {
    QvornDialogs::Critical("Gibbs Tracking",
                           "An internal error occured. Tracking aborted.\n Please check the log for details.");
    // An intermediate bundle that was already shown stays in the storage and no longer belongs to
    // a run.
    m_FiberBundleNode = nullptr;
  }
}

void QvornGibbsTrackingView::TimerUpdate()
{
  this->RefreshMonitor();
  this->PublishFiberBundle();
}

// Reads the filter's counters while the worker may be changing them, so the figures of one refresh
// can stem from slightly different moments.
void QvornGibbsTrackingView::RefreshMonitor()
{
  FilterType::Pointer filter = this->GetFilter();
  if (filter.IsNull())
    return;
  m_ElapsedTime = static_cast<unsigned long long>(m_TrackingTime.isValid() ? m_TrackingTime.elapsed() / 1000 : 0);
  m_Controls->m_ProposalAcceptance->setText(Number(filter->GetProposalAcceptance() * 100.0f) + "%");
  m_Controls->m_TrackingTimeLabel->setText(FormatTrackingTime(m_ElapsedTime));
  m_Controls->m_NumConnectionsLabel->setText(QString::number(filter->GetNumConnections()));
  m_Controls->m_NumParticlesLabel->setText(QString::number(filter->GetNumParticles()));
  const double iterations = filter->GetIterations();
  // An iteration count of 0, for instance from an unreadable text field, would otherwise divide by
  // zero.
  m_Controls->m_CurrentStepLabel->setText(Number(iterations != 0 ? 100.0 * filter->GetCurrentStep() / iterations : 0.0) +
                                          "%");
  // The speed is measured from the first iteration on: the set-up before it
  // (particle estimates, grids) would make the first figures too slow.
  const double step = filter->GetCurrentStep();
  const qint64 now = m_TrackingTime.isValid() ? m_TrackingTime.elapsed() : 0;
  // The first refresh that sees a step becomes the baseline. It counts 0 iterations itself, so the
  // speed still shows "-" until the next refresh.
  if (m_FirstStepMs < 0 && step > 0)
  {
    m_FirstStepMs = now;
    m_FirstStep = step;
  }
  // If step 20000 was first seen at 3 s and step 60000 is reached at 5 s, 40000 iterations in 2 s
  // give 20000 per second.
  const double counted = m_FirstStepMs >= 0 ? step - m_FirstStep : 0.0;
  // The total is reduced by the same baseline, so the difference inside FormatSpeed is again the
  // true remainder: for 100000 iterations, 80000 - 40000 = 40000, or 2 seconds left.
  m_Controls->m_SpeedLabel->setText(FormatSpeed(counted,
                                                iterations - m_FirstStep,
                                                m_FirstStepMs >= 0 ? (now - m_FirstStepMs) / 1000.0 : 0.0,
                                                m_ThreadIsRunning));
  m_Controls->m_AcceptedFibersLabel->setText(QString::number(filter->GetNumAcceptedFibers()));
}

// Serves two cases: an intermediate build requested during a run, and the final result after it.
// In both, the new node replaces the one published earlier in the same run.
void QvornGibbsTrackingView::PublishFiberBundle()
{
  FilterType::Pointer filter = this->GetFilter();
  // During a run fibers are built only on the user's wish, by the checkbox or the one-time button;
  // after the run they are always published.
  if (filter.IsNull() || !(m_Controls->m_VisualizationCheckbox->isChecked() ||
                           m_Controls->m_VisualizeOnceButton->isChecked() || !m_ThreadIsRunning))
    return;
  if (m_Controls->m_VisualizeOnceButton->isChecked())
    m_Controls->m_VisualizeOnceButton->setChecked(false);

  // An intermediate build only while the annealing runs: the wait ends when
  // the request is served, the run is stopped, or the thread has ended.
  if (m_ThreadIsRunning && !filter->m_AbortTracking && filter->GetCurrentStep() > 0)
  {
    m_FiberBundle = nullptr; // the worker may replace the poly data
    // The filter clears this flag once the fibers have been built. Until then the loop below holds
    // the GUI thread, so the poly data is not read while the worker is still replacing it.
    filter->m_BuildFibers = true;
    while (filter->m_BuildFibers && !filter->m_AbortTracking && m_TrackingThread.isRunning())
      QThread::msleep(5);
    // A flag still set means that the wait ended through a stop or the end of the thread and no
    // new build is ready. The node shown so far stays, and AfterThread publishes the final state.
    if (filter->m_BuildFibers)
      return;
  }
  else if (m_ThreadIsRunning)
    return;

  vtkSmartPointer<vtkPolyData> fibers = filter->GetFiberPolyData();
  // No fibers accepted so far: during the run the previous display simply stays.
  if (filter->GetNumAcceptedFibers() == 0 || fibers == nullptr)
  {
    // A run that ends without accepted fibers leaves no tractogram: the
    // intermediate one shown while it ran is not its result.
    if (!m_ThreadIsRunning && m_FiberBundleNode.IsNotNull())
    {
      this->GetDataStorage()->Remove(m_FiberBundleNode);
      m_FiberBundleNode = nullptr;
      m_FiberBundle = nullptr;
    }
    return;
  }
  m_FiberBundle = vorn::FiberBundle::New(fibers);
  // The node may have lost its data in the meantime; the bundle is then published without the
  // input's geometry and DICOM properties.
  if (m_InputNode.IsNotNull() && m_InputNode->GetData() != nullptr)
  {
    m_FiberBundle->SetTrackVisHeader(m_InputNode->GetData()->GetGeometry(0));
    vorn::DiffusionPropertyHelper::CopyDICOMProperties(m_InputNode->GetData(), m_FiberBundle);
  }
  if (m_FiberBundleNode.IsNotNull())
  {
    // Removed before the new name is chosen, because UniqueNodeName would otherwise find the old
    // build's name taken and alter it at each refresh.
    this->GetDataStorage()->Remove(m_FiberBundleNode);
    m_FiberBundleNode = nullptr;
  }
  const std::pair<const char *, const char *> properties[] = {
    {"DICOM.anatomy.value", "T-A0095"},
    {"DICOM.anatomy.meaning", "White matter of brain and spinal cord"},
    {"DICOM.algo_family_code.value", "sup181_ee03"},
    {"DICOM.algo_family_code.meaning", "Global"},
    {"DICOM.model_code.value", "-"},
    {"DICOM.model_code.meaning", "-"}};
  for (const auto &property : properties)
    m_FiberBundle->SetProperty(property.first, vorn::StringProperty::New(property.second));

  m_FiberBundleNode = vorn::DataNode::New();
  m_FiberBundleNode->SetData(m_FiberBundle);
  // This run's previous build has left the storage: the name stays through
  // a run, and a second run's result is told apart from the first's.
  m_FiberBundleNode->SetName(
    this->UniqueNodeName("FiberBundle_" + (m_InputNode ? m_InputNode->GetName() : std::string()) + "_Gibbs"));
  m_FiberBundleNode->SetVisibility(true);

  // Only the final result goes to the output file, not the intermediate builds. A failed save is
  // reported, and the bundle is still added to the storage below.
  if (!m_OutputFileName.empty() && !m_ThreadIsRunning)
  {
    try
    {
      vorn::IOUtil::Save(m_FiberBundle, m_OutputFileName);
      QvornDialogs::Information("Fiber bundle saved to", QString::fromStdString(m_OutputFileName));
    }
    catch (const itk::ExceptionObject &e)
    {
      // The reason, not the place in the code it came from (that goes to the log).
      VORN_WARN << "Fiber bundle could not be saved: " << e;
      QvornDialogs::Information("Fiber bundle could not be saved",
                                QString::fromStdString(m_OutputFileName) + ": " + QString::fromStdString(e.GetDescription()));
    }
  }
  // An input removed during the run (which stopped it) leaves the tractogram
  // at the top: the fibers reached are not thrown away.
  vorn::DataStorage::Pointer storage = this->GetDataStorage();
  const bool parentThere = m_InputNode.IsNotNull() && storage->Exists(m_InputNode);
  // A null parent adds the node at the top level.
  storage->Add(m_FiberBundleNode, parentThere ? m_InputNode.GetPointer() : nullptr);
}

// Cancelling the dialog returns an empty name. That clears the earlier choice: the label shows
// "N/A" and the next result is not written to a file.
void QvornGibbsTrackingView::SetOutputFile()
{
  const QString name = QvornDialogs::GetSaveFileName(
    nullptr, tr("Set file name"), QDir::currentPath() + "/FiberBundle.fib", tr("Fiber Bundle (*.fib)"));
  m_OutputFileName = name.toStdString();
  m_Controls->m_OutputFileLabel->setText(name.isEmpty() ? QString("N/A") : name);
}

// Derives the state of the controls from m_ThreadIsRunning and the chosen input alone, so it can
// be called at any time and as often as wanted.
void QvornGibbsTrackingView::UpdateGUI()
{
  if (!m_Controls)
    return;
  auto &c = *m_Controls;
  if (m_ThreadIsRunning)
  {
    c.m_TrackingStart->setEnabled(false);
    c.m_TrackingStop->setEnabled(true);
    c.m_LoadTrackingParameters->setEnabled(false);
    c.m_IterationsBox->setEnabled(false);
    c.m_AdvancedFrame->setEnabled(false);
    // The frame is hidden directly, because setChecked emits no clicked() signal and
    // AdvancedSettings would not be called.
    c.m_AdvancedFrame->setVisible(false);
    c.m_AdvancedSettingsCheckbox->setChecked(false);
    c.m_InputImageBox->setEnabled(false);
    c.m_MaskImageBox->setEnabled(false);
    c.m_TrackingStart->setToolTip("Tracking in progress.");
    c.m_TrackingStop->setToolTip("Stop tracking and display results.");
    this->ShowOwnInput();
    return;
  }
  const bool hasInput = c.m_InputImageBox->GetSelectedNode().IsNotNull();
  c.m_TrackingStart->setEnabled(hasInput);
  c.m_TrackingStop->setEnabled(false);
  c.m_LoadTrackingParameters->setEnabled(true);
  c.m_IterationsBox->setEnabled(true);
  c.m_AdvancedFrame->setEnabled(true);
  c.m_InputImageBox->setEnabled(true);
  c.m_MaskImageBox->setEnabled(true);
  // Takes back the "Stopping Tractography ..." text that StopGibbsTracking may have set.
  c.m_TrackingStop->setText("Stop Tractography");
  c.m_TrackingStart->setToolTip(hasInput ? "Start tractography. No further change of parameters possible."
                                         : "No ODF image selected.");
  c.m_TrackingStop->setToolTip("");
  this->ShowOwnInput();
}

void QvornGibbsTrackingView::ShowOwnInput()
{
  QvornViewSite *site = this->GetSite();
  if (site == nullptr || !m_Controls)
    return;
  // The box keeps its node where the selection holds no ODF or tensor
  // image: the data manager then shows which node the view would track.
  const vorn::DataNode::Pointer input = m_Controls->m_InputImageBox->GetSelectedNode();
  // Stays empty when the input is part of the selection anyway. The empty list is passed on as
  // well, so that a mark set earlier does not remain.
  QList<vorn::DataNode::Pointer> own;
  if (input.IsNotNull() && !site->GetDataManagerSelection().contains(input))
    own << input;
  site->SetViewInputs(this, own);
}

void QvornGibbsTrackingView::SetParticleWidth(int value)
{
  // Position 25 shows "2.5 mm" and 0 shows "auto". The six significant digits of Number hide the
  // float's rounding error, which would otherwise turn 0.1 into 0.100000001.
  m_Controls->m_ParticleWidthLabel->setText(value > 0 ? Number(static_cast<float>(value) / 10.0f) + " mm" : "auto");
}

void QvornGibbsTrackingView::SetParticleLength(int value)
{
  m_Controls->m_ParticleLengthLabel->setText(value > 0 ? Number(static_cast<float>(value) / 10.0f) + " mm" : "auto");
}

void QvornGibbsTrackingView::SetParticleWeight(int value)
{
  // Steps of 0.0001: position 20 shows "0.002", without a unit.
  m_Controls->m_ParticleWeightLabel->setText(value > 0 ? Number(static_cast<float>(value) / 10000.0f) : "auto");
}

void QvornGibbsTrackingView::SetStartTemp(int value)
{
  // Unlike for the particle sliders, 0 is an ordinary value here and is shown as a number.
  m_Controls->m_StartTempLabel->setText(Number(static_cast<float>(value) / 100.0f));
}

void QvornGibbsTrackingView::SetEndTemp(int value)
{
  m_Controls->m_EndTempLabel->setText(Number(static_cast<float>(value) / 10000.0f));
}

void QvornGibbsTrackingView::SetInExBalance(int value)
{
  m_Controls->m_InExBalanceLabel->setText(Number(static_cast<float>(value) / 10.0f));
}

void QvornGibbsTrackingView::SetFiberLength(int value)
{
  m_Controls->m_FiberLengthLabel->setText(QString::number(value) + "mm");
}

void QvornGibbsTrackingView::SetCurvatureThreshold(int value)
{
  // The degree sign is not ASCII, so its bytes are decoded explicitly as UTF-8.
  m_Controls->m_CurvatureThresholdLabel->setText(QString::number(value) + QString::fromUtf8("°"));
}

void QvornGibbsTrackingView::SetRandomSeed(int value)
{
  // Only negative positions mean "auto"; 0 is a seed like any other.
  m_Controls->m_RandomSeedLabel->setText(value < 0 ? QString("auto") : QString::number(value));
}

void QvornGibbsTrackingView::AdvancedSettings()
{
  m_Controls->m_AdvancedFrame->setVisible(m_Controls->m_AdvancedSettingsCheckbox->isChecked());
}

// Writes the values in their own units instead of slider positions: position 25 of the width
// becomes 2.5 and is multiplied by 10 again on loading. The document owns the elements it creates
// and frees them when it goes out of scope.
void QvornGibbsTrackingView::SaveTrackingParameters()
{
  tinyxml2::XMLDocument document;
  tinyxml2::XMLElement *root = document.NewElement("global_tracking_parameter_file");
  root->SetAttribute("file_version", 0.1);
  document.InsertFirstChild(root);
  tinyxml2::XMLElement *set = document.NewElement("parameter_set");
  const auto &c = *m_Controls;
  // The text goes out as typed, so "1e7" is still "1e7" after loading.
  set->SetAttribute("iterations", c.m_IterationsBox->text().toStdString().c_str());
  set->SetAttribute("particle_length", static_cast<float>(c.m_ParticleLengthSlider->value()) / 10.0f);
  set->SetAttribute("particle_width", static_cast<float>(c.m_ParticleWidthSlider->value()) / 10.0f);
  set->SetAttribute("particle_weight", static_cast<float>(c.m_ParticleWeightSlider->value()) / 10000.0f);
  set->SetAttribute("temp_start", static_cast<float>(c.m_StartTempSlider->value()) / 100.0f);
  set->SetAttribute("temp_end", static_cast<float>(c.m_EndTempSlider->value()) / 10000.0f);
  set->SetAttribute("inexbalance", static_cast<float>(c.m_InExBalanceSlider->value()) / 10.0f);
  set->SetAttribute("fiber_length", c.m_FiberLengthSlider->value());
  set->SetAttribute("curvature_threshold", c.m_CurvatureThresholdSlider->value());
  root->InsertEndChild(set);

  QString name = QvornDialogs::GetSaveFileName(
    nullptr, tr("Save Parameters"), QDir::currentPath() + "/param.gtp", tr(GtpFilter));
  if (name.isEmpty())
    return;
  // The comparison is case-sensitive: "run1" becomes "run1.gtp", and "run1.GTP" becomes
  // "run1.GTP.gtp".
  if (!name.endsWith(".gtp"))
    name += ".gtp";
  if (document.SaveFile(name.toLocal8Bit().constData(), false) != tinyxml2::XML_SUCCESS)
    QvornDialogs::Warning("Parameters not saved",
                          QString("The parameter file %1 could not be written: %2")
                            .arg(name, XmlProblem(document)));
}

// Phrases the document's last error for the message boxes of both saving and loading. Errors other
// than the three file errors are taken as parse errors, for which tinyxml2 knows the line.
QString QvornGibbsTrackingView::XmlProblem(const tinyxml2::XMLDocument &document)
{
  switch (document.ErrorID())
  {
    case tinyxml2::XML_ERROR_FILE_NOT_FOUND:
      return "the file does not exist.";
    case tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED:
      return "the file cannot be opened (does its folder exist, may it be written?).";
    case tinyxml2::XML_ERROR_FILE_READ_ERROR:
      return "the file cannot be read.";
    default:
      return QString("it is no well-formed XML (line %1).").arg(document.ErrorLineNum());
  }
}

void QvornGibbsTrackingView::LoadTrackingParameters()
{
  const QString name = QvornDialogs::GetOpenFileName(nullptr, tr("Load Parameters"), QDir::currentPath(), tr(GtpFilter));
  if (name.isEmpty())
    return;
  tinyxml2::XMLDocument document;
  const tinyxml2::XMLElement *set = nullptr;
  // The element stays null if the file cannot be read, has no root, or has no such child, so one
  // test below covers all three. No control is touched before that test has passed.
  if (document.LoadFile(name.toLocal8Bit().constData()) == tinyxml2::XML_SUCCESS && document.RootElement() != nullptr)
    set = document.RootElement()->FirstChildElement("parameter_set");
  if (set == nullptr)
  {
    QvornDialogs::Warning("Parameters not loaded",
                          QString("%1 is no global tracking parameter file: %2")
                            .arg(name,
                                 document.Error() ? XmlProblem(document)
                                                  : QString("it has no \"parameter_set\" element.")));
    return;
  }
  auto &c = *m_Controls;
  const char *iterations = set->Attribute("iterations");
  // Taken over as text and interpreted only by GetParameters; a file without the attribute sets
  // "0".
  c.m_IterationsBox->setText(iterations != nullptr ? QString(iterations) : QString("0"));
  // Every slider takes the file's number (rounded to its step, clamped to its
  // range) and relabels itself from the value it applies.
  struct Entry
  {
    // One row ties an attribute to its slider, its steps per unit and the slot that writes its
    // label. A new parameter needs a row here as well as a line in the saving code, with the same
    // factor.
    const char *attribute;
    QSlider *slider;
    double factor;
    void (QvornGibbsTrackingView::*relabel)(int);
  };
  for (const Entry &e : {Entry{"particle_width", c.m_ParticleWidthSlider, 10.0, &QvornGibbsTrackingView::SetParticleWidth},
                         Entry{"particle_length", c.m_ParticleLengthSlider, 10.0, &QvornGibbsTrackingView::SetParticleLength},
                         Entry{"particle_weight", c.m_ParticleWeightSlider, 10000.0, &QvornGibbsTrackingView::SetParticleWeight},
                         Entry{"temp_start", c.m_StartTempSlider, 100.0, &QvornGibbsTrackingView::SetStartTemp},
                         Entry{"temp_end", c.m_EndTempSlider, 10000.0, &QvornGibbsTrackingView::SetEndTemp},
                         Entry{"inexbalance", c.m_InExBalanceSlider, 10.0, &QvornGibbsTrackingView::SetInExBalance},
                         Entry{"fiber_length", c.m_FiberLengthSlider, 1.0, &QvornGibbsTrackingView::SetFiberLength},
                         Entry{"curvature_threshold", c.m_CurvatureThresholdSlider, 1.0,
                               &QvornGibbsTrackingView::SetCurvatureThreshold}})
  {
    // A weight of 0.0025 times 10000 moves the slider to 25; an absent attribute gives 0, which is
    // "auto" for the particle sliders. The label slot is then called directly because setValue
    // sends no signal when the position stays the same, and the label might still show a run's
    // estimate.
    e.slider->setValue(SliderPosition(ParseNumber(e.attribute ? set->Attribute(e.attribute) : nullptr), e.factor));
    (this->*e.relabel)(e.slider->value());
  }
}
