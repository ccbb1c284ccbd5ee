#ifndef QvornStreamlineTrackingView_h
#define QvornStreamlineTrackingView_h

#include "QvornAbstractView.h"
#include "QvornSliceNavigationListener.h"
#include "vornILifecycleAwarePart.h"

#include "itkStreamlineTrackingFilter.h"
#include "vornStreamlineTractographyParameters.h"
#include "vornTrackingDataHandler.h"
#include "vornTrackingHandlerPeaks.h"

#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ui
{
  class QvornStreamlineTrackingViewControls;
}
class QvornStreamlineTrackingView;

/** Runs the streamline tracking filter of its view in the view's tracking thread. */
class QvornStreamlineTrackingWorker : public QObject
{
  Q_OBJECT

public:
  explicit QvornStreamlineTrackingWorker(QvornStreamlineTrackingView *view);

public slots:
  void run();

private:
  QvornStreamlineTrackingView *m_View;
};

/** The view "Streamline Tractography": deterministic or probabilistic
 *  streamline tracking on the tensor, ODF, spherical-harmonic or peak image
 *  selected in the data manager, seeded from a seed image or interactively
 *  from a sphere around the crosshair, constrained by mask, stop, exclusion
 *  and target images, optionally guided by a peak prior. The tracker runs in
 *  a worker thread; its tractogram or probability map becomes a node below
 *  the input ("Interactive" in interactive mode). The settings are saved to
 *  and loaded from ".stp" files. Destroying the view stops a run and waits
 *  for it. */
class QvornStreamlineTrackingView : public QvornAbstractView, public vorn::ILifecycleAwarePart
{
  Q_OBJECT
  Q_INTERFACES(vorn::ILifecycleAwarePart)

public:
  using ParametersType = vorn::StreamlineTractographyParameters;
  static const std::string VIEW_ID;

  QvornStreamlineTrackingView();
  ~QvornStreamlineTrackingView() override;

  void SetFocus() override;
  void CreateQtPartControl(QWidget *parent) override;
  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;
  /** A removed node stops being an input at once. */
  void NodeRemoved(const vorn::DataNode *node) override;
  void OnPartActivated() override;
  void OnPartDeactivated() override;
  void OnPartVisible() override;
  void OnPartHidden() override;

  // The three operations below are virtual so that tests and subclasses
  // reach them through the view's table of virtual functions.

  /** A new parameter record from the controls. */
  virtual std::shared_ptr<ParametersType> GetParametersFromGui();
  /** Writes the record into the controls (their signals fire as each is set). */
  virtual void ParametersToGui(const ParametersType &parameters);

  /** The change detector of the spin boxes: true when the control's value
   *  text differs from the one last seen (and records it); false the first
   *  time a spin box is seen; true for null and for other controls. */
  virtual bool ControlValueChanged(QObject *control);

  /** The tracker of the current or last run, null before the first start. */
  itk::StreamlineTrackingFilter::Pointer GetTracker() const { return m_Tracker; }
  /** The cached tracking handler and prior handler (null when none). */
  vorn::TrackingDataHandler *GetTrackingHandler() const { return m_TrackingHandler.get(); }
  vorn::TrackingDataHandler *GetTrackingPriorHandler() const { return m_TrackingPriorHandler.get(); }
  bool IsTrackingRunning() const { return m_TrackingRunning; }
  const std::vector<itk::Point<float, 3>> &GetSeedPoints() const { return m_SeedPoints; }
  vorn::DataNode::Pointer GetInteractiveSeedNode() const { return m_InteractiveSeedNode; }
  vorn::DataNode::Pointer GetInteractiveResultNode() const { return m_InteractiveResultNode; }
  QString GetParameterFilePath() const { return m_ParameterFilePath; }

public slots:
  void DoFiberTracking();
  void UpdateGui();
  void ToggleInteractive();
  void DeleteTrackingHandler();
  void OnParameterChanged();
  void InteractiveSeedChanged(bool posChanged = false);
  void OutputStyleSwitched();
  void AfterThread();
  void BeforeThread();
  void TimerUpdate();
  void StopTractography();
  void OnSliceChanged();
  void SaveParameters();
  void LoadParameters();

protected:
  void SetBusyState(bool running);

private:
  friend class QvornStreamlineTrackingWorker;

  /** Builds the tracking handler of the first input when none is cached.
   *  False, with a message shown, when the inputs cannot be tracked. */
  bool PrepareTrackingHandler(const itk::Image<float, 3> *fa);
  /** The work of DoFiberTracking; a refused start throws the reason. */
  void StartTracking();
  /** Whether the first input (and the rest) can be tracked; shows the reason otherwise. */
  bool CheckInputKinds();
  /** Adds the probability map or tractogram of the finished run. */
  void AddRunResult();
  void AddResultNode(vorn::BaseData *data, const std::string &name, bool probabilityMap, bool interactive);

  itk::StreamlineTrackingFilter::Pointer m_Tracker;
  QvornStreamlineTrackingWorker m_TrackingWorker;
  QThread m_TrackingThread;
  std::unique_ptr<Ui::QvornStreamlineTrackingViewControls> m_Form;
  std::vector<itk::Point<float, 3>> m_SeedPoints;
  vorn::DataNode::Pointer m_InputNode;
  vorn::DataNode::Pointer m_InteractiveResultNode;
  vorn::DataNode::Pointer m_InteractiveSeedNode;
  std::vector<vorn::DataNode::Pointer> m_InputImageNodes;
  bool m_ShowSeedingInfo = true;
  std::unique_ptr<vorn::TrackingDataHandler> m_TrackingHandler;
  bool m_TrackingRunning = false;
  QTimer *m_TrackingTimer = nullptr;
  bool m_DeferredHandlerDelete = false;
  QvornSliceNavigationListener m_SliceListener;
  bool m_Visible = true;
  vorn::DataNode::Pointer m_PriorNode;
  std::unique_ptr<vorn::TrackingHandlerPeaks> m_TrackingPriorHandler;
  std::map<QString, std::string> m_LastControlValues;
  QString m_ParameterFilePath;

  /** The override cursor pushed by interactive mode and not yet popped. */
  bool m_CursorPushed = false;
  /** Set by the worker when Update() threw, with the reason. */
  std::atomic<bool> m_RunFailed{false};
  std::string m_RunError;
};

#endif
