#ifndef QvornIVIMView_h
#define QvornIVIMView_h

#include "QvornAbstractView.h"
#include "QvornSliceNavigationListener.h"
#include "vornILifecycleAwarePart.h"
#include "vornImage.h"

#include "vornIVIMViewFilters.h"

#include <itkImage.h>
#include <itkVectorContainer.h>
#include <itkVectorImage.h>

#include <QString>

#include <memory>
#include <string>

namespace Ui
{
  class QvornIVIMViewControls;
}

/** The view "IVIM": fits the IVIM model (f, D, D*) or the kurtosis model
 *  (D, K) to the voxel under the crosshair, or to the mean signal of an ROI,
 *  whenever the crosshair or a control changes, and charts the measured
 *  points with the fitted curves. "Generate Parameter Maps" fits the whole
 *  DWI and adds the maps below it; the signal threshold can be taken from
 *  the b0 histogram; values and curves go to the clipboard.
 *
 *  The IVIM settings live in the value labels beside the sliders: each slider
 *  writes its scaled value there and the fits read the label texts back.
 *  Everything runs in the GUI thread; a fit that fails is reported in the
 *  warning label and leaves the last results as they were. */
class QvornIVIMView : public QvornAbstractView, public vorn::ILifecycleAwarePart
{
  Q_OBJECT
  Q_INTERFACES(vorn::ILifecycleAwarePart)

public:
  static const std::string VIEW_ID;

  using DwiType = itk::VectorImage<short, 3>;
  using MapType = itk::Image<float, 3>;
  using GradientDirectionType = vnl_vector_fixed<double, 3>;
  using GradientContainerType = itk::VectorContainer<unsigned int, GradientDirectionType>;

  QvornIVIMView();
  ~QvornIVIMView() override;

  void SetFocus() override;
  void CreateQtPartControl(QWidget *parent) override;
  /** The workbench's selection is not used: the inputs come from the view's own boxes. */
  void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart> part,
                          const QList<vorn::DataNode::Pointer> &nodes) override;

  void OnPartActivated() override;
  void OnPartDeactivated() override;
  void OnPartVisible() override;
  void OnPartHidden() override;

  /** Runs the IVIM filter with the form's settings on the image (one voxel
   *  for the display, the whole DWI for the maps), keeps its record and maps
   *  and redraws label and chart. A failure is logged and shown in the
   *  warning label; then nothing is kept and false is returned. */
  bool FittIVIM(DwiType *image, const GradientContainerType *gradients, bool wholeImage, float bValue);
  /** Fits the kurtosis model to the image's voxel (0, 0, 0) with the form's
   *  settings and redraws label and chart; a failure is shown in the warning
   *  label, keeps the record and chart and gives false. */
  bool FitKurtosisAtVoxel(DwiType *image, const GradientContainerType *gradients, float bValue);

  void SetupIvimChart();
  void SetupKurtosisChart();
  void ShowSecondFitSeries();
  void HideSecondFitSeries();
  /** The held IVIM maps, as the form's boxes ask, as nodes below the parent. */
  void AddIvimMapNodes(vorn::DataNode *parent);

  const itk::IvimVoxelFitRecord &GetIvimFit() const { return m_IvimFit; }
  const itk::KurtosisVoxelFitRecord &GetKurtosisFit() const { return m_KurtosisFit; }

  /** "f=%1, D=%2, D*=%3", each value right-aligned in four characters ('g', 6 digits). */
  static QString IvimParameterText(double f, double d, double dStar);
  /** "K=%2, D=%1" in the same format. */
  static QString KurtosisParameterText(double d, double k);
  /** The text "Fit-parameters to clipboard" copies: "f \t D \t D* \n" and f, D, D*, or for the
   *  kurtosis tab "D \t K \n" and D, K (c unused); the locale's decimal separator, 10 digits. */
  static QString StatisticsText(bool kurtosis, double a, double b, double c = 0);
  QString StatisticsClipboardText() const;
  /** The text "Signal values to clipboard" copies. */
  QString CurveClipboardText() const;

protected slots:
  void OnSliceChanged();
  void FittIVIMStart();
  void AutoThreshold();
  void OnModelTabChanged(int tab);
  void OnIvimFitChanged(int index);
  void Checkbox();
  void DStarSlider(int value);
  void BThreshSlider(int value);
  void S0ThreshSlider(int value);
  void NumItsSlider(int value);
  void LambdaSlider(int value);
  void ClipboardStatisticsButtonClicked();
  void ClipboardCurveButtonClicked();
  void SavePlotButtonClicked();
  void OnKurtosisParamsChanged();
  void UpdateGui();

private:
  void ConnectSliceListener();
  void ShowWarning(const QString &text);
  /** Fits the one-voxel image with the model of the current tab. */
  void FitVoxel(DwiType *voxel, vorn::Image *dwi);
  void FitKurtosisMaps(vorn::DataNode *dwiNode, DwiType *dwi, vorn::Image *image);

  std::unique_ptr<Ui::QvornIVIMViewControls> m_Controls;
  MapType::Pointer m_DStarMap;
  MapType::Pointer m_DMap;
  MapType::Pointer m_fMap;
  itk::IvimVoxelFitRecord m_IvimFit;
  itk::KurtosisVoxelFitRecord m_KurtosisFit;
  bool m_PartVisible = false;
  bool m_ListenerConnected = false;
  bool m_HoldUpdate = false;
  QvornSliceNavigationListener m_SliceChangeListener;
};

#endif
