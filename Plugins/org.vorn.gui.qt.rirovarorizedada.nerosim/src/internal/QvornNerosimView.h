#ifndef QvornNerosimView_h
#define QvornNerosimView_h

#include "QvornAbstractView.h"

#include "itkTractsToDWIImageFilter.h"
#include "vornImage.h"
#include "vornNerosimParameters.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <string>

class QTimer;
class QvornNerosimView;

namespace Ui
{
  class QvornNerosimViewControls;
}

/** Runs the view's simulation filter in the view's thread, then ends the
 *  thread. A failed run leaves its reason in the view. */
class QvornNerosimWorker : public QObject
{
  Q_OBJECT
public:
  explicit QvornNerosimWorker(QvornNerosimView *view);
public slots:
  void run();

private:
  QvornNerosimView *m_View;
};

/** The view "Nerosim": simulates a diffusion-weighted acquisition from a
 *  fiber bundle, re-simulates an existing DWI with artifacts, or makes a
 *  template image to draw fibers on. One run at a time goes on its own
 *  thread while a timer copies the run's log into the form; the results land
 *  below the input node and, with an output folder, on disk. Reads and writes
 *  ".nsx" parameter files. */
class QvornNerosimView : public QvornAbstractView
{
  Q_OBJECT

public:
  static const std::string VIEW_ID;
  using FilterType = itk::TractsToDWIImageFilter<short>;

  QvornNerosimView();
  /** Aborts a run that is still going and waits for its thread. */
  ~QvornNerosimView() override;

  void SetFocus() override {}
  void CreateQtPartControl(QWidget *parent) override;

  /** The form into the parameter set; throws for unreadable gradient files. */
  Q_INVOKABLE void UpdateParametersFromGui();
  /** Rebuilds the set from the form, may sample prototype signals, writes the file. */
  Q_INVOKABLE void SaveParametersToFile(const QString &fileName);
  const vorn::NerosimParameters &GetParameters() const { return m_Parameters; }
  /** The filter of the current or the last aborted or failed run; null after results were taken. */
  FilterType *GetSimulationFilter() const { return m_SimulationFilter; }
  /** For callers that reach the view through Qt's meta-object only (the
   *  address of m_Parameters, of the filter or null). */
  Q_INVOKABLE quintptr ParametersAddress() const { return reinterpret_cast<quintptr>(&m_Parameters); }
  Q_INVOKABLE quintptr FilterAddress() const { return reinterpret_cast<quintptr>(m_SimulationFilter.GetPointer()); }
  Q_INVOKABLE bool IsSimulationRunning() const { return m_Thread.isRunning(); }
  Q_INVOKABLE QString GetParameterFile() const { return m_ParameterFile; }

protected slots:
  void SetOutputPath();
  void LoadParameters();
  void SaveParameters();
  void SetBvalsEdit();
  void SetBvecsEdit();
  void BeforeThread();
  void AfterThread();
  void KillThread();
  void UpdateSimulationStatus();
  void GenerateImage();
  void Comp1ModelFrameVisibility(int index);
  void Comp2ModelFrameVisibility(int index);
  void Comp3ModelFrameVisibility(int index);
  void Comp4ModelFrameVisibility(int index);
  void ShowAdvancedOptions(int state);
  void OnAddNoise(int value);
  void OnAddGhosts(int value);
  void OnAddDistortions(int value);
  void OnAddEddy(int value);
  void OnAddSpikes(int value);
  void OnAddAliasing(int value);
  void OnAddMotion(int value);
  void OnAddDrift(int value);
  void OnAddRinging(int value);
  void OnMaskSelected(int);
  void OnFibSelected(int);
  void OnTemplateSelected(int);
  void OnBvalsBvecsCheck(int);
  void OnTlineChanged();

private:
  friend class QvornNerosimWorker;

  void SimulateFromFibers(vorn::DataNode *node);
  void SimulateFromDwi(vorn::DataNode *node);
  void UpdateGui();
  /** Step 4 of the form reading: mask, geometry and gradients. */
  void ReadGeometryAndGradients();
  void ReadArtifacts();
  void ReadMotionVolumes();
  void ReadCompartments();
  /** Samples every prototype model without kernels from the DWI; false when one yields none. */
  bool SamplePrototypes(vorn::Image *dwi, bool onlyFirstMissing);
  void TakeResults();
  void NameResultNode();
  void AppendStatusLine(const QString &line);

  std::unique_ptr<Ui::QvornNerosimViewControls> m_Controls;
  QString m_ParameterFile;
  QvornNerosimWorker m_Worker;
  QThread m_Thread;
  QTimer *m_SimulationTimer = nullptr;
  QString m_LastStatusText;
  FilterType::Pointer m_SimulationFilter;
  vorn::NerosimParameters m_Parameters;
  /** Written by the worker before its thread ends, read after it has ended. */
  std::string m_RunError;
  /** An abort asked for before the run got to reset the filter's flag. */
  std::atomic<bool> m_AbortRequested{false};
};

/** A template image: unsigned int voxels numbered in x-fastest order, origin 0. */
vorn::Image::Pointer CreateTemplateImage(
  unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, float spacingX, float spacingY, float spacingZ);

#endif
