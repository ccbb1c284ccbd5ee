#ifndef QvornGibbsTrackingView_h
#define QvornGibbsTrackingView_h

#include "QvornAbstractView.h"

#include "itkGibbsTrackingFilter.h"
#include "vornFiberBundle.h"
#include "vornOdfImage.h"
#include "vornTensorImage.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace Ui
{
  class QvornGibbsTrackingViewControls;
}
namespace tinyxml2
{
  class XMLDocument;
}

class QvornGibbsTrackingView;

/** Runs the global tracking filter of its view in the view's tracking thread. */
class QvornTrackingWorker : public QObject
{
  Q_OBJECT

public:
  explicit QvornTrackingWorker(QvornGibbsTrackingView *view);

public slots:
  void run();

private:
  QvornGibbsTrackingView *m_View;
};

/** The view "Global Gibbs Tractography": global (Gibbs) tracking of an ODF
 *  or tensor image, optionally inside a binary mask, in a worker thread. The
 *  tractogram "FiberBundle_<input>_Gibbs" is filed below the input (and
 *  refreshed once a second while "Visualize Tractography" is checked); with
 *  an output file chosen the final tractogram is saved there. The nine
 *  advanced sliders and the iterations box hold the parameters, saved to and
 *  loaded from ".gtp" files. Destroying the view stops a run and waits for it. */
class QvornGibbsTrackingView : public QvornAbstractView
{
  Q_OBJECT

public:
  using ItkOdfImageType = itk::Image<itk::Vector<float, 252>, 3>;
  using FilterType = itk::GibbsTrackingFilter<ItkOdfImageType>;
  static const std::string VIEW_ID;

  /** The parameters of a run, as the controls give them. */
  struct Parameters
  {
    float startTemperature = 0.1f, endTemperature = 0.001f;
    double iterations = 1e9;
    float particleWeight = 0, particleWidth = 0, particleLength = 0, inExBalance = 0;
    int minFiberLength = 20;
    float curvatureThreshold = 0;
    int randomSeed = -1;
  };

  QvornGibbsTrackingView();
  ~QvornGibbsTrackingView() override;

  void CreateQtPartControl(QWidget *parent) override;
  void SetFocus() override;
  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;
  void NodeRemoved(const vorn::DataNode *node) override;

  /** The monitor's time: "<hours>h <minutes>m <seconds>s". */
  Q_INVOKABLE static QString FormatTrackingTime(unsigned long long seconds);
  /** The monitor's speed: iterations per second and, while running, the time
   *  left to the set count; "-" before the first iteration. */
  /** Why a parameter file could not be read or written, in the user's words. */
  static QString XmlProblem(const tinyxml2::XMLDocument &document);
  Q_INVOKABLE static QString FormatSpeed(double step, double iterations, double seconds, bool running);

  /** The run parameters the controls give now. */
  Parameters GetParameters() const;

protected slots:
  void StartGibbsTracking();
  void StopGibbsTracking();
  void BeforeThread();
  void AfterThread();
  void TimerUpdate();
  void UpdateGUI();
  void SetOutputFile();

  void SetParticleWidth(int value);
  void SetParticleLength(int value);
  void SetParticleWeight(int value);
  void SetStartTemp(int value);
  void SetEndTemp(int value);
  void SetInExBalance(int value);
  void SetFiberLength(int value);
  void SetCurvatureThreshold(int value);
  void SetRandomSeed(int value);
  void AdvancedSettings();
  void SaveTrackingParameters();
  void LoadTrackingParameters();

private:
  friend class QvornTrackingWorker;

  void RefreshMonitor();
  void PublishFiberBundle();
  /** Tells the site the input the view holds when the selection does not name it. */
  void ShowOwnInput();
  FilterType::Pointer GetFilter() const;
  void SetFilter(FilterType *filter);

  std::unique_ptr<Ui::QvornGibbsTrackingViewControls> m_Controls;
  vorn::DataNode::Pointer m_InputNode;
  vorn::DataNode::Pointer m_MaskNode;
  vorn::DataNode::Pointer m_TrackingNode;
  vorn::OdfImage::Pointer m_OdfImage;
  vorn::TensorImage::Pointer m_TensorImage;
  ItkOdfImageType::Pointer m_ItkOdfImage;
  FilterType::ItkTensorImageType::Pointer m_ItkTensorImage;
  FilterType::ItkFloatImageType::Pointer m_MaskImage;
  vorn::FiberBundle::Pointer m_FiberBundle;
  vorn::DataNode::Pointer m_FiberBundleNode;
  bool m_ThreadIsRunning = false;
  QElapsedTimer m_TrackingTime;
  unsigned long long m_ElapsedTime = 0;
  qint64 m_FirstStepMs = -1; // tracking time (ms) when the first iteration was seen, -1 before
  double m_FirstStep = 0;
  std::string m_OutputFileName;
  /** The parameters of the run being started, read in the GUI thread. */
  Parameters m_RunParameters;
  /** Set by the worker when Update() threw: the run is invalid whatever the filter says. */
  std::atomic<bool> m_RunFailed{false};
  QTimer m_MonitorTimer;

  mutable std::mutex m_FilterMutex;
  FilterType::Pointer m_Filter;

  QThread m_TrackingThread;
  QvornTrackingWorker m_TrackingWorker;
};

#endif
