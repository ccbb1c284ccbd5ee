// The chart widget offscreen: series kept by label, styles read back, the
// logarithmic axis, and saving the plot through the dialogs seam.
#include "QvornChartWidget.h"
#include "QvornDialogRecorder.h"
#include "vornViewTestHarness.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
  using Chart = QvornChartWidget;

  class ChartWidget : public ::testing::Test
  {
  protected:
    // Qt aborts when a QWidget is constructed without an application object. SetUp runs before
    // each test body, so a body can declare its chart as a plain local.
    void SetUp() override { vorn::ViewTestHarness::EnsureApplication(); }
  };
} // namespace

TEST_F(ChartWidget, SeriesAreReplacedRemovedAndFoundByLabel)
{
  Chart chart;
  EXPECT_EQ(nullptr, chart.GetDataElementByLabel("fitted model"));

  chart.AddData2D({{0, 1}, {10, 0.5}}, "fitted model", Chart::ChartType::line);
  // An empty point list still makes a series: the label is listed and the element found is
  // non-null, with no points in it.
  chart.AddData2D({}, "signal values", Chart::ChartType::scatter);
  chart.SetColor("fitted model", "red");
  chart.SetLineStyle("fitted model", Chart::LineStyle::dashed);
  chart.SetColor("signal values", "white");
  chart.SetMarkerSymbol("signal values", Chart::MarkerSymbol::diamond);
  EXPECT_EQ(QStringList({"fitted model", "signal values"}), chart.GetLabels());

  // This pointer is used only up to the point check, before the label is added again. The later
  // checks look the element up anew, since replacing a series ends the life of the old element.
  const Chart::DataElement *fitted = chart.GetDataElementByLabel("fitted model");
  ASSERT_NE(nullptr, fitted);
  EXPECT_EQ(Chart::ChartType::line, fitted->chartType);
  EXPECT_EQ("red", fitted->color);
  EXPECT_EQ(Chart::LineStyle::dashed, fitted->lineStyle);
  EXPECT_EQ(2, fitted->points.size());
  const Chart::DataElement *measured = chart.GetDataElementByLabel("signal values");
  ASSERT_NE(nullptr, measured);
  EXPECT_EQ(Chart::ChartType::scatter, measured->chartType);
  EXPECT_EQ(Chart::MarkerSymbol::diamond, measured->markerSymbol);
  EXPECT_TRUE(measured->points.isEmpty());

  // Updating replaces the points; an unknown label changes nothing.
  chart.UpdateData2D({{0, 1}, {5, 0.7}, {10, 0.4}}, "signal values");
  chart.UpdateData2D({{1, 1}}, "no such series");
  EXPECT_EQ(nullptr, chart.GetDataElementByLabel("no such series"));
  EXPECT_EQ(QList<QPointF>({{0, 1}, {5, 0.7}, {10, 0.4}}), chart.GetDataElementByLabel("signal values")->points);
  EXPECT_EQ(3, chart.GetDrawnPoints("signal values").size());

  // Adding under a used label replaces the series (type and style start anew).
  chart.AddData2D({{2, 2}}, "fitted model", Chart::ChartType::scatter);
  EXPECT_EQ(Chart::ChartType::scatter, chart.GetDataElementByLabel("fitted model")->chartType);
  EXPECT_EQ(QString(), chart.GetDataElementByLabel("fitted model")->color);
  // Replacing also moves the label: "fitted model" was first, and after the second AddData2D it
  // stands last.
  EXPECT_EQ(QStringList({"signal values", "fitted model"}), chart.GetLabels());

  chart.RemoveData("signal values");
  EXPECT_EQ(nullptr, chart.GetDataElementByLabel("signal values"));
  // Removing a label that is already gone is allowed and leaves the other series alone.
  chart.RemoveData("signal values");
  EXPECT_EQ(QStringList({"fitted model"}), chart.GetLabels());

  chart.SetXAxisLabel("b-value");
  chart.SetYAxisLabel("S/S0");
  // Show stores its argument as the subchart flag, so it has to come before SetShowSubchart(true)
  // for the flag to read true below.
  chart.Show(false);
  chart.SetShowDataPoints(true);
  chart.SetShowSubchart(true);
  EXPECT_EQ("b-value", chart.GetXAxisLabel());
  EXPECT_EQ("S/S0", chart.GetYAxisLabel());
  EXPECT_TRUE(chart.GetShowDataPoints());
  EXPECT_TRUE(chart.GetShowSubchart());
  chart.Clear();
  EXPECT_TRUE(chart.GetLabels().isEmpty());
  EXPECT_EQ("S/S0", chart.GetYAxisLabel());
}

TEST_F(ChartWidget, LogarithmicAxisKeepsNonPositivePointsInTheDataButDrawsNone)
{
  Chart chart;
  // One negative, one zero and one positive y put both sides of the limit in the data: linear
  // draws all three, logarithmic only (1000, 0.3).
  chart.AddData2D({{0, -0.2}, {500, 0}, {1000, 0.3}}, "D-part of fitted model", Chart::ChartType::line);
  EXPECT_EQ(3, chart.GetDrawnPoints("D-part of fitted model").size());

  chart.SetYAxisScale(Chart::AxisScale::log);
  EXPECT_EQ(Chart::AxisScale::log, chart.GetYAxisScale());
  EXPECT_EQ(3, chart.GetDataElementByLabel("D-part of fitted model")->points.size());
  EXPECT_EQ(QList<QPointF>({{1000, 0.3}}), chart.GetDrawnPoints("D-part of fitted model"));

  // New data on the log axis is filtered the same way; back to linear draws all.
  chart.UpdateData2D({{0, -0.2}, {1000, 0.8}}, "D-part of fitted model");
  EXPECT_EQ(QList<QPointF>({{1000, 0.8}}), chart.GetDrawnPoints("D-part of fitted model"));
  // No new data is given here. Both points come back, (0, -0.2) included, because the filter works
  // on what is drawn and leaves the stored points whole.
  chart.SetYAxisScale(Chart::AxisScale::linear);
  EXPECT_EQ(2, chart.GetDrawnPoints("D-part of fitted model").size());
}

TEST_F(ChartWidget, SavedPlotIsAPngOfTheWidgetsSizeAndCancelWritesNothing)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // One recorder serves the whole test and has to exist before the first save. It answers from
  // pathAnswers, and an empty queue counts as a cancel.
  QvornDialogRecorder dialogs;
  Chart chart;
  chart.resize(320, 240);
  chart.AddData2D({{0, 1}, {1000, 0.3}}, "fitted model", Chart::ChartType::line);
  chart.SetColor("fitted model", "red");

  EXPECT_FALSE(chart.SavePlotAsImage()); // cancelled: no path queued
  EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
  // The dialog was really asked for, so the false above comes from the cancel and not from a save
  // that gave up earlier.
  ASSERT_EQ(1, dialogs.CallsOf("SaveFile").size());

  const QString path = folder.filePath("plot.png");
  dialogs.pathAnswers << path;
  EXPECT_TRUE(chart.SavePlotAsImage());
  QImage image;
  ASSERT_TRUE(image.load(path, "PNG"));
  // The image is measured in device pixels: 320 x 240 at a ratio of 1, 640 x 480 at a ratio of 2.
  EXPECT_EQ(chart.size() * chart.devicePixelRatioF(), image.size());

  // A folder that cannot be written: a warning, no success.
  dialogs.pathAnswers << folder.filePath("missing/plot.png");
  EXPECT_FALSE(chart.SavePlotAsImage());
  // The count covers all three saves, so it also shows that neither the cancel nor the successful
  // save raised a warning.
  EXPECT_EQ(1, dialogs.CallsOf("Warning").size());
}
