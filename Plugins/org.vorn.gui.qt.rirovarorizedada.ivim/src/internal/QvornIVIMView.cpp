/*
 * Fits the IVIM or the kurtosis model to a diffusion-weighted image, live for one voxel or an ROI
 * mean, and on demand for the whole image. Changes of the controls and crosshair moves lead to
 * OnSliceChanged, which builds a one-voxel image and passes it through FitVoxel to the fit of the
 * current tab, which draws the chart. The start button runs the fit on all voxels and adds
 * parameter maps below the image's node. Three flags decide whether a live update runs: updates
 * held, part visible, listener connected. The last successful fit of each model is kept for the
 * clipboard texts.
 */
#include "QvornIVIMView.h"

#include "ui_QvornIVIMViewControls.h"

#include "QvornChartWidget.h"
#include "QvornDialogs.h"
#include "vornIRenderWindowPart.h"

#include "vornBoolProperty.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornImage.h"
#include "vornImageCast.h"
#include "vornImageStatistics.h"
#include "vornImageToItk.h"
#include "vornLevelWindow.h"
#include "vornLevelWindowProperty.h"
#include "vornLog.h"
#include "vornLookupTable.h"
#include "vornLookupTableProperty.h"
#include "vornNodePredicateAnd.h"
#include "vornNodePredicateDimension.h"
#include "vornNodePredicateIsDWI.h"
#include "vornNodePredicateProperty.h"
#include "vornTNodePredicateDataType.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkImageToHistogramFilter.h>

#include <vnl/vnl_vector.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

const std::string QvornIVIMView::VIEW_ID = "org.vorn.views.ivim";

namespace
{
  using Helper = vorn::DiffusionPropertyHelper;
  using Chart = QvornChartWidget;
  using ShortImageType = itk::Image<short, 3>;
  using RoiImageType = itk::Image<float, 3>;

  // These labels are also the keys under which the chart finds its series: a series is added,
  // styled and updated by the same label.
  const char *const DPartLabel = "D-part of fitted model";
  const char *const ModelLabel = "fitted model";
  const char *const MeasuredLabel = "signal values";
  const char *const SecondFitLabel = "signal values (used for second fit)";
  // 51 points make 50 equal steps: with a largest b-value of 1000 the curve is sampled every 20.
  constexpr int CurvePoints = 51;

  QString G6(double value)
  {
    return QString::number(value, 'g', 6);
  }

  /** The DWI's voxels as an ITK vector image: in place for short pixels
   *  (the voxel display reads one voxel of it on every crosshair move), a
   *  converted copy for other pixel types. */
  QvornIVIMView::DwiType::Pointer DwiOf(const vorn::Image *image)
  {
    if (image->GetPixelType(0).GetComponentType() == itk::IOComponentEnum::SHORT)
    {
      auto view = vorn::ImageToItk<QvornIVIMView::DwiType>::New();
      view->SetInput(image);
      view->Update();
      return view->GetOutput();
    }
    QvornIVIMView::DwiType::Pointer copy;
    vorn::CastToItkImage(image, copy);
    return copy;
  }

  /** A one-voxel image with the DWI's spacing, direction and number of components. */
  QvornIVIMView::DwiType::Pointer VoxelImage(const QvornIVIMView::DwiType *dwi)
  {
    auto voxel = QvornIVIMView::DwiType::New();
    // CopyInformation also takes over the full region of the DWI, so the one-voxel region has to
    // be set after it. The number of components has to be known before Allocate, as it determines
    // the size of the buffer.
    voxel->CopyInformation(dwi);
    QvornIVIMView::DwiType::RegionType region;
    region.SetIndex({{0, 0, 0}});
    region.SetSize({{1, 1, 1}});
    voxel->SetRegions(region);
    voxel->SetNumberOfComponentsPerPixel(dwi->GetNumberOfComponentsPerPixel());
    voxel->Allocate();
    return voxel;
  }

  // Pairs the two vectors up to the shorter length; an empty vector gives an empty series.
  QList<QPointF> Points(const vnl_vector<double> &x, const vnl_vector<double> &y)
  {
    QList<QPointF> points;
    const unsigned int n = std::min(x.size(), y.size());
    points.reserve(static_cast<int>(n));
    for (unsigned int i = 0; i < n; ++i)
      points.append(QPointF(x[i], y[i]));
    return points;
  }

  // An empty vector has no largest element, so it counts as 0; the curves then shrink to the
  // single position b = 0.
  double LargestOf(const vnl_vector<double> &values)
  {
    return values.empty() ? 0.0 : values.max_value();
  }

  /** The kurtosis model's curve and its diffusion part from S0 to bmax. */
  void CurveOf(double s0, double d, double k, double bMax, QList<QPointF> &dPart, QList<QPointF> &model)
  {
    // Two points are enough for this part: a single exponential is a straight line on the chart's
    // logarithmic y axis.
    dPart = {QPointF(0, s0), QPointF(bMax, s0 * std::exp(-bMax * d))};
    model.clear();
    for (int i = 0; i < CurvePoints; ++i)
    {
      // The cast keeps the division from being done in integers, which would give 0 for every i
      // below 50. With bMax = 1000, i = 25 gives b = 500.
      const double b = i / static_cast<double>(CurvePoints - 1) * bMax;
      // The logarithm of the signal is ln(s0) - b d + (b d)^2 k / 6. With s0 = 1, b = 1000, d =
      // 0.001 and k = 1 the exponent is 1/6 - 1, so the value is about 0.435, against 0.368 for
      // the diffusion part alone.
      model.append(QPointF(b, s0 * std::exp(b * b * d * d * k / 6 - b * d)));
    }
  }

  /** The text of an exception as ITK prints it, numbers in the "C" locale. */
  std::string Printed(const itk::ExceptionObject &e)
  {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << e;
    return text.str();
  }
} // namespace

QvornIVIMView::QvornIVIMView()
{
  // This is the D that the clipboard texts show on the kurtosis tab until a first kurtosis fit
  // succeeds.
  m_KurtosisFit.d = 0.001;
}

QvornIVIMView::~QvornIVIMView() = default;

void QvornIVIMView::SetFocus()
{
  if (m_Controls)
    m_Controls->m_ButtonAutoThres->setFocus(Qt::OtherFocusReason);
}

// Nothing happens here: the input is what the view's own boxes hold, not the selection elsewhere
// in the workbench.
void QvornIVIMView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                       const QList<vorn::DataNode::Pointer> &)
{
}

void QvornIVIMView::OnPartActivated() {}

void QvornIVIMView::OnPartDeactivated() {}

// Marks the view as visible and connects the crosshair listener if a render window exists by now.
// It does not fit by itself; the next change or crosshair move does.
void QvornIVIMView::OnPartVisible()
{
  m_PartVisible = true;
  if (this->GetRenderWindowPart() != nullptr && !m_ListenerConnected)
    this->ConnectSliceListener();
}

void QvornIVIMView::OnPartHidden()
{
  // The listener stays connected. Its signals still arrive, but OnSliceChanged returns at once
  // while this flag is false, so a hidden view costs no fits.
  m_PartVisible = false;
}

void QvornIVIMView::ConnectSliceListener()
{
  m_SliceChangeListener.RenderWindowPartActivated(this->GetRenderWindowPart());
  // This method can run more than once for the same view, because CreateQtPartControl resets the
  // flag. The unique connection prevents two fits for one crosshair move.
  connect(&m_SliceChangeListener, SIGNAL(SliceChanged()), this, SLOT(OnSliceChanged()), Qt::UniqueConnection);
  m_ListenerConnected = true;
}

void QvornIVIMView::CreateQtPartControl(QWidget *parent)
{
  // Setting up the controls fires several of the slots connected below. Holding updates keeps them
  // from fitting while the form and the chart are only half prepared.
  m_HoldUpdate = true;
  // Widgets and connections are made on the first call only; a second set of connections would run
  // each slot twice. The labels, ranges and chart below are set on every call.
  if (!m_Controls)
  {
    m_Controls = std::make_unique<Ui::QvornIVIMViewControls>();
    m_Controls->setupUi(parent);
    Ui::QvornIVIMViewControls &c = *m_Controls;
    connect(c.m_ButtonStart, SIGNAL(clicked()), this, SLOT(FittIVIMStart()));
    connect(c.m_ButtonAutoThres, SIGNAL(clicked()), this, SLOT(AutoThreshold()));
    connect(c.m_MethodCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(OnIvimFitChanged(int)));
    connect(c.m_DStarSlider, SIGNAL(valueChanged(int)), this, SLOT(DStarSlider(int)));
    connect(c.m_BThreshSlider, SIGNAL(valueChanged(int)), this, SLOT(BThreshSlider(int)));
    connect(c.m_S0ThreshSlider, SIGNAL(valueChanged(int)), this, SLOT(S0ThreshSlider(int)));
    connect(c.m_NumItSlider, SIGNAL(valueChanged(int)), this, SLOT(NumItsSlider(int)));
    connect(c.m_LambdaSlider, SIGNAL(valueChanged(int)), this, SLOT(LambdaSlider(int)));
    connect(c.m_CheckDStar, SIGNAL(clicked()), this, SLOT(Checkbox()));
    connect(c.m_CheckD, SIGNAL(clicked()), this, SLOT(Checkbox()));
    connect(c.m_Checkf, SIGNAL(clicked()), this, SLOT(Checkbox()));
    connect(c.m_CurveClipboard, SIGNAL(clicked()), this, SLOT(ClipboardCurveButtonClicked()));
    connect(c.m_ValuesClipboard, SIGNAL(clicked()), this, SLOT(ClipboardStatisticsButtonClicked()));
    connect(c.m_SavePlot, SIGNAL(clicked()), this, SLOT(SavePlotButtonClicked()));
    connect(c.m_KurtosisRangeWidget, SIGNAL(rangeChanged(double, double)), this, SLOT(OnKurtosisParamsChanged()));
    connect(c.m_OmitBZeroCB, SIGNAL(stateChanged(int)), this, SLOT(OnKurtosisParamsChanged()));
    connect(c.m_KurtosisFitScale, SIGNAL(currentIndexChanged(int)), this, SLOT(OnKurtosisParamsChanged()));
    connect(c.m_UseKurtosisBoundsCB, SIGNAL(clicked()), this, SLOT(OnKurtosisParamsChanged()));

    // Each box gets its storage and predicate before it is connected, so its
    // first automatic selection does not refit.
    c.m_DwiBox->SetDataStorage(this->GetDataStorage());
    c.m_DwiBox->SetPredicate(vorn::NodePredicateIsDWI::New());
    connect(c.m_DwiBox, SIGNAL(currentIndexChanged(int)), this, SLOT(UpdateGui()));

    c.m_MaskBox->SetDataStorage(this->GetDataStorage());
    c.m_MaskBox->SetZeroEntryText("--");
    // The mask box offers only three-dimensional images that are marked as binary. Its zero entry
    // "--" means no mask, in which case the voxel under the crosshair is used.
    const auto binary = vorn::NodePredicateProperty::New("binary", vorn::BoolProperty::New(true));
    const auto image3D = vorn::NodePredicateAnd::New(vorn::TNodePredicateDataType<vorn::Image>::New(),
                                                     vorn::NodePredicateDimension::New(3));
    c.m_MaskBox->SetPredicate(vorn::NodePredicateAnd::New(binary, image3D));
    connect(c.m_MaskBox, SIGNAL(currentIndexChanged(int)), this, SLOT(UpdateGui()));

    connect(c.m_ModelTabSelectionWidget, SIGNAL(currentChanged(int)), this, SLOT(OnModelTabChanged(int)));
  }

  Ui::QvornIVIMViewControls &c = *m_Controls;
  // The sliders hold whole numbers, and these factors turn them into values: a D* position of 37
  // shows 0.037, a b threshold position of 34 shows 170. The factors have to agree with those in
  // the slider slots, since the fit takes its thresholds from the labels.
  c.m_DStarLabel->setText(G6(c.m_DStarSlider->value() / 1000.0));
  c.m_BThreshLabel->setText(G6(c.m_BThreshSlider->value() * 5.0));
  c.m_S0ThreshLabel->setText(G6(c.m_S0ThreshSlider->value() * 0.5));
  c.m_NumItsLabel->setText(QString::number(c.m_NumItSlider->value()));
  c.m_LambdaLabel->setText(G6(c.m_LambdaSlider->value() * 0.00001));
  c.m_Warning->hide();
  // Shows the frames that belong to the preselected method. The update it asks for at its end is
  // dropped, because updates are still held.
  this->OnIvimFitChanged(c.m_MethodCombo->currentIndex());

  c.m_KurtosisRangeWidget->setSingleStep(0.1);
  // The range comes first, so that the upper value of 5 is set within 0 to 10.
  c.m_KurtosisRangeWidget->setRange(0.0, 10.0);
  c.m_KurtosisRangeWidget->setMaximumValue(5.0);

  // From here on slots may fit again; the chart gets its empty series in the next step, before a
  // crosshair signal can ask for an update.
  m_HoldUpdate = false;
  this->SetupIvimChart();

  // Forces a new connection to the current render window. If there is none yet, OnPartVisible or
  // the next OnSliceChanged makes up for it.
  m_ListenerConnected = false;
  if (this->GetRenderWindowPart() != nullptr)
    this->ConnectSliceListener();
}

void QvornIVIMView::ShowWarning(const QString &text)
{
  // The label shows rich text; the text may hold file names with "<" in them.
  m_Controls->m_Warning->setText(text.toHtmlEscaped());
  m_Controls->m_Warning->show();
}

// ---------------------------------------------------------------------------
// Controls
// ---------------------------------------------------------------------------

void QvornIVIMView::DStarSlider(int value)
{
  m_Controls->m_DStarLabel->setText(G6(value / 1000.0));
  this->OnSliceChanged();
}

// Updates the label before the refit, since FittIVIM reads the threshold from the label and not
// from the slider. The same order holds for the D* and signal threshold sliders.
void QvornIVIMView::BThreshSlider(int value)
{
  m_Controls->m_BThreshLabel->setText(G6(value * 5.0));
  this->OnSliceChanged();
}

void QvornIVIMView::S0ThreshSlider(int value)
{
  m_Controls->m_S0ThreshLabel->setText(G6(value * 0.5));
  this->OnSliceChanged();
}

void QvornIVIMView::NumItsSlider(int value)
{
  m_Controls->m_NumItsLabel->setText(QString::number(value));
  this->OnSliceChanged();
}

void QvornIVIMView::LambdaSlider(int value)
{
  m_Controls->m_LambdaLabel->setText(G6(value * 0.00001));
  this->OnSliceChanged();
}

void QvornIVIMView::Checkbox()
{
  this->OnSliceChanged();
}

void QvornIVIMView::OnKurtosisParamsChanged()
{
  this->OnSliceChanged();
}

void QvornIVIMView::SavePlotButtonClicked()
{
  m_Controls->m_ChartWidget->SavePlotAsImage();
}

// Shows the settings the chosen method uses, in step with the switch in FittIVIM: a fixed D* for
// index 1, the high b threshold for 2 and 3, the signal threshold for all four. Another index,
// such as -1 for no choice, leaves the frames as they are. The refit follows in either case.
void QvornIVIMView::OnIvimFitChanged(int index)
{
  if (index >= 0 && index <= 3)
  {
    Ui::QvornIVIMViewControls &c = *m_Controls;
    c.m_DstarFrame->setVisible(index == 1);
    c.m_NeglSiFrame->setVisible(true);
    c.m_NeglBframe->setVisible(index >= 2);
    c.m_IterationsFrame->setVisible(false);
    c.m_LambdaFrame->setVisible(false);
  }
  this->OnSliceChanged();
}

// Runs when the DWI, the mask or the tab changes: empties the parameter text, enables the controls
// only if a DWI is selected, and refits.
void QvornIVIMView::UpdateGui()
{
  Ui::QvornIVIMViewControls &c = *m_Controls;
  c.m_FittedParamsLabel->setText("");
  if (c.m_DwiBox->GetSelectedNode().IsNotNull())
  {
    c.m_ChartWidget->show();
    // Releases the hold that an ROI mean leaves behind, so that the new choice is fitted.
    m_HoldUpdate = false;
  }
  else
  {
    c.m_ChartWidget->hide();
  }
  c.m_ButtonStart->setEnabled(c.m_DwiBox->GetSelectedNode().IsNotNull());
  c.m_ButtonAutoThres->setEnabled(c.m_DwiBox->GetSelectedNode().IsNotNull());
  c.m_ControlsFrame->setEnabled(c.m_DwiBox->GetSelectedNode().IsNotNull());
  c.m_BottomControlsFrame->setEnabled(c.m_DwiBox->GetSelectedNode().IsNotNull());
  this->OnSliceChanged();
}

// Rebuilds the chart before UpdateGui, because the fit started there writes into the series of the
// new setup.
void QvornIVIMView::OnModelTabChanged(int tab)
{
  if (tab == 0)
    this->SetupIvimChart();
  else if (tab == 1)
    this->SetupKurtosisChart();
  this->UpdateGui();
}

// ---------------------------------------------------------------------------
// The voxel under the crosshair, or the ROI mean
// ---------------------------------------------------------------------------

void QvornIVIMView::OnSliceChanged()
{
  // Besides the setup phase, the hold also covers a finished ROI mean: without it each crosshair
  // move would average all voxels of the ROI again.
  if (m_HoldUpdate || !m_PartVisible || !m_Controls)
    return;
  Ui::QvornIVIMViewControls &c = *m_Controls;
  c.m_Warning->hide();

  const vorn::DataNode::Pointer dwiNode = c.m_DwiBox->GetSelectedNode();
  if (dwiNode.IsNull())
    return;
  auto *dwi = dynamic_cast<vorn::Image *>(dwiNode->GetData());
  if (dwi == nullptr)
    return;
  vorn::Image *roi = nullptr;
  // The mask is optional: with none selected, or with data that is not an image, roi stays null
  // and the crosshair voxel is fitted.
  if (const vorn::DataNode::Pointer maskNode = c.m_MaskBox->GetSelectedNode())
    roi = dynamic_cast<vorn::Image *>(maskNode->GetData());

  vorn::IRenderWindowPart *part = this->GetRenderWindowPart();
  if (part == nullptr)
    return;
  // Catches the case in which the render window was opened after this view became visible.
  if (!m_ListenerConnected)
    this->ConnectSliceListener();

  try
  {
    const DwiType::Pointer image = DwiOf(dwi);
    const unsigned int n = image->GetNumberOfComponentsPerPixel();
    const DwiType::RegionType region = image->GetLargestPossibleRegion();

    if (roi != nullptr)
    {
      RoiImageType::Pointer roiImage;
      vorn::CastToItkImage(roi, roiImage);
      const RoiImageType::RegionType roiRegion = roiImage->GetLargestPossibleRegion();
      // Double sums hold what the short pixels could not: 100 voxels of 1000 already add up to
      // 100000, beyond the 32767 of a short.
      std::vector<double> sums(n, 0.0);
      unsigned long count = 0;
      for (itk::ImageRegionConstIterator<DwiType> it(image, region); !it.IsAtEnd(); ++it)
      {
        DwiType::PointType point;
        // Goes through world coordinates, so the ROI may have another grid than the DWI. Each DWI
        // voxel counts by the ROI pixel at its center.
        image->TransformIndexToPhysicalPoint(it.GetIndex(), point);
        const RoiImageType::IndexType roiIndex = roiImage->TransformPhysicalPointToIndex(point);
        // The region test has to stand first: it keeps GetPixel from being called with an index
        // beyond the ROI. Any value other than 0 counts as inside.
        if (!roiRegion.IsInside(roiIndex) || roiImage->GetPixel(roiIndex) == 0)
          continue;
        const DwiType::PixelType pixel = it.Get();
        for (unsigned int i = 0; i < n; ++i)
          sums[i] += pixel[i];
        ++count;
      }
      c.m_Warning->setText(QString("Averaging ") + QString::number(count) + " voxels!");
      c.m_Warning->show();
      // Without a voxel on the ROI there is no mean to fit: the chart keeps what it shows.
      if (count > 0)
      {
        const DwiType::Pointer voxel = VoxelImage(image);
        DwiType::PixelType mean(n);
        // The mean goes back into short pixels and loses its fraction: a sum of 1003 over 4 voxels
        // gives 250, not 250.75.
        for (unsigned int i = 0; i < n; ++i)
          mean[i] = static_cast<short>(sums[i] / count);
        voxel->SetPixel({{0, 0, 0}}, mean);
        this->FitVoxel(voxel, dwi);
      }
      // The ROI mean does not follow the crosshair: held until a box or the tab changes.
      m_HoldUpdate = true;
      return;
    }

    vorn::Point3D continuous;
    dwi->GetGeometry(0)->WorldToIndex(part->GetSelectedPosition(), continuous);
    // Nearest voxel, half-way rounded up; checked against the region before it becomes an index.
    DwiType::IndexType index;
    bool inside = true;
    for (unsigned int i = 0; i < 3; ++i)
    {
      // Along an axis with indices 0 to 3, -0.5 becomes 0 and 3.4 becomes 3, both inside; -0.6
      // becomes -1 and 3.5 becomes 4, both outside.
      const double rounded = std::floor(continuous[i] + 0.5);
      const double start = static_cast<double>(region.GetIndex(i));
      // Once one axis is outside, the result stays false for the others. The test for a finite
      // number comes before the cast below, as NaN or infinity has no integer value.
      inside = inside && std::isfinite(rounded) && rounded >= start && rounded < start + region.GetSize(i);
      index[i] = inside ? static_cast<itk::IndexValueType>(rounded) : 0;
    }
    if (!inside)
    {
      this->ShowWarning("Crosshair position not inside of selected diffusion weighted image. Reinit needed!");
      return;
    }
    c.m_Warning->hide();
    const DwiType::Pointer voxel = VoxelImage(image);
    // Copies all measurements of the voxel into the one-voxel image, so the same filter that fits
    // whole images can be used for it.
    voxel->SetPixel({{0, 0, 0}}, image->GetPixel(index));
    this->FitVoxel(voxel, dwi);
  }
  catch (const std::exception &e)
  {
    VORN_INFO << e.what();
    this->ShowWarning(QString("Signal not available: ") + QString::fromStdString(e.what()));
  }
}

// The one-voxel image holds only the signal, so the b-value and the gradient directions are taken
// from the DWI it came from. The current tab chooses the model.
void QvornIVIMView::FitVoxel(DwiType *voxel, vorn::Image *dwi)
{
  const float b = Helper::GetReferenceBValue(dwi);
  const GradientContainerType *gradients = Helper::GetGradientContainer(dwi);
  if (m_Controls->m_ModelTabSelectionWidget->currentIndex() == 0)
    this->FittIVIM(voxel, gradients, false, b);
  else
    this->FitKurtosisAtVoxel(voxel, gradients, b);
}

// ---------------------------------------------------------------------------
// Fits and chart
// ---------------------------------------------------------------------------

QString QvornIVIMView::IvimParameterText(double f, double d, double dStar)
{
  // The 4 is the smallest field width, not the number of digits: shorter numbers are padded on the
  // left.
  return QString("f=%1, D=%2, D*=%3").arg(f, 4, 'g').arg(d, 4, 'g').arg(dStar, 4, 'g');
}

// The placeholders are numbered by argument, not by position in the text, so K is shown first
// although d is passed first: d = 0.001 and k = 1.25 give "K=1.25, D=0.001".
QString QvornIVIMView::KurtosisParameterText(double d, double k)
{
  return QString("K=%2, D=%1").arg(d, 4, 'g').arg(k, 4, 'g');
}

// Clears the chart and adds three empty series with their styles. It has to run before a fit,
// because the fits only update series that exist. The series of the second fit goes with the
// clearing and is added again when needed.
void QvornIVIMView::SetupIvimChart()
{
  Chart *chart = m_Controls->m_ChartWidget;
  chart->Clear();
  chart->AddData2D({}, DPartLabel, Chart::ChartType::line);
  chart->AddData2D({}, ModelLabel, Chart::ChartType::line);
  chart->AddData2D({}, MeasuredLabel, Chart::ChartType::scatter);
  chart->SetColor(ModelLabel, "red");
  chart->SetColor(MeasuredLabel, "white");
  chart->SetColor(DPartLabel, "cyan");
  chart->SetYAxisScale(Chart::AxisScale::log);
  chart->SetYAxisLabel("S/S0");
  chart->SetXAxisLabel("b-value");
  chart->SetLineStyle(ModelLabel, Chart::LineStyle::solid);
  chart->SetLineStyle(DPartLabel, Chart::LineStyle::dashed);
  chart->SetMarkerSymbol(MeasuredLabel, Chart::MarkerSymbol::circle);
  chart->Show(true);
  chart->SetShowDataPoints(false);
  chart->SetShowSubchart(false);
}

// Uses the same series and styles; only the axis title differs, since the kurtosis curves show the
// signal itself and not its ratio to S0.
void QvornIVIMView::SetupKurtosisChart()
{
  this->SetupIvimChart();
  m_Controls->m_ChartWidget->SetYAxisLabel("S");
}

// Adds the series for the points of the D* fit unless the chart has it already, so repeated fits
// do not pile up series. HideSecondFitSeries is its counterpart.
void QvornIVIMView::ShowSecondFitSeries()
{
  Chart *chart = m_Controls->m_ChartWidget;
  if (chart->GetDataElementByLabel(SecondFitLabel) != nullptr)
    return;
  chart->AddData2D({}, SecondFitLabel, Chart::ChartType::scatter);
  chart->SetColor(SecondFitLabel, "white");
  chart->SetMarkerSymbol(SecondFitLabel, Chart::MarkerSymbol::diamond);
  chart->Show(true);
  chart->SetShowDataPoints(false);
  chart->SetShowSubchart(false);
}

void QvornIVIMView::HideSecondFitSeries()
{
  Chart *chart = m_Controls->m_ChartWidget;
  if (chart->GetDataElementByLabel(SecondFitLabel) == nullptr)
    return;
  chart->RemoveData(SecondFitLabel);
  chart->Show(true);
  chart->SetShowDataPoints(false);
  chart->SetShowSubchart(false);
}

// Runs the IVIM filter on one voxel or on the whole image with the settings of the form, then
// stores the voxel record and the three maps and redraws the chart. It returns false after showing
// a warning if the fit throws; record, maps and chart then keep their earlier content.
bool QvornIVIMView::FittIVIM(DwiType *image, const GradientContainerType *gradients, bool wholeImage, float bValue)
{
  Ui::QvornIVIMViewControls &c = *m_Controls;
  auto filter = vorn::IvimFilterType::New();
  filter->SetInput(image);
  filter->SetGradientDirections(gradients);
  filter->SetReferenceBValue(bValue);

  const int method = c.m_MethodCombo->currentIndex();
  // The label holds the threshold in signal units, the slider only its position in steps of 0.5.
  const double signalThreshold = c.m_S0ThreshLabel->text().toDouble();
  switch (method)
  {
    case 0:
      filter->SetFitMethod(0);
      filter->SetSignalThreshold(signalThreshold);
      break;
    case 1:
      filter->SetFitMethod(1);
      filter->SetFixedDStar(c.m_DStarLabel->text().toDouble());
      filter->SetSignalThreshold(signalThreshold);
      break;
    case 2:
    case 3:
      // Methods 2 and 3 take the same settings; the index itself tells the filter which of them to
      // run.
      filter->SetFitMethod(method);
      filter->SetHighBThreshold(c.m_BThreshLabel->text().toDouble());
      filter->SetSignalThreshold(signalThreshold);
      filter->SetEstimateDStar(c.m_CheckDStar->isChecked());
      break;
    default:
      break;
  }
  // The voxel display always shows the D* fit of methods 2 and 3.
  if (!wholeImage)
    filter->SetEstimateDStar(true);
  filter->SetNumberOfWorkUnits(1);
  filter->SetVerbose(false);

  try
  {
    // The macro throws an itk::ExceptionObject, so missing gradients end in the same warning as a
    // failure inside the filter.
    if (gradients == nullptr)
      itkGenericExceptionMacro(<< "The DWI carries no gradient directions.");
    filter->Update();
  }
  catch (const itk::ExceptionObject &e)
  {
    // ITK's exception class derives from std::exception, so this handler has to stand before the
    // general one to be reached.
    VORN_INFO << Printed(e);
    this->ShowWarning(QString("IVIM fit not possible: ") + QString::fromStdString(e.GetDescription()));
    return false;
  }
  catch (const std::exception &e)
  {
    VORN_INFO << e.what();
    this->ShowWarning(QString("IVIM fit not possible: ") + QString::fromStdString(e.what()));
    return false;
  }

  // The members are replaced only after a successful update. AddIvimMapNodes relies on this when
  // it takes the maps from them.
  m_IvimFit = filter->GetVoxelRecord();
  m_DStarMap = filter->GetOutput(2);
  m_DMap = filter->GetOutput(1);
  m_fMap = filter->GetOutput(0);

  c.m_FittedParamsLabel->setText(IvimParameterText(m_IvimFit.f, m_IvimFit.d, m_IvimFit.dStar));

  // The curves use the unclamped fraction, while the text above shows f.
  const double f = m_IvimFit.fUnclamped;
  const double d = m_IvimFit.d;
  const double dStar = m_IvimFit.dStar;
  const double bMax = LargestOf(m_IvimFit.bValues);
  Chart *chart = c.m_ChartWidget;
  // The diffusion part starts at 1 - f, the share of the signal left without the fast component.
  // With f = 0.1, d = 0.001 and bMax = 1000 it runs from 0.9 down to about 0.33.
  chart->UpdateData2D({QPointF(0, 1 - f), QPointF(bMax, (1 - f) * std::exp(-bMax * d))}, DPartLabel);
  QList<QPointF> model;
  for (int i = 0; i < CurvePoints; ++i)
  {
    const double b = i / static_cast<double>(CurvePoints - 1) * bMax;
    // Sum of a fast and a slow exponential, weighted with f and 1 - f. At b = 0 both exponentials
    // are 1, so the curve starts at 1, which matches the axis title "S/S0".
    model.append(QPointF(b, f * std::exp(-b * (d + dStar)) + (1 - f) * std::exp(-b * d)));
  }
  chart->UpdateData2D(model, ModelLabel);
  chart->UpdateData2D(Points(m_IvimFit.firstFitBValues, m_IvimFit.firstFitSignal), MeasuredLabel);
  // Without points from a separate D* fit the extra series is removed; otherwise points of an
  // earlier fit would stay in the chart.
  if (m_IvimFit.dStarFitBValues.empty())
  {
    this->HideSecondFitSeries();
  }
  else
  {
    this->ShowSecondFitSeries();
    chart->UpdateData2D(Points(m_IvimFit.dStarFitBValues, m_IvimFit.dStarFitSignal), SecondFitLabel);
  }
  return true;
}

// Fits the kurtosis model to the single voxel at index (0, 0, 0), stores the record and draws it
// in signal units. If the fit throws, it shows a warning and returns false, with the earlier
// record and curves left in place.
bool QvornIVIMView::FitKurtosisAtVoxel(DwiType *image, const GradientContainerType *gradients, float bValue)
{
  Ui::QvornIVIMViewControls &c = *m_Controls;
  auto filter = vorn::KurtosisFilterType::New();

  itk::KurtosisFitConfiguration configuration;
  configuration.omitUnweighted = c.m_OmitBZeroCB->isChecked();
  // The K limits are passed on only when the box is checked; the range widget's values have no
  // effect otherwise.
  if (c.m_UseKurtosisBoundsCB->isChecked())
  {
    configuration.useKBounds = true;
    configuration.kBounds[0] = c.m_KurtosisRangeWidget->minimumValue();
    configuration.kBounds[1] = c.m_KurtosisRangeWidget->maximumValue();
  }
  configuration.fitScale = c.m_KurtosisFitScale->currentIndex();
  configuration.excludeHighB = false;
  configuration.highBLimit = 10000000000.0;

  itk::KurtosisVoxelFitRecord record;
  try
  {
    const DwiType::PixelType pixel = image->GetPixel({{0, 0, 0}});
    // The b-values come from the filter, which needs the reference b-value and the gradient
    // directions for them, so both are set before GetBValues.
    filter->SetReferenceBValue(bValue);
    filter->SetGradientDirections(gradients);
    const vnl_vector<double> bValues = filter->GetBValues();
    record = filter->FitSingleVoxel(pixel, bValues, configuration);
  }
  catch (const itk::ExceptionObject &e)
  {
    VORN_INFO << Printed(e);
    this->ShowWarning(QString("Kurtosis fit not possible: ") + QString::fromStdString(e.GetDescription()));
    return false;
  }
  catch (const std::exception &e)
  {
    VORN_INFO << e.what();
    this->ShowWarning(QString("Kurtosis fit not possible: ") + QString::fromStdString(e.what()));
    return false;
  }
  m_KurtosisFit = record;

  c.m_FittedParamsLabel->setText(KurtosisParameterText(record.d, record.k));

  const double bMax = LargestOf(record.bValues);
  // If the unweighted measurements were left out, S0 was itself fitted; otherwise their mean is
  // the start of the curves.
  double s0 = record.omitUnweighted ? record.fittedS0 : record.meanUnweightedSignal;
  // Without an unweighted measurement the two-unknown model stands on the
  // first measurement; the curves start there (the record keeps its NaN).
  if (!std::isfinite(s0) && !record.signal.empty())
    s0 = record.signal[0];
  QList<QPointF> dPart, model;
  CurveOf(s0, record.d, record.k, bMax, dPart, model);
  Chart *chart = c.m_ChartWidget;
  chart->UpdateData2D(dPart, DPartLabel);
  chart->UpdateData2D(model, ModelLabel);
  QList<QPointF> measured;
  for (unsigned int i = 0; i < record.bValues.size() && i < record.signal.size(); ++i)
  {
    // With the box checked, measurements with a b-value up to 0.01 count as unweighted and are not
    // drawn, since they had no part in the fit: b = 0 is skipped, b = 5 is kept.
    if (c.m_OmitBZeroCB->isChecked() && record.bValues[i] <= 0.01)
      continue;
    measured.append(QPointF(record.bValues[i], record.signal[i]));
  }
  chart->UpdateData2D(measured, MeasuredLabel);
  return true;
}

// ---------------------------------------------------------------------------
// Parameter maps
// ---------------------------------------------------------------------------

void QvornIVIMView::FittIVIMStart()
{
  // The start button serves both models: it checks the selected image, gets its voxels and then
  // lets the current tab decide which maps are computed.
  Ui::QvornIVIMViewControls &c = *m_Controls;
  const vorn::DataNode::Pointer node = c.m_DwiBox->GetSelectedNode();
  auto *image = node.IsNotNull() ? dynamic_cast<vorn::Image *>(node->GetData()) : nullptr;
  if (image == nullptr)
  {
    QvornDialogs::Information("Template", "No valid diffusion-weighted image selected.");
    return;
  }
  DwiType::Pointer dwi;
  try
  {
    // The conversion can throw too, and it happens before the fits with their own handlers, so it
    // is caught here.
    dwi = DwiOf(image);
  }
  catch (const std::exception &e)
  {
    VORN_INFO << e.what();
    this->ShowWarning(QString("IVIM fit not possible: ") + QString::fromStdString(e.what()));
    return;
  }

  if (c.m_ModelTabSelectionWidget->currentIndex() == 0)
  {
    const float b = Helper::GetReferenceBValue(image);
    const GradientContainerType *gradients = Helper::GetGradientContainer(image);
    // Nodes are added only if the fit succeeded, so a failed run leaves no maps of an earlier fit
    // under this image.
    if (this->FittIVIM(dwi, gradients, true, b))
      this->AddIvimMapNodes(c.m_DwiBox->GetSelectedNode());
    return;
  }
  this->FitKurtosisMaps(node, dwi, image);
}

// Adds a node below the DWI for each map whose box is checked. It reads the maps from the members,
// so it has to follow a successful FittIVIM on the whole image.
void QvornIVIMView::AddIvimMapNodes(vorn::DataNode *parent)
{
  Ui::QvornIVIMViewControls &c = *m_Controls;
  auto lookupTable = vorn::LookupTable::New();
  lookupTable->SetType(vorn::LookupTable::JET);
  // All the maps added in this call share one property, and with it one color table.
  const auto lookupTableProperty = vorn::LookupTableProperty::New(lookupTable);
  // The names count the methods from 1, so index 0 gives "D Fit-1".
  const QString method = QString::number(c.m_MethodCombo->currentIndex() + 1);

  struct MapEntry
  {
    MapType *map;
    QString name;
    QCheckBox *box;
    // Upper end of the display range, which starts at 0. The maps differ widely in scale: 0.2 for
    // D*, 0.003 for D and 1.0 for the fraction f.
    double upper;
  };
  const MapEntry maps[] = {{m_DStarMap, "D* Fit-%1", c.m_CheckDStar, 0.2},
                           {m_DMap, "D Fit-%1", c.m_CheckD, 0.003},
                           {m_fMap, "f Fit-%1", c.m_Checkf, 1.0}};
  for (const MapEntry &entry : maps)
  {
    if (!entry.box->isChecked() || entry.map == nullptr)
      continue;
    vorn::Image::Pointer image;
    vorn::CastToVornImage(entry.map, image);
    auto node = vorn::DataNode::New();
    node->SetData(image);
    node->SetName(entry.name.arg(method).toLatin1().toStdString());
    node->SetProperty("LookupTable", lookupTableProperty);
    vorn::LevelWindow levelWindow(127.5, 255);
    levelWindow.SetRangeMinMax(0, entry.upper);
    node->SetProperty("levelwindow", vorn::LevelWindowProperty::New(levelWindow));
    this->GetDataStorage()->Add(node, parent);
  }
  if (vorn::IRenderWindowPart *part = this->GetRenderWindowPart())
    part->RequestUpdate();
}

// Fits the kurtosis model to the whole image. Unlike the voxel display it smooths the signal first
// and can be limited to a mask. Everything that can fail in the filter runs before the first node
// is added, so an exception leaves the storage as it was.
void QvornIVIMView::FitKurtosisMaps(vorn::DataNode *dwiNode, DwiType *dwi, vorn::Image *image)
{
  Ui::QvornIVIMViewControls &c = *m_Controls;
  auto filter = vorn::KurtosisFilterType::New();
  try
  {
    filter->SetInput(dwi);
    filter->SetReferenceBValue(Helper::GetReferenceBValue(image));
    const GradientContainerType *gradients = Helper::GetGradientContainer(image);
    if (gradients == nullptr)
      itkGenericExceptionMacro(<< "The DWI carries no gradient directions.");
    filter->SetGradientDirections(gradients);
    filter->SetSmoothSignal(true);
    filter->SetSmoothingSigma(c.m_SigmaSpinBox->value());
    if (c.m_UseKurtosisBoundsCB->isChecked())
    {
      filter->SetUseKBounds(true);
      filter->SetKBounds(vnl_vector_fixed<double, 2>(c.m_KurtosisRangeWidget->minimumValue(),
                                                     c.m_KurtosisRangeWidget->maximumValue()));
    }
    filter->SetFitScale(c.m_KurtosisFitScale->currentIndex());
    if (const vorn::DataNode::Pointer maskNode = c.m_MaskBox->GetSelectedNode())
    {
      // The filter takes its mask with short pixels, so the selected image is converted whatever
      // its own pixel type is.
      ShortImageType::Pointer mask;
      if (auto *maskImage = dynamic_cast<vorn::Image *>(maskNode->GetData()))
        vorn::CastToItkImage(maskImage, mask);
      filter->SetMaskImage(mask);
    }
    filter->Update();
  }
  catch (const itk::ExceptionObject &e)
  {
    VORN_INFO << Printed(e);
    this->ShowWarning(QString("Kurtosis fit not possible: ") + QString::fromStdString(e.GetDescription()));
    return;
  }
  catch (const std::exception &e)
  {
    VORN_INFO << e.what();
    this->ShowWarning(QString("Kurtosis fit not possible: ") + QString::fromStdString(e.what()));
    return;
  }

  auto lookupTable = vorn::LookupTable::New();
  lookupTable->SetType(vorn::LookupTable::JET);
  const auto lookupTableProperty = vorn::LookupTableProperty::New(lookupTable);
  // The text of the chosen fit scale becomes part of the node names, so maps made with different
  // scales can be told apart.
  const QString suffix = "_Method-" + c.m_KurtosisFitScale->currentText();
  struct MapEntry
  {
    MapType *map;
    QString name;
    QCheckBox *box;
  };
  const MapEntry maps[] = {{filter->GetOutput(0), "Kurtosis_DMap" + suffix, c.m_CheckKurtD},
                           {filter->GetOutput(1), "Kurtosis_KMap" + suffix, c.m_CheckKurtK}};
  for (const MapEntry &entry : maps)
  {
    if (!entry.box->isChecked())
      continue;
    vorn::Image::Pointer map;
    vorn::CastToVornImage(entry.map, map);
    auto node = vorn::DataNode::New();
    node->SetData(map);
    node->SetName(entry.name.toLatin1().toStdString());
    node->SetProperty("LookupTable", lookupTableProperty);
    this->GetDataStorage()->Add(node, dwiNode);
  }
}

// ---------------------------------------------------------------------------
// Threshold from the b0 histogram, clipboard
// ---------------------------------------------------------------------------

void QvornIVIMView::AutoThreshold()
{
  // Estimates a signal threshold from the histogram of one volume: it picks the volume, finds the
  // fullest of 100 bins, sets the threshold to twice that bin's center and refits.
  Ui::QvornIVIMViewControls &c = *m_Controls;
  const vorn::DataNode::Pointer node = c.m_DwiBox->GetSelectedNode();
  if (node.IsNull())
  {
    QvornDialogs::Information("Template", "Please load and select a diffusion image before starting image processing.");
    return;
  }
  auto *image = dynamic_cast<vorn::Image *>(node->GetData());
  const GradientContainerType *gradients = image != nullptr ? Helper::GetGradientContainer(image) : nullptr;
  if (image == nullptr || gradients == nullptr || gradients->empty())
  {
    QvornDialogs::Information("Template", "No valid diffusion image was found.");
    return;
  }

  // The first direction whose three components are all exactly 0 marks the unweighted volume; -1
  // means that none was found.
  int channel = -1;
  for (unsigned int i = 0; i < gradients->size(); ++i)
  {
    const GradientDirectionType &g = gradients->ElementAt(i);
    if (g[0] == 0.0 && g[1] == 0.0 && g[2] == 0.0)
    {
      channel = static_cast<int>(i);
      break;
    }
  }
  if (channel < 0)
  {
    // No unweighted volume: the least weighted one stands in for it.
    channel = 0;
    // Starts from direction 0 and moves on only to a strictly shorter one, so the first of several
    // equally short directions is taken.
    for (unsigned int i = 1; i < gradients->size(); ++i)
      if (gradients->ElementAt(i).two_norm() < gradients->ElementAt(channel).two_norm())
        channel = static_cast<int>(i);
    VORN_WARN << "No unweighted volume in the DWI: the histogram is taken of channel " << channel
              << ", the volume of the shortest gradient direction.";
  }

  double minimum = 0, maximum = 0;
  ShortImageType::Pointer b0;
  try
  {
    const DwiType::Pointer dwi = DwiOf(image);
    const int components = static_cast<int>(dwi->GetNumberOfComponentsPerPixel());
    // The list of directions can be longer than the number of components; the index is then
    // limited to the last component, so the copy loop stays within each pixel.
    if (channel >= components)
      channel = components - 1;
    VORN_INFO << "Performing Histogram Analysis on Channel" << channel;
    b0 = ShortImageType::New();
    b0->CopyInformation(dwi);
    b0->SetRegions(dwi->GetLargestPossibleRegion());
    b0->Allocate();
    itk::ImageRegionConstIterator<DwiType> in(dwi, dwi->GetLargestPossibleRegion());
    // Both iterators cover the same region and advance together, so each output voxel gets the
    // value of the same voxel in the DWI.
    itk::ImageRegionIterator<ShortImageType> out(b0, b0->GetLargestPossibleRegion());
    for (; !in.IsAtEnd(); ++in, ++out)
      out.Set(in.Get()[channel]);
    minimum = vorn::GetScalarValueMin(image, 0, 0);
    maximum = vorn::GetScalarValueMax(image, 0, 0);
  }
  catch (const std::exception &e)
  {
    VORN_INFO << e.what();
    this->ShowWarning(QString("Threshold not available: ") + QString::fromStdString(e.what()));
    return;
  }

  // 100 bins from the image minimum to half its maximum (the statistics of
  // the first volume). ITK's scalar histogram generator would take its bounds
  // from the data; the histogram filter keeps the ones given.
  using HistogramFilterType = itk::Statistics::ImageToHistogramFilter<ShortImageType>;
  auto histogramFilter = HistogramFilterType::New();
  histogramFilter->SetInput(b0);
  histogramFilter->SetMarginalScale(10);
  HistogramFilterType::HistogramSizeType bins(1);
  bins[0] = 100;
  histogramFilter->SetHistogramSize(bins);
  HistogramFilterType::HistogramMeasurementVectorType lower(1), upper(1);
  lower[0] = minimum;
  // With a minimum of 0 and a maximum of 2000 the bins cover 0 to 1000 and are 10 wide.
  upper[0] = maximum * 0.5;
  histogramFilter->SetHistogramBinMinimum(lower);
  histogramFilter->SetHistogramBinMaximum(upper);
  histogramFilter->SetAutoMinimumMaximum(false);
  histogramFilter->Update();
  const HistogramFilterType::HistogramType *histogram = histogramFilter->GetOutput();

  float fullest = 0;
  double mode = 0;
  for (unsigned int i = 0; i < histogram->GetSize(0); ++i)
  {
    const float frequency = static_cast<float>(histogram->GetFrequency(i, 0));
    // A strict comparison keeps the lowest of several equally full bins. If all bins are empty,
    // the mode stays 0 and so does the threshold.
    if (frequency > fullest)
    {
      fullest = frequency;
      mode = (histogram->GetBinMin(0, i) + histogram->GetBinMax(0, i)) / 2.0;
    }
  }
  // The slider counts in steps of 0.5, so four times the mode is a threshold of twice the mode: a
  // fullest bin from 50 to 60 has its center at 55, which gives position 220 and a threshold of
  // 110.
  const int value = static_cast<int>(std::trunc(4.0f * static_cast<float>(mode)));
  {
    // Without the blocker setValue would run the slider's slot and fit once already; the label and
    // the one refit follow below instead.
    const QSignalBlocker block(c.m_S0ThreshSlider);
    c.m_S0ThreshSlider->setValue(value);
  }
  c.m_S0ThreshLabel->setText(G6(value * 0.5));
  this->OnSliceChanged();
}

// Builds a heading line and a line of values with ten decimals. The L in the placeholders writes
// the numbers in the default locale, unlike CurveClipboardText. For kurtosis a and b are D and K
// and c is not used; for IVIM the three are f, D and D*.
QString QvornIVIMView::StatisticsText(bool kurtosis, double a, double b, double c)
{
  if (kurtosis)
    return QString("D \t K \n") + QString("%L1 \t %L2").arg(a, 0, 'f', 10).arg(b, 0, 'f', 10);
  return QString("f \t D \t D* \n") + QString("%L1 \t %L2 \t %L3").arg(a, 0, 'f', 10).arg(b, 0, 'f', 10).arg(c, 0, 'f', 10);
}

// Takes the last successful fit of the model on the current tab, which may be older than the
// settings now shown if a later fit failed.
QString QvornIVIMView::StatisticsClipboardText() const
{
  if (m_Controls->m_ModelTabSelectionWidget->currentIndex() != 0)
    return StatisticsText(true, m_KurtosisFit.d, m_KurtosisFit.k);
  return StatisticsText(false, m_IvimFit.f, m_IvimFit.d, m_IvimFit.dStar);
}

// Writes the measurements and the fitted values of the current tab's last successful fit, with a
// point as decimal separator whatever the locale.
QString QvornIVIMView::CurveClipboardText() const
{
  std::stringstream text;
  text.imbue(std::locale::classic());
  if (m_Controls->m_ModelTabSelectionWidget->currentIndex() == 0)
  {
    text << "Normalized Measurement Points\n"
         << m_IvimFit.bValues << "\n"
         << m_IvimFit.signalAll << "\n\n"
         << "Fitted Values ( f  D  D* ) \n"
         << m_IvimFit.f << " " << m_IvimFit.d << " " << m_IvimFit.dStar << "\n\n";
  }
  else
  {
    text << "Measurement Points\n"
         << m_KurtosisFit.bValues << "\n"
         << m_KurtosisFit.signal << "\n\n"
         << "Fitted Values ( D  K  [b_0] ) \n"
         << m_KurtosisFit.d << " " << m_KurtosisFit.k;
    // The fitted S0 exists as a result only when the unweighted measurements were left out, so it
    // is a third value in that case alone.
    if (m_KurtosisFit.omitUnweighted)
      text << " " << m_KurtosisFit.fittedS0;
    text << "\n\n";
  }
  return QString::fromStdString(text.str());
}

void QvornIVIMView::ClipboardStatisticsButtonClicked()
{
  // Writes to the clipboard used by copy and paste, not to the mouse selection that some platforms
  // keep beside it.
  QGuiApplication::clipboard()->setText(this->StatisticsClipboardText(), QClipboard::Clipboard);
}

void QvornIVIMView::ClipboardCurveButtonClicked()
{
  QGuiApplication::clipboard()->setText(this->CurveClipboardText(), QClipboard::Clipboard);
}
