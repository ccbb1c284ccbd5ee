// The IVIM view offscreen, created from the registry after loading the plug-in:
// the controls, the voxel and ROI fits through the UI, the chart, the maps,
// the threshold from the b0 histogram and the clipboard.
#include "QvornIVIMView.h"
#include "vornIVIMPluginTestData.h"
#include "vornPluginActivator.h"

#include "ambrelPluginContext.h"

#include "QvornChartWidget.h"
#include "QvornDataStorageComboBox.h"
#include "QvornDataStorageComboBoxWithSelectNone.h"
#include "QvornRangeWidget.h"
#include "vornRecordingRenderWindowPart.h"
#include "vornViewTestHarness.h"

#include "vornImageCast.h"
#include "vornLevelWindowProperty.h"
#include "vornLogMessage.h"
#include "vornLookupTableProperty.h"
#include "vornTestCapturingLogBackend.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <itkImage.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using ivimtest::Direction;

namespace
{
  using Chart = QvornChartWidget;

  // These labels must equal the series names the view gives its chart. Points() answers an unknown
  // label with an empty list, so a mismatch shows up as a wrong number of points.
  const char *const DPart = "D-part of fitted model";
  const char *const Model = "fitted model";
  const char *const Measured = "signal values";
  const char *const SecondFit = "signal values (used for second fit)";

  // Gives every test its own harness, view and chart, while the plug-in is started once for the
  // suite. The helpers reach controls by object name and act through them, so a test takes the
  // same path as a user.
  class IvimView : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      // The plug-in is linked into the test: its activator registers the view as loading it would.
      vorn::ViewTestHarness::EnsureApplication();
      // Context and activator are static because the activator keeps the bare context pointer,
      // which has to stay valid after this function returns.
      static ambrel::PluginContext context("org.vorn.gui.qt.rirovarorizedada.ivim", "");
      static vorn::PluginActivator activator;
      activator.start(&context);
    }

    void SetUp() override
    {
      view = harness.CreateView<QvornIVIMView>("QvornIVIMView");
      // A fatal failure in SetUp makes the test framework skip the test body, so the tests can use
      // the view without checking it again.
      ASSERT_NE(nullptr, view);
      chart = Control<Chart>("m_ChartWidget");
    }

    // Finds a control of the view by type and object name. A miss is reported and null is
    // returned, since a fatal assertion cannot be used in a function with a return value.
    template <class T>
    T *Control(const char *name)
    {
      T *widget = harness.GetViewWidget(view)->findChild<T *>(name);
      EXPECT_NE(nullptr, widget) << name;
      return widget;
    }

    QString Text(const char *label) { return Control<QLabel>(label)->text(); }
    // isHidden tells whether the widget itself was hidden. isVisible would also be false when a
    // parent is not shown, and some tests check frames without showing the view.
    bool Shown(const char *widget) { return !Control<QWidget>(widget)->isHidden(); }

    // Adds the image to the storage and selects its node, which makes a shown view fit. The node
    // is returned so that a test can look up the maps derived from it.
    vorn::DataNode::Pointer SelectDwi(vorn::Image *dwi, const std::string &name = "dwi")
    {
      vorn::DataNode::Pointer node = harness.AddNode(dwi, name);
      Control<QvornDataStorageComboBox>("m_DwiBox")->SetSelectedNode(node);
      return node;
    }

    /** Shows the view with the DWI selected and the crosshair on the voxel. */
    vorn::DataNode::Pointer ShowWith(vorn::Image *dwi, double x = 0, double y = 0, double z = 0)
    {
      // The view is shown first because a hidden one does not react to the crosshair. The
      // crosshair is placed before the DWI is selected, so the first fit already uses the wanted
      // voxel.
      harness.Show(view);
      MoveCrosshair(x, y, z);
      return SelectDwi(dwi);
    }

    // Takes a position in space, not a voxel index. The change is announced separately, and the
    // view refits on that announcement.
    void MoveCrosshair(double x, double y, double z)
    {
      vorn::Point3D p;
      p[0] = x;
      p[1] = y;
      p[2] = z;
      harness.GetRenderWindowPart()->SetSelectedPosition(p);
      harness.GetRenderWindowPart()->AnnounceSliceChange();
    }

    void SetMethod(int index) { Control<QComboBox>("m_MethodCombo")->setCurrentIndex(index); }
    void SetTab(int index) { Control<QTabWidget>("m_ModelTabSelectionWidget")->setCurrentIndex(index); }

    // Returns the data held by the series, which can be more than the chart draws; GetDrawnPoints
    // gives the drawn part.
    QList<QPointF> Points(const char *label)
    {
      const Chart::DataElement *element = chart->GetDataElementByLabel(label);
      return element != nullptr ? element->points : QList<QPointF>();
    }

    // Collects the nodes derived from the parent in the order the storage lists them. The map
    // tests index the result, so they depend on that order.
    std::vector<vorn::DataNode::Pointer> Children(const vorn::DataNode *parent)
    {
      std::vector<vorn::DataNode::Pointer> nodes;
      auto children = harness.GetDataStorage()->GetDerivations(parent, nullptr, true);
      for (auto it = children->Begin(); it != children->End(); ++it)
        nodes.push_back(it->Value());
      return nodes;
    }

    // Reads one voxel of a map by index after casting the node's image to float. The node must
    // hold a vorn::Image.
    static float PixelOf(vorn::DataNode *node, const itk::Index<3> &index)
    {
      itk::Image<float, 3>::Pointer image;
      vorn::CastToItkImage(dynamic_cast<vorn::Image *>(node->GetData()), image);
      return image->GetPixel(index);
    }

    vorn::ViewTestHarness harness;
    QvornIVIMView *view = nullptr;
    Chart *chart = nullptr;
  };

  /** A DWI of one voxel (repeated over 2 x 1 x 1) with the given raw signal on the fixture's b-values. */
  vorn::Image::Pointer OneSignalDwi(const std::vector<double> &signal)
  {
    // The signal needs one value for each entry of BValues(), in the same order. Both voxels get
    // the same values.
    return ivimtest::MakeDwi({{2, 1, 1}}, ivimtest::DirectionsOf(ivimtest::BValues()),
                             [&](const itk::Index<3> &) { return signal; });
  }
} // namespace

// Checks the view as it stands before a DWI is selected: labels, frames, range widget, chart
// set-up and disabled controls.
TEST_F(IvimView, ControlLabelsFramesAndChartSetUp)
{
  // Defaults of the form, written into the value labels.
  EXPECT_EQ("0.06", Text("m_DStarLabel"));
  // The slider starts at 34 and one step stands for b = 5, so the label reads 34 * 5 = 170.
  EXPECT_EQ("170", Text("m_BThreshLabel"));
  EXPECT_EQ("0", Text("m_S0ThreshLabel"));
  EXPECT_EQ("10", Text("m_NumItsLabel"));
  EXPECT_EQ("0.0001", Text("m_LambdaLabel"));
  EXPECT_FALSE(Shown("m_Warning"));

  struct Case
  {
    const char *slider, *label;
    int value;
    const char *text;
  };
  // The cases fix the scale of each slider: lambda value / 100000 (1000 gives 0.01), D* value /
  // 1000 (100 gives 0.1), b-threshold value * 5 (250 gives 1250), S0 threshold value / 2 (7 gives
  // 3.5), iterations unscaled.
  for (const Case &c : {Case{"m_LambdaSlider", "m_LambdaLabel", 1000, "0.01"},
                        Case{"m_LambdaSlider", "m_LambdaLabel", 1, "1e-05"},
                        Case{"m_DStarSlider", "m_DStarLabel", 1, "0.001"},
                        Case{"m_DStarSlider", "m_DStarLabel", 100, "0.1"},
                        Case{"m_BThreshSlider", "m_BThreshLabel", 250, "1250"},
                        Case{"m_S0ThreshSlider", "m_S0ThreshLabel", 7, "3.5"},
                        Case{"m_NumItSlider", "m_NumItsLabel", 42, "42"}})
  {
    // A scroll bar reports a change only when its value differs from the current one. Each value
    // in the table differs from the slider's position at that moment, so the label is rewritten
    // each time.
    Control<QScrollBar>(c.slider)->setValue(c.value);
    EXPECT_EQ(c.text, Text(c.label)) << c.slider << " " << c.value;
  }

  // Frames by method: D* only for 2., b-threshold for 3. and 4., iterations and lambda never.
  struct Frames
  {
    int index;
    bool dStar, signal, bThreshold;
  };
  for (const Frames &f : {Frames{0, false, true, false},
                          Frames{1, true, true, false},
                          Frames{2, false, true, true},
                          Frames{3, false, true, true}})
  {
    // The combo starts at index 2, so beginning with 0 makes each of the four calls a real change
    // that updates the frames.
    SetMethod(f.index);
    EXPECT_EQ(f.dStar, Shown("m_DstarFrame")) << f.index;
    EXPECT_EQ(f.signal, Shown("m_NeglSiFrame")) << f.index;
    EXPECT_EQ(f.bThreshold, Shown("m_NeglBframe")) << f.index;
    EXPECT_FALSE(Shown("m_IterationsFrame")) << f.index;
    EXPECT_FALSE(Shown("m_LambdaFrame")) << f.index;
  }

  // The K range widget as the view sets it up.
  auto *range = Control<QvornRangeWidget>("m_KurtosisRangeWidget");
  EXPECT_DOUBLE_EQ(0.1, range->singleStep());
  EXPECT_EQ(0.0, range->minimum());
  EXPECT_EQ(10.0, range->maximum());
  EXPECT_EQ(0.0, range->minimumValue());
  EXPECT_EQ(5.0, range->maximumValue());

  // The chart's series and axes for the IVIM tab, then the kurtosis tab.
  EXPECT_EQ(QStringList({DPart, Model, Measured}), chart->GetLabels());
  EXPECT_EQ("cyan", chart->GetDataElementByLabel(DPart)->color);
  EXPECT_EQ(Chart::LineStyle::dashed, chart->GetDataElementByLabel(DPart)->lineStyle);
  EXPECT_EQ("red", chart->GetDataElementByLabel(Model)->color);
  EXPECT_EQ(Chart::LineStyle::solid, chart->GetDataElementByLabel(Model)->lineStyle);
  EXPECT_EQ(Chart::ChartType::line, chart->GetDataElementByLabel(Model)->chartType);
  EXPECT_EQ("white", chart->GetDataElementByLabel(Measured)->color);
  EXPECT_EQ(Chart::ChartType::scatter, chart->GetDataElementByLabel(Measured)->chartType);
  EXPECT_EQ(Chart::MarkerSymbol::circle, chart->GetDataElementByLabel(Measured)->markerSymbol);
  EXPECT_EQ("S/S0", chart->GetYAxisLabel());
  EXPECT_EQ("b-value", chart->GetXAxisLabel());
  // The logarithmic axis has no place for values of zero or below; such points stay in the series
  // but are not drawn.
  EXPECT_EQ(Chart::AxisScale::log, chart->GetYAxisScale());
  EXPECT_FALSE(chart->GetShowDataPoints());
  // The IVIM tab plots the signal relative to S0, the kurtosis tab the signal itself, hence the
  // label change from S/S0 to S. The three series stay the same.
  SetTab(1);
  EXPECT_EQ("S", chart->GetYAxisLabel());
  EXPECT_EQ(QStringList({DPart, Model, Measured}), chart->GetLabels());

  // Without a DWI the buttons and frames are off and the chart hidden; the second tool button does nothing.
  EXPECT_FALSE(Control<QWidget>("m_ButtonStart")->isEnabled());
  EXPECT_FALSE(Control<QWidget>("m_ButtonAutoThres")->isEnabled());
  EXPECT_FALSE(Control<QWidget>("m_ControlsFrame")->isEnabled());
  EXPECT_FALSE(Control<QWidget>("m_BottomControlsFrame")->isEnabled());
  EXPECT_TRUE(Control<QWidget>("m_ChartWidget")->isHidden());
  // The label reads 3.5 here, left over from the slider cases above, so a click that reset the
  // threshold to 0 would be noticed too.
  const QString threshold = Text("m_S0ThreshLabel");
  Control<QToolButton>("m_ButtonAutoThres_3")->click();
  EXPECT_EQ(threshold, Text("m_S0ThreshLabel"));
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());
}

// Fits one simulated voxel with each of the four methods and compares the fitted values, the label
// and the chart's series with the view's fit record.
TEST_F(IvimView, EachIvimMethodRecoversTheVoxelAndDrawsItsCurves)
{
  // f is padded to a fixed width, so 0.1 and 1 end in the same column: "f= 0.1" and "f=   1".
  EXPECT_EQ("f= 0.1, D=0.001, D*=0.02", QvornIVIMView::IvimParameterText(0.1, 0.001, 0.02).toStdString());
  EXPECT_EQ("f=   1, D=0.00123, D*=0.02", QvornIVIMView::IvimParameterText(1, 0.00123, 0.02).toStdString());

  // Voxels with x = 0 or 1 carry the IVIM signal, simulated with f 0.1, D 0.001 and D* 0.02; those
  // with x = 2 or 3 carry the kurtosis signal.
  ShowWith(ivimtest::FixtureDwi(), 1, 2, 1);
  Control<QScrollBar>("m_DStarSlider")->setValue(20); // fixed D* 0.02 for method 2.
  // The box has to be off for the later check that the voxel display runs the second fit
  // regardless of which maps are requested.
  ASSERT_FALSE(Control<QCheckBox>("m_CheckDStar")->isChecked());
  struct Expectation
  {
    int method;
    // The f and D* tolerances are absolute, the D tolerance is a fraction of 0.001: 0.03 allows a
    // deviation of 0.00003.
    double fTolerance, dTolerance, dStarTolerance;
    bool secondFit;
  };
  // The tolerance for D* depends on how the method gets it. Index 0 may miss by 20 % (0.016 to
  // 0.024), index 1 holds it at the slider's value and must return it almost exactly, and indices
  // 2 and 3 fit it in a second step.
  for (const Expectation &e : {Expectation{0, 0.01, 0.03, 0.2 * 0.02, false},
                               Expectation{1, 0.01, 0.03, 1e-9, false},
                               Expectation{2, 0.01, 0.03, 0.00149, true},
                               Expectation{3, 0.01, 0.03, 0.00149, true}})
  {
    SCOPED_TRACE(e.method);
    SetMethod(e.method);
    // The record is read right after the method change, which refits at once; no separate click is
    // needed.
    const itk::IvimVoxelFitRecord &fit = view->GetIvimFit();
    EXPECT_NEAR(0.1, fit.f, e.fTolerance);
    EXPECT_NEAR(0.001, fit.d, e.dTolerance * 0.001);
    EXPECT_NEAR(0.02, fit.dStar, e.dStarTolerance);
    EXPECT_EQ(QvornIVIMView::IvimParameterText(fit.f, fit.d, fit.dStar), Text("m_FittedParamsLabel"));

    // 51 model points at b = 0, 20, ..., 1000; the D-part from b = 0 to 1000.
    const QList<QPointF> model = Points(Model);
    ASSERT_EQ(51, model.size());
    for (int k = 0; k < 51; ++k)
      EXPECT_DOUBLE_EQ(20.0 * k, model[k].x());
    // The IVIM curve is normalized, so it starts at 1 whatever the S0 of the voxel.
    EXPECT_DOUBLE_EQ(1.0, model[0].y());
    const QList<QPointF> dPart = Points(DPart);
    ASSERT_EQ(2, dPart.size());
    // The D-part is the curve without the perfusion share, so it starts at 1 - f: about 0.9 for an
    // f of 0.1. It takes the unclamped f.
    EXPECT_DOUBLE_EQ(1 - fit.fUnclamped, dPart[0].y());
    EXPECT_DOUBLE_EQ(1000, dPart[1].x());
    // The main series shows the measurements used by the first fit; those of the second fit go
    // into a series of their own.
    EXPECT_EQ(static_cast<int>(fit.firstFitBValues.size()), Points(Measured).size());
    // The second fit runs in the voxel display although the D* map box is off.
    EXPECT_EQ(e.secondFit, chart->GetDataElementByLabel(SecondFit) != nullptr);
    if (e.secondFit)
    {
      EXPECT_EQ(static_cast<int>(fit.dStarFitBValues.size()), Points(SecondFit).size());
      EXPECT_EQ(Chart::MarkerSymbol::diamond, chart->GetDataElementByLabel(SecondFit)->markerSymbol);
      // With the threshold at 170, the fixture's b-values 300, 500, 800 and 1000 remain for the
      // first fit.
      EXPECT_EQ(4, Points(Measured).size()); // b above 170
    }
  }
  SetMethod(2);
  ASSERT_NE(nullptr, chart->GetDataElementByLabel(SecondFit));
  // Going back to a method without a second fit must remove that series, or points of the former
  // method would stay in the chart.
  SetMethod(0);
  EXPECT_EQ(nullptr, chart->GetDataElementByLabel(SecondFit));
}

// Uses a signal whose best fit has f above 1, to show where the clamped value is used and where
// the fitted one remains.
TEST_F(IvimView, FittedFAboveOneIsClampedInTheLabelOnly)
{
  // f 1.2 with D = D* = 0.001 stays positive up to b = 1000; the fit with that D* held finds it.
  ShowWith(OneSignalDwi(ivimtest::IvimSignal(10000, 1.2, 0.001, 0.001)));
  // One slider step is 0.001, the D* with which the signal was made; index 1 then holds it fixed.
  Control<QScrollBar>("m_DStarSlider")->setValue(1);
  SetMethod(1);
  const itk::IvimVoxelFitRecord &fit = view->GetIvimFit();
  // This has to be fatal: if the fit did not exceed 1, the checks below would say nothing about
  // clamping.
  ASSERT_GT(fit.fUnclamped, 1.0);
  EXPECT_EQ(1.0, fit.f);
  EXPECT_TRUE(Text("m_FittedParamsLabel").startsWith("f=   1, D=")) << Text("m_FittedParamsLabel").toStdString();
  EXPECT_DOUBLE_EQ(1.0, Points(Model)[0].y());
  // The chart keeps the unclamped value: an f of 1.2 makes the D-part start at 1 - 1.2 = -0.2,
  // while the label reads 1.
  EXPECT_DOUBLE_EQ(1 - fit.fUnclamped, Points(DPart)[0].y());
  // On the logarithmic axis the negative D-part stays in the data and is not drawn.
  EXPECT_EQ(2, Points(DPart).size());
  EXPECT_LT(Points(DPart)[1].y(), 0.0);
  EXPECT_TRUE(chart->GetDrawnPoints(DPart).isEmpty());
  // The whole model curve stays above zero, so none of its 51 points is lost on the logarithmic
  // axis.
  EXPECT_EQ(51, chart->GetDrawnPoints(Model).size());
}

// Runs the four combinations of fit scale and b = 0 handling on a voxel simulated with D 0.001, K
// 1 and S0 10000; each must give back D and K.
TEST_F(IvimView, KurtosisFitsStraightAndLogarithmicWithAndWithoutB0)
{
  EXPECT_EQ("K=   1, D=0.001", QvornIVIMView::KurtosisParameterText(0.001, 1).toStdString());
  ShowWith(ivimtest::FixtureDwi(), 3, 0, 0);
  SetTab(1);
  for (int scale : {0, 1})
    for (bool omit : {false, true})
    {
      SCOPED_TRACE(::testing::Message() << "scale " << scale << " omit " << omit);
      Control<QComboBox>("m_KurtosisFitScale")->setCurrentIndex(scale);
      Control<QCheckBox>("m_OmitBZeroCB")->setChecked(omit);
      const itk::KurtosisVoxelFitRecord &fit = view->GetKurtosisFit();
      // 2e-5 is 2 % of the simulated D.
      EXPECT_NEAR(0.001, fit.d, 2e-5);
      EXPECT_NEAR(1.0, fit.k, 0.03);
      // Omitting b = 0 also leaves out b = 10 and 20, which count as unweighted: 4 of the 11
      // measurements go and 7 stay.
      EXPECT_EQ(omit, fit.omitUnweighted);
      EXPECT_EQ(QvornIVIMView::KurtosisParameterText(fit.d, fit.k), Text("m_FittedParamsLabel"));
      // The fixture's b = 10 and 20 count as b = 0 beside its two baselines: S0 is the mean of the four.
      const double s0 = omit ? fit.fittedS0 : fit.meanUnweightedSignal;
      // Without unweighted measurements S0 cannot be averaged and is fitted together with D and K.
      // It has to come back within 50 of 10000, which is 0.5 %.
      if (omit)
      {
        EXPECT_NEAR(10000, fit.fittedS0, 50);
      }
      const QList<QPointF> model = Points(Model);
      ASSERT_EQ(51, model.size());
      // The kurtosis curve is in signal units, so it starts at S0 and not at 1 as the IVIM curve
      // does.
      EXPECT_DOUBLE_EQ(s0, model[0].y());
      EXPECT_DOUBLE_EQ(s0, Points(DPart)[0].y());
      // With b = 0 omitted its measurements are not drawn.
      EXPECT_EQ(omit ? 7 : 11, Points(Measured).size());
    }
  EXPECT_EQ("S", chart->GetYAxisLabel());
}

// Sets one measurement to zero, which has no finite logarithm, and expects the logarithmic fit to
// leave D and K where they started.
TEST_F(IvimView, KurtosisLogFitOfAZeroMeasurementKeepsTheStartValues)
{
  std::vector<double> signal = ivimtest::KurtosisSignal(1000, 0.001, 1);
  signal[6] = 0;
  ShowWith(OneSignalDwi(signal));
  SetTab(1);
  Control<QComboBox>("m_KurtosisFitScale")->setCurrentIndex(1);
  // The start values equal the D and K used for the signal, so the comparison is exact: a fit that
  // had moved would be close to them but hardly identical.
  EXPECT_EQ(0.001, view->GetKurtosisFit().d);
  EXPECT_EQ(1.0, view->GetKurtosisFit().k);
  EXPECT_EQ("K=   1, D=0.001", Text("m_FittedParamsLabel").toStdString());
  Control<QCheckBox>("m_OmitBZeroCB")->setChecked(true);
  // With b = 0 omitted, S0 becomes a fitted value as well and likewise stays at its start, exactly
  // 1000.
  EXPECT_EQ(1000.0, view->GetKurtosisFit().fittedS0);
}

TEST_F(IvimView, KurtosisCurvesWithoutUnweightedMeasurementStartAtTheFirstMeasurement)
{
  // The smallest b-value is 100, so no measurement counts as unweighted and there is nothing to
  // average for S0.
  const std::vector<double> bValues{100, 200, 400, 600, 800, 1000};
  const std::vector<double> signal = ivimtest::KurtosisSignal(1000, 0.001, 1, bValues);
  ShowWith(ivimtest::MakeDwi({{1, 1, 1}}, ivimtest::DirectionsOf(bValues),
                             [&](const itk::Index<3> &) { return signal; }));
  SetTab(1);
  // The record marks the missing mean as NaN. The curves must not take it over, which the loop at
  // the end checks point by point.
  EXPECT_TRUE(std::isnan(view->GetKurtosisFit().meanUnweightedSignal));
  const QList<QPointF> model = Points(Model);
  ASSERT_EQ(51, model.size());
  // The curve falls back on the first measurement as its S0. The expected value is rounded because
  // the DWI stores whole numbers.
  EXPECT_DOUBLE_EQ(std::lround(signal[0]), model[0].y());
  for (const QPointF &p : model)
    EXPECT_TRUE(std::isfinite(p.y()));
}

// Makes the fit impossible after a good one and checks that the warning appears while the record,
// the curves and the label still show the good one.
TEST_F(IvimView, KurtosisFailureIsShownAndKeepsRecordAndChart)
{
  ShowWith(ivimtest::FixtureDwi(), 3, 0, 0);
  SetTab(1);
  // These three are taken from the successful fit, so that they can be compared after the failed
  // one.
  const double d = view->GetKurtosisFit().d;
  const QList<QPointF> model = Points(Model);
  const QString label = Text("m_FittedParamsLabel");
  // Equal K bounds leave the fit no range.
  auto *range = Control<QvornRangeWidget>("m_KurtosisRangeWidget");
  range->setValues(2, 2);
  // click() sends the clicked signal as a user's click does; setChecked would send toggled alone.
  Control<QCheckBox>("m_UseKurtosisBoundsCB")->click();
  EXPECT_TRUE(Shown("m_Warning"));
  EXPECT_TRUE(Text("m_Warning").startsWith("Kurtosis fit not possible: ")) << Text("m_Warning").toStdString();
  EXPECT_EQ(d, view->GetKurtosisFit().d);
  EXPECT_EQ(model, Points(Model));
  EXPECT_EQ(label, Text("m_FittedParamsLabel"));

  // The map run of the same settings adds nothing.
  const auto before = harness.GetDataStorage()->GetAll()->Size();
  // The button runs the model of the current tab, here kurtosis, with the same equal bounds. The
  // number of nodes in the storage must not change.
  Control<QCommandLinkButton>("m_ButtonStart")->click();
  EXPECT_EQ(before, harness.GetDataStorage()->GetAll()->Size());
  EXPECT_TRUE(Text("m_Warning").startsWith("Kurtosis fit not possible: "));
}

// Checks that the mean signal of an ROI takes the place of the crosshair voxel and that the result
// then stays until a selection box or the tab changes.
TEST_F(IvimView, RoiMeanIsFittedAndHeldUntilABoxOrTheTabChanges)
{
  // The crosshair is on a kurtosis voxel while the ROI covers IVIM voxels, so an f near 0.1 can
  // only come from the ROI mean.
  ShowWith(ivimtest::FixtureDwi(), 3, 0, 0);
  // 12 voxels of the IVIM block (x = 0, 1; y = 0..2; z = 0, 1).
  vorn::Image::Pointer roi = ivimtest::Roi({{4, 4, 2}}, {{0, 0, 0}}, [](const itk::Index<3> &i)
                                           { return i[0] < 2 && i[1] < 3 ? 1.0f : 0.0f; });
  auto roiNode = ivimtest::AddRoiNode(harness, roi);
  Control<QvornDataStorageComboBoxWithSelectNone>("m_MaskBox")->SetSelectedNode(roiNode);
  // 2 voxels in x times 3 in y times 2 in z make 12. The message uses the warning label although
  // nothing has failed.
  EXPECT_EQ("Averaging 12 voxels!", Text("m_Warning"));
  EXPECT_TRUE(Shown("m_Warning"));
  EXPECT_NEAR(0.1, view->GetIvimFit().f, 0.01);
  const QString label = Text("m_FittedParamsLabel");

  // Held: the crosshair and the sliders change nothing.
  MoveCrosshair(3, 3, 1);
  // 20 steps mean a threshold of b = 100, which would let b = 150 into the first fit. The label
  // stays because the slider does not refit an ROI mean.
  Control<QScrollBar>("m_BThreshSlider")->setValue(20);
  EXPECT_EQ(label, Text("m_FittedParamsLabel"));
  EXPECT_EQ("Averaging 12 voxels!", Text("m_Warning"));

  // Another tab fits the mean with the other model, then holds again.
  SetTab(1);
  EXPECT_EQ("S", chart->GetYAxisLabel());
  EXPECT_EQ("Averaging 12 voxels!", Text("m_Warning"));
  // The record holds the averaged signal of all 11 measurements, the unweighted ones included,
  // starting with the baseline of 10000.
  EXPECT_EQ(11, static_cast<int>(view->GetKurtosisFit().signal.size()));
  EXPECT_EQ(10000, view->GetKurtosisFit().signal[0]);
}

TEST_F(IvimView, RoiPartlyOutsideAveragesOnlyTheVoxelsItCoversAndAnEmptyRoiFitsNothing)
{
  ShowWith(ivimtest::FixtureDwi(), 0, 0, 0);
  SetTab(1);
  const QList<QPointF> model = Points(Model);
  // The ROI's grid starts at x = 2 mm and reaches beyond the DWI; a NaN counts as inside.
  vorn::Image::Pointer roi = ivimtest::Roi({{4, 4, 2}}, {{2, 0, 0}}, [](const itk::Index<3> &i)
                                           { return i[1] == 0 ? std::nanf("") : 1.0f; });
  auto roiNode = ivimtest::AddRoiNode(harness, roi);
  auto *maskBox = Control<QvornDataStorageComboBoxWithSelectNone>("m_MaskBox");
  maskBox->SetSelectedNode(roiNode);
  // The ROI covers x = 2 to 5, of which the DWI has 2 and 3: 2 * 4 * 2 = 16 voxels. If the NaN row
  // at y = 0 did not count, there would be 12.
  EXPECT_EQ("Averaging 16 voxels!", Text("m_Warning"));
  // Only the kurtosis block was averaged.
  const std::vector<double> kurtosis = ivimtest::KurtosisSignal(10000, 0.001, 1);
  // The voxels at x = 2 and 3 share one signal, so their mean equals the value of a single voxel.
  // A voxel from x = 0 or 1 in the average would shift it.
  EXPECT_EQ(std::lround(kurtosis[10]), view->GetKurtosisFit().signal[10]);

  // Copied by value, so that it still holds the former result after the next selection.
  const itk::KurtosisVoxelFitRecord before = view->GetKurtosisFit();
  const QList<QPointF> held = Points(Model);
  vorn::Image::Pointer empty = ivimtest::Roi({{4, 4, 2}}, {{0, 0, 0}}, [](const itk::Index<3> &) { return 0.0f; });
  auto emptyNode = ivimtest::AddRoiNode(harness, empty, "empty");
  maskBox->SetSelectedNode(emptyNode);
  EXPECT_EQ("Averaging 0 voxels!", Text("m_Warning"));
  // With no voxel to average nothing is fitted: the message reports 0 voxels and the curves of the
  // former ROI stay.
  EXPECT_EQ(held, Points(Model));
  EXPECT_EQ(before.d, view->GetKurtosisFit().d);
}

// Identifies the voxel the view has read by the last value of the recorded signal, which differs
// between the IVIM and the kurtosis voxels.
TEST_F(IvimView, CrosshairRoundsHalfUpWarnsOutsideAndAHiddenViewDoesNotFit)
{
  ShowWith(ivimtest::FixtureDwi(), 0, 0, 0);
  SetTab(1);
  const std::vector<double> ivim = ivimtest::IvimSignal(10000, 0.1, 0.001, 0.02);
  const std::vector<double> kurtosis = ivimtest::KurtosisSignal(10000, 0.001, 1);
  EXPECT_EQ(std::lround(ivim[10]), view->GetKurtosisFit().signal[10]);
  // 1.5 is rounded up to voxel 2; the 1.49 below still belongs to voxel 1.
  MoveCrosshair(1.5, 0, 0); // half-way between x = 1 (IVIM) and x = 2 (kurtosis)
  EXPECT_EQ(std::lround(kurtosis[10]), view->GetKurtosisFit().signal[10]);
  MoveCrosshair(1.49, 0, 0);
  EXPECT_EQ(std::lround(ivim[10]), view->GetKurtosisFit().signal[10]);

  const QList<QPointF> model = Points(Model);
  const QString label = Text("m_FittedParamsLabel");
  // 4.5 rounds to 5, while the last voxel in x has index 3. The view warns and keeps the curves
  // and the label of the last voxel inside.
  MoveCrosshair(4.5, 0, 0);
  EXPECT_EQ("Crosshair position not inside of selected diffusion weighted image. Reinit needed!",
            Text("m_Warning"));
  EXPECT_TRUE(Shown("m_Warning"));
  EXPECT_EQ(model, Points(Model));
  EXPECT_EQ(label, Text("m_FittedParamsLabel"));
  // -0.6 rounds to -1, just below the first slice, so the lower border is checked as well.
  MoveCrosshair(0, 0, -0.6);
  EXPECT_TRUE(Shown("m_Warning"));
  // Moving back inside must take the warning away again, not just refit.
  MoveCrosshair(0, 0, 0);
  EXPECT_FALSE(Shown("m_Warning"));

  // The crosshair moves to a kurtosis voxel while the view is hidden; the record must still hold
  // the signal of the IVIM voxel.
  harness.Hide(view);
  MoveCrosshair(3, 0, 0);
  EXPECT_EQ(std::lround(ivim[10]), view->GetKurtosisFit().signal[10]);
  harness.Show(view); // showing does not refit ...
  EXPECT_EQ(std::lround(ivim[10]), view->GetKurtosisFit().signal[10]);
  harness.GetRenderWindowPart()->AnnounceSliceChange(); // ... the next event does
  EXPECT_EQ(std::lround(kurtosis[10]), view->GetKurtosisFit().signal[10]);
}

TEST_F(IvimView, IvimMapsAreAddedBelowTheDwiWithOneLookupTableAndTheirLevelWindows)
{
  auto dwiNode = ShowWith(ivimtest::FixtureDwi());
  // The f box is on by default, so with these two boxes the run gives three maps.
  Control<QCheckBox>("m_CheckD")->setChecked(true);
  Control<QCheckBox>("m_CheckDStar")->setChecked(true);
  Control<QCommandLinkButton>("m_ButtonStart")->click();
  std::vector<vorn::DataNode::Pointer> maps = Children(dwiNode);
  ASSERT_EQ(3u, maps.size());
  // The nodes come in the order D*, D, f, and the upper limits below follow the same order. The
  // number in the name is the combo index plus one: index 2 gives "Fit-3".
  const char *names[] = {"D* Fit-3", "D Fit-3", "f Fit-3"};
  const double upper[] = {0.2, 0.003, 1};
  auto *lookupTable = dynamic_cast<vorn::LookupTableProperty *>(maps[0]->GetProperty("LookupTable"));
  ASSERT_NE(nullptr, lookupTable);
  EXPECT_EQ(vorn::LookupTable::JET, lookupTable->GetLookupTable()->GetActiveType());
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(names[i], maps[i]->GetName());
    // Compares pointers: the maps of one run share a single property object, so a change to it
    // reaches all three.
    EXPECT_EQ(lookupTable, maps[i]->GetProperty("LookupTable"));
    auto *levelWindow = dynamic_cast<vorn::LevelWindowProperty *>(maps[i]->GetProperty("levelwindow"));
    ASSERT_NE(nullptr, levelWindow) << names[i];
    EXPECT_DOUBLE_EQ(0, levelWindow->GetLevelWindow().GetRangeMin());
    EXPECT_DOUBLE_EQ(upper[i], levelWindow->GetLevelWindow().GetRangeMax());
  }
  // Both voxels have x = 0 or 1, so the simulated IVIM values f 0.1 and D 0.001 are expected in
  // the maps.
  EXPECT_NEAR(0.1, PixelOf(maps[2], {{0, 1, 1}}), 0.01);
  EXPECT_NEAR(0.001, PixelOf(maps[1], {{1, 3, 0}}), 3e-5);
  EXPECT_GE(harness.GetRenderWindowPart()->GetUpdateRequests(0), 1);

  // Another method and a second click: a second set of its own.
  SetMethod(1);
  Control<QCheckBox>("m_CheckD")->setChecked(false);
  Control<QCheckBox>("m_CheckDStar")->setChecked(false);
  Control<QCommandLinkButton>("m_ButtonStart")->click();
  maps = Children(dwiNode);
  // The second run adds its one f map to the three already there; earlier maps are neither
  // replaced nor removed.
  ASSERT_EQ(4u, maps.size());
  EXPECT_EQ("f Fit-2", maps[3]->GetName());
  // A new run gets its own lookup table, so changing the colours of one set leaves the other as it
  // is.
  EXPECT_NE(lookupTable, maps[3]->GetProperty("LookupTable"));
}

TEST_F(IvimView, KurtosisMapsCarryTheFitScaleInTheirNames)
{
  auto dwiNode = ShowWith(ivimtest::FixtureDwi());
  SetTab(1);
  // The K box is on by default, so this makes two maps, with D listed before K.
  Control<QCheckBox>("m_CheckKurtD")->setChecked(true);
  // The scale is chosen before the click because the map names end with the text of this box.
  Control<QComboBox>("m_KurtosisFitScale")->setCurrentIndex(1);
  Control<QCommandLinkButton>("m_ButtonStart")->click();
  std::vector<vorn::DataNode::Pointer> maps = Children(dwiNode);
  ASSERT_EQ(2u, maps.size());
  EXPECT_EQ("Kurtosis_DMap_Method-Logarithmic Fit", maps[0]->GetName());
  EXPECT_EQ("Kurtosis_KMap_Method-Logarithmic Fit", maps[1]->GetName());
  EXPECT_EQ(maps[0]->GetProperty("LookupTable"), maps[1]->GetProperty("LookupTable"));
  // No level window of the view's own: the maps keep the image defaults (not the IVIM ranges).
  for (int i = 0; i < 2; ++i)
    if (auto *levelWindow = dynamic_cast<vorn::LevelWindowProperty *>(maps[i]->GetProperty("levelwindow")))
    {
      EXPECT_NE(255.0, levelWindow->GetLevelWindow().GetWindow()) << i;
    }
  // Smoothing with sigma 0 leaves the voxels as they are.
  EXPECT_NEAR(1.0, PixelOf(maps[1], {{3, 1, 1}}), 0.05);

  // An ROI limits the fit; the other voxels stay 0.
  vorn::Image::Pointer roi = ivimtest::Roi({{4, 4, 2}}, {{0, 0, 0}}, [](const itk::Index<3> &i)
                                           { return i[0] == 3 ? 1.0f : 0.0f; });
  // Here the ROI works as a mask for the map run, where voxels are fitted one by one; in the voxel
  // display the same selection gives an average.
  Control<QvornDataStorageComboBoxWithSelectNone>("m_MaskBox")->SetSelectedNode(ivimtest::AddRoiNode(harness, roi));
  Control<QComboBox>("m_KurtosisFitScale")->setCurrentIndex(0);
  Control<QCommandLinkButton>("m_ButtonStart")->click();
  maps = Children(dwiNode);
  ASSERT_EQ(4u, maps.size());
  EXPECT_EQ("Kurtosis_DMap_Method-Straight Fit", maps[2]->GetName());
  // This voxel carries a kurtosis signal but lies outside the ROI, which covers x = 3. A fit would
  // have given a K near 1, so 0 shows that it was skipped.
  EXPECT_EQ(0.0f, PixelOf(maps[3], {{2, 1, 1}}));
  EXPECT_NEAR(1.0, PixelOf(maps[3], {{3, 1, 1}}), 0.05);
}

// Covers the two ways a map run ends without maps: no DWI selected, which opens a message, and a
// DWI that cannot be fitted, which shows the warning label.
TEST_F(IvimView, FailedIvimMapRunAddsNothingAndShowsWhy)
{
  // Without a DWI: a message, nothing computed.
  harness.Show(view);
  // Without a DWI the button is disabled and a click would do nothing. It is enabled by hand to
  // reach the check inside the handler.
  Control<QCommandLinkButton>("m_ButtonStart")->setEnabled(true);
  Control<QCommandLinkButton>("m_ButtonStart")->click();
  ASSERT_EQ(1, harness.Dialogs().CallsOf("Information").size());
  EXPECT_EQ("Template", harness.Dialogs().CallsOf("Information")[0].title);
  EXPECT_EQ("No valid diffusion-weighted image selected.", harness.Dialogs().CallsOf("Information")[0].text);
  EXPECT_EQ(0u, harness.GetDataStorage()->GetAll()->Size());

  // A successful display fit first: its one-voxel maps must not become map nodes.
  ShowWith(ivimtest::FixtureDwi());
  // Makes sure that there is an earlier result which a failed run could wrongly pass on.
  ASSERT_GT(view->GetIvimFit().f, 0.0);
  const double f = view->GetIvimFit().f;
  // Four zero directions give four unweighted measurements, so there is no signal decay to fit.
  vorn::Image::Pointer unweighted = ivimtest::MakeDwi({{2, 2, 1}}, std::vector<Direction>(4, {{0, 0, 0}}),
                                                      [](const itk::Index<3> &) { return std::vector<double>(4, 500); });
  auto node = SelectDwi(unweighted, "no<weighted>");
  // Counted after the new DWI has been added, so a difference could only come from map nodes.
  const auto before = harness.GetDataStorage()->GetAll()->Size();
  Control<QCommandLinkButton>("m_ButtonStart")->click();
  EXPECT_EQ(before, harness.GetDataStorage()->GetAll()->Size());
  EXPECT_TRUE(Children(node).empty());
  EXPECT_TRUE(Shown("m_Warning"));
  EXPECT_TRUE(Text("m_Warning").startsWith("IVIM fit not possible: ")) << Text("m_Warning").toStdString();
  // The failed run leaves the record of the last successful fit in place, although another DWI is
  // now selected.
  EXPECT_EQ(f, view->GetIvimFit().f);

}

// Checks the automatic S0 threshold on images whose b0 values put the fullest histogram bin at a
// known place.
TEST_F(IvimView, AutoThresholdTakesTwiceTheModeOfTheB0Histogram)
{
  vorn::testing::CapturingLogBackend log;
  // Channel 0 is b0; its histogram runs from 0 to 124 in bins of 1.24: 40 falls into the bin centred at 40.3.
  const std::vector<Direction> directions{{{0, 0, 0}}, {{1, 0, 0}}};
  auto dwi = ivimtest::MakeDwi({{4, 4, 2}}, directions, [](const itk::Index<3> &i)
                               {
                                 // This voxel and the next set the ends of the data: the histogram
                                 // runs from 0 to half the maximum, 248 / 2 = 124. The other 30
                                 // voxels hold 40, and 40 / 1.24 = 32.3 puts them in bin 32,
                                 // centred at 32.5 * 1.24 = 40.3.
                                 if (i[0] == 0 && i[1] == 0 && i[2] == 0)
                                   return std::vector<double>{248, 100};
                                 if (i[0] == 1 && i[1] == 0 && i[2] == 0)
                                   return std::vector<double>{0, 100};
                                 return std::vector<double>{40, 100};
                               });
  ShowWith(dwi);
  Control<QToolButton>("m_ButtonAutoThres")->click();
  // Twice 40.3 is 80.6; in slider steps of 0.5 that is 161.2, cut to 161. The slider ends at 100
  // and stops there.
  EXPECT_EQ(100, Control<QScrollBar>("m_S0ThreshSlider")->value()); // 161 clamped
  // The label shows the computed threshold, 161 * 0.5 = 80.5, and not the 50 that belongs to the
  // slider's end position.
  EXPECT_EQ("80.5", Text("m_S0ThreshLabel"));
  bool logged = false;
  for (const vorn::LogMessage &m : log.Records())
    logged = logged || m.message == "Performing Histogram Analysis on Channel0";
  EXPECT_TRUE(logged);

  // Two equally full bins: the lower one's centre.
  auto tie = ivimtest::MakeDwi({{4, 4, 2}}, directions, [](const itk::Index<3> &i)
                               {
                                 if (i[0] == 0 && i[1] == 0 && i[2] == 0)
                                   return std::vector<double>{248, 100};
                                 if (i[0] == 1 && i[1] == 0 && i[2] == 0)
                                   return std::vector<double>{0, 100};
                                 return std::vector<double>{i[2] == 0 ? 60.0 : 40.0, 100};
                               });
  // Moving the slider back to 0 also resets the label, so the text checked below must come from
  // the second click.
  Control<QScrollBar>("m_S0ThreshSlider")->setValue(0);
  SelectDwi(tie, "tie");
  Control<QToolButton>("m_ButtonAutoThres")->click();
  EXPECT_EQ("80.5", Text("m_S0ThreshLabel"));
}

// Checks how the histogram's channel is chosen, read from the log message that names it.
TEST_F(IvimView, AutoThresholdFindsTheB0ChannelOrStandsInWithTheShortestDirection)
{
  // Without a DWI: the message, nothing changes.
  harness.Show(view);
  // The button is disabled without a DWI, so it is enabled by hand to reach the handler's own
  // check.
  Control<QToolButton>("m_ButtonAutoThres")->setEnabled(true);
  Control<QToolButton>("m_ButtonAutoThres")->click();
  ASSERT_EQ(1, harness.Dialogs().CallsOf("Information").size());
  EXPECT_EQ("Please load and select a diffusion image before starting image processing.",
            harness.Dialogs().CallsOf("Information")[0].text);
  EXPECT_EQ("0", Text("m_S0ThreshLabel"));

  vorn::testing::CapturingLogBackend log;
  auto signal = [](const itk::Index<3> &i) { return std::vector<double>{100.0 + i[0], 50, 100}; };
  // The zero direction is the second of three, which shows that the channel is searched for and
  // not simply taken to be 0.
  ShowWith(ivimtest::MakeDwi({{4, 4, 2}}, {{{1, 0, 0}}, {{0, 0, 0}}, {{0, 1, 0}}}, signal));
  Control<QToolButton>("m_ButtonAutoThres")->click();
  // Returns the newest message that names a channel, or an empty text if there is none. It refers
  // to the log itself, so each call sees the records added since.
  auto lastInfo = [&]()
  {
    std::string text;
    for (const vorn::LogMessage &m : log.Records())
      if (m.message.rfind("Performing Histogram Analysis on Channel", 0) == 0)
        text = m.message;
    return text;
  };
  EXPECT_EQ("Performing Histogram Analysis on Channel1", lastInfo());
  EXPECT_EQ("org_vorn_gui_qt_rirovarorizedada_ivim", log.Records().back().moduleName);

  // No all-zero direction: the shortest stands in, with a warning.
  log.Clear();
  // The directions have lengths 1, 0.5 and 1, so channel 1 is the shortest. The former run named
  // channel 1 too, which is why the log had to be emptied before this one.
  SelectDwi(ivimtest::MakeDwi({{4, 4, 2}}, {{{1, 0, 0}}, {{0, 0.5, 0}}, {{0, 0, 1}}}, signal), "no b0");
  Control<QToolButton>("m_ButtonAutoThres")->click();
  EXPECT_EQ("Performing Histogram Analysis on Channel1", lastInfo());
  bool warned = false;
  for (const vorn::LogMessage &m : log.Records())
    warned = warned || m.level == vorn::Warn;
  EXPECT_TRUE(warned);

}

// Checks the layout and the number format of both clipboard texts: the fit values follow the
// default locale, the curve text does not.
TEST_F(IvimView, ClipboardTextsInTheCAndTheGermanLocale)
{
  // The values are written with ten decimals and separated by tabs under a heading line, which
  // keeps the columns apart when pasted into a table.
  EXPECT_EQ("f \t D \t D* \n0.1000000000 \t 0.0010000000 \t 0.0200000000",
            QvornIVIMView::StatisticsText(false, 0.1, 0.001, 0.02).toStdString());
  // The first argument selects the kurtosis layout. It lists D before K, whereas the label of the
  // view shows K first.
  EXPECT_EQ("D \t K \n0.0010000000 \t 1.0000000000", QvornIVIMView::StatisticsText(true, 0.001, 1).toStdString());

  ShowWith(ivimtest::FixtureDwi(), 1, 0, 0);
  QClipboard *clipboard = QApplication::clipboard();
  Control<QPushButton>("m_ValuesClipboard")->click();
  const itk::IvimVoxelFitRecord &fit = view->GetIvimFit();
  EXPECT_EQ(QvornIVIMView::StatisticsText(false, fit.f, fit.d, fit.dStar), clipboard->text());

  Control<QPushButton>("m_CurveClipboard")->click();
  QStringList lines = clipboard->text().split('\n');
  // The fixed line positions read below need at least seven lines, so this check is fatal.
  ASSERT_GE(lines.size(), 7);
  EXPECT_EQ("Normalized Measurement Points", lines[0]);
  // The nine b-values above zero are listed; the two baselines are not. The next line must hold
  // one signal value for each of them.
  EXPECT_EQ("10 20 40 80 150 300 500 800 1000", lines[1].trimmed());
  EXPECT_EQ(9, lines[2].trimmed().split(' ').size());
  EXPECT_EQ("", lines[3]);
  EXPECT_EQ("Fitted Values ( f  D  D* ) ", lines[4]);
  EXPECT_EQ(3, lines[5].split(' ').size());

  // A default-constructed QLocale copies the current default, which is put back below so that
  // later tests do not run with German number formats.
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ("f \t D \t D* \n0,1000000000 \t 0,0010000000 \t 0,0200000000",
            QvornIVIMView::StatisticsText(false, 0.1, 0.001, 0.02).toStdString());
  // The curve text stays in the "C" locale.
  Control<QPushButton>("m_CurveClipboard")->click();
  // The values are separated by spaces, so a comma could only be a decimal comma from the German
  // locale.
  EXPECT_FALSE(clipboard->text().contains(','));
  QLocale::setDefault(previous);

  SetTab(1);
  Control<QPushButton>("m_CurveClipboard")->click();
  lines = clipboard->text().split('\n');
  ASSERT_GE(lines.size(), 6);
  EXPECT_EQ("Measurement Points", lines[0]);
  // The heading names b_0 in brackets because its value is written only when b = 0 is omitted: two
  // values follow without that option, three with it.
  EXPECT_EQ("Fitted Values ( D  K  [b_0] ) ", lines[4]);
  EXPECT_EQ(2, lines[5].split(' ').size()); // b = 0 not omitted: D and K only
  Control<QCheckBox>("m_OmitBZeroCB")->setChecked(true);
  Control<QPushButton>("m_CurveClipboard")->click();
  EXPECT_EQ(3, clipboard->text().split('\n')[5].split(' ').size());
  Control<QPushButton>("m_ValuesClipboard")->click();
  // The values text switches to the kurtosis heading with the tab. It has no column for S0,
  // although S0 is fitted while b = 0 is omitted.
  EXPECT_TRUE(clipboard->text().startsWith("D \t K \n"));
}
