/*
 * Shows labelled point lists as line or scatter series on a shared pair of axes. Each entry keeps
 * the caller's data and style beside the Qt series that draws them, and the series is derived from
 * that data: Style applies the looks, Refill the points that can be drawn. Changes to data or
 * scale end in FitAxes, which reads the series and so must run after Refill. Labels identify
 * entries and stay unique because adding an existing label removes the old entry first.
 */
#include "QvornChartWidget.h"

#include "QvornDialogs.h"

#include <QChart>
#include <QChartView>
#include <QColor>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPen>
#include <QPixmap>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
  // The element keeps the points as they were given, including those the series leaves out, so the
  // series can be refilled when the scale changes.
  struct Entry
  {
    QvornChartWidget::DataElement element;
    QXYSeries *series = nullptr; // owned by the chart
  };

  bool IsScatter(QvornChartWidget::ChartType type)
  {
    return type == QvornChartWidget::ChartType::scatter;
  }
} // namespace

struct QvornChartWidget::Private
{
  QChart *chart = nullptr;
  QChartView *view = nullptr;
  QValueAxis *xAxis = nullptr;
  QAbstractAxis *yAxis = nullptr;
  std::vector<std::unique_ptr<Entry>> entries;
  QString xLabel;
  QString yLabel;
  AxisScale yScale = AxisScale::linear;
  bool showDataPoints = false;
  bool showSubchart = false;

  // Linear search by label; null when there is none. The pointer is borrowed and ends with the
  // entry.
  Entry *Find(const QString &label) const
  {
    for (const auto &entry : entries)
      if (entry->element.label == label)
        return entry.get();
    return nullptr;
  }

  // Filters a copy and leaves the element untouched. With (0, -1), (1, 0) and (2, 10), a linear
  // axis gets all three points, a logarithmic one only (2, 10), because zero and negative values
  // have no logarithm.
  QList<QPointF> Drawn(const DataElement &element) const
  {
    QList<QPointF> points;
    points.reserve(element.points.size());
    for (const QPointF &p : element.points)
    {
      if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
        continue;
      if (yScale == AxisScale::log && !(p.y() > 0))
        continue;
      points.append(p);
    }
    return points;
  }

  void Style(Entry &entry) const
  {
    const DataElement &e = entry.element;
    QXYSeries *series = entry.series;
    // An empty or unknown colour name gives an invalid QColor; the series then keeps the colour it
    // has, such as the one from the chart theme.
    const QColor color(e.color);
    if (auto *scatter = qobject_cast<QScatterSeries *>(series))
    {
      scatter->setMarkerShape(e.markerSymbol == MarkerSymbol::diamond ? QScatterSeries::MarkerShapeRotatedRectangle
                                                                        : QScatterSeries::MarkerShapeCircle);
      scatter->setMarkerSize(8);
      if (color.isValid())
      {
        scatter->setColor(color);
        scatter->setBorderColor(color);
      }
      // Has to follow the colour calls above, which also set the fill; the border keeps the
      // colour.
      if (e.markerSymbol == MarkerSymbol::diamond)
        scatter->setColor(Qt::transparent); // an open diamond beside the filled circles
      return;
    }
    // Starts from the present pen so that properties not set here survive.
    QPen pen = series->pen();
    if (color.isValid())
      pen.setColor(color);
    pen.setWidthF(2);
    pen.setStyle(e.lineStyle == LineStyle::dashed ? Qt::DashLine : Qt::SolidLine);
    series->setPen(pen);
    series->setPointsVisible(showDataPoints);
  }

  void MakeYAxis()
  {
    if (yAxis != nullptr)
    {
      // removeAxis hands ownership back, so the old axis must be deleted here. On the first call,
      // from the constructor, there is none.
      chart->removeAxis(yAxis);
      delete yAxis;
    }
    if (yScale == AxisScale::log)
    {
      auto *axis = new QLogValueAxis;
      axis->setBase(10);
      axis->setLabelFormat("%g");
      yAxis = axis;
    }
    else
    {
      auto *axis = new QValueAxis;
      axis->setLabelFormat("%g");
      yAxis = axis;
    }
    yAxis->setTitleText(yLabel);
    // The chart must own the axis before a series can attach to it. The new axis starts with a
    // default range, so callers run FitAxes afterwards.
    chart->addAxis(yAxis, Qt::AlignLeft);
    for (const auto &entry : entries)
      entry->series->attachAxis(yAxis);
  }

  void Refill(Entry &entry) const { entry.series->replace(Drawn(entry.element)); }

  void FitAxes()
  {
    // Minimum and maximum start inverted, so without points they stay that way and the checks
    // below choose a default range. The series' points are read, not the elements', so values that
    // were left out do not stretch the axes.
    double xMin = std::numeric_limits<double>::infinity(), xMax = -xMin;
    double yMin = xMin, yMax = -xMin;
    for (const auto &entry : entries)
      for (const QPointF &p : entry->series->points())
      {
        xMin = std::min(xMin, p.x());
        xMax = std::max(xMax, p.x());
        yMin = std::min(yMin, p.y());
        yMax = std::max(yMax, p.y());
      }
    if (!(xMin <= xMax))
    {
      xMin = 0;
      xMax = 1;
    }
    if (!(yMin <= yMax))
    {
      yMin = yScale == AxisScale::log ? 0.1 : 0;
      yMax = 1;
    }
    // A range of zero width cannot be shown, so a single x value of 3 becomes 2.5 to 3.5.
    if (xMin == xMax)
    {
      xMin -= 0.5;
      xMax += 0.5;
    }
    if (yScale == AxisScale::log)
    {
      // Margins on a logarithmic axis are factors, which keep the lower limit above zero where
      // subtraction might not. A single value 8 is widened to 4 to 16, then to about 3.6 to 17.6.
      if (yMin == yMax)
      {
        yMin /= 2;
        yMax *= 2;
      }
      yMin /= 1.1;
      yMax *= 1.1;
    }
    else
    {
      // Five percent on each side: 0 to 10 becomes -0.5 to 10.5. A flat line gets 0.5 instead, as
      // its height is zero.
      const double pad = yMin == yMax ? 0.5 : 0.05 * (yMax - yMin);
      yMin -= pad;
      yMax += pad;
    }
    xAxis->setRange(xMin, xMax);
    yAxis->setRange(yMin, yMax);
  }
};

QvornChartWidget::QvornChartWidget(QWidget *parent) : QWidget(parent), d(new Private)
{
  d->chart = new QChart;
  d->chart->setTheme(QChart::ChartThemeDark);
  d->chart->legend()->setVisible(true);
  d->chart->legend()->setAlignment(Qt::AlignBottom);
  // The view takes ownership of the chart and is itself a child of this widget, so Private holds
  // plain pointers and deletes neither.
  d->view = new QChartView(d->chart, this);
  d->view->setRenderHint(QPainter::Antialiasing);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(d->view);
  d->xAxis = new QValueAxis;
  d->xAxis->setLabelFormat("%g");
  d->chart->addAxis(d->xAxis, Qt::AlignBottom);
  d->MakeYAxis();
  d->FitAxes();
}

QvornChartWidget::~QvornChartWidget() = default;

void QvornChartWidget::Clear()
{
  for (const auto &entry : d->entries)
  {
    // Removing a series passes its ownership back from the chart, hence the delete. It must happen
    // before the entries, which hold the only pointers to the series here, are cleared.
    d->chart->removeSeries(entry->series);
    delete entry->series;
  }
  d->entries.clear();
  d->FitAxes();
}

void QvornChartWidget::AddData2D(const QList<QPointF> &points, const QString &label, ChartType chartType)
{
  // A label already in use is replaced, not merged: the new entry goes to the end and starts with
  // default colour, line style and marker.
  this->RemoveData(label);
  auto entry = std::make_unique<Entry>();
  entry->element.label = label;
  entry->element.points = points;
  entry->element.chartType = chartType;
  if (IsScatter(chartType))
    entry->series = new QScatterSeries;
  else
    entry->series = new QLineSeries;
  entry->series->setName(label);
  // The series must be in the chart before it can attach to the chart's axes.
  d->chart->addSeries(entry->series);
  entry->series->attachAxis(d->xAxis);
  entry->series->attachAxis(d->yAxis);
  d->Style(*entry);
  d->Refill(*entry);
  d->entries.push_back(std::move(entry));
  d->FitAxes();
}

void QvornChartWidget::UpdateData2D(const QList<QPointF> &points, const QString &label)
{
  // Unlike AddData2D, this keeps the entry's type, style and position; an unknown label is
  // ignored.
  Entry *entry = d->Find(label);
  if (entry == nullptr)
    return;
  entry->element.points = points;
  d->Refill(*entry);
  d->FitAxes();
}

void QvornChartWidget::RemoveData(const QString &label)
{
  for (auto it = d->entries.begin(); it != d->entries.end(); ++it)
    if ((*it)->element.label == label)
    {
      d->chart->removeSeries((*it)->series);
      delete (*it)->series;
      d->entries.erase(it);
      d->FitAxes();
      // Leaves at once because erase has invalidated the iterator; unique labels mean there is no
      // second match.
      return;
    }
}

const QvornChartWidget::DataElement *QvornChartWidget::GetDataElementByLabel(const QString &label) const
{
  const Entry *entry = d->Find(label);
  // Entries are allocated one by one, so the pointer survives adding other labels, but not
  // removing or replacing this one.
  return entry != nullptr ? &entry->element : nullptr;
}

QStringList QvornChartWidget::GetLabels() const
{
  QStringList labels;
  for (const auto &entry : d->entries)
    labels << entry->element.label;
  return labels;
}

void QvornChartWidget::SetColor(const QString &label, const QString &colorName)
{
  if (Entry *entry = d->Find(label))
  {
    entry->element.color = colorName;
    d->Style(*entry);
  }
}

void QvornChartWidget::SetLineStyle(const QString &label, LineStyle style)
{
  if (Entry *entry = d->Find(label))
  {
    entry->element.lineStyle = style;
    d->Style(*entry);
  }
}

void QvornChartWidget::SetMarkerSymbol(const QString &label, MarkerSymbol symbol)
{
  if (Entry *entry = d->Find(label))
  {
    entry->element.markerSymbol = symbol;
    d->Style(*entry);
  }
}

void QvornChartWidget::SetXAxisLabel(const QString &text)
{
  d->xLabel = text;
  d->xAxis->setTitleText(text);
}

void QvornChartWidget::SetYAxisLabel(const QString &text)
{
  // Kept apart from the axis because a change of scale builds a new axis, which takes its title
  // from here.
  d->yLabel = text;
  d->yAxis->setTitleText(text);
}

QString QvornChartWidget::GetXAxisLabel() const
{
  return d->xLabel;
}

QString QvornChartWidget::GetYAxisLabel() const
{
  return d->yLabel;
}

void QvornChartWidget::SetYAxisScale(AxisScale scale)
{
  // Any value other than log counts as linear.
  if (scale != AxisScale::log)
    scale = AxisScale::linear;
  if (scale == d->yScale)
    return;
  // Must be set first, since MakeYAxis, Refill and FitAxes all read it. Refilling from the stored
  // points brings back those a logarithmic axis had left out.
  d->yScale = scale;
  d->MakeYAxis();
  for (const auto &entry : d->entries)
    d->Refill(*entry);
  d->FitAxes();
}

QvornChartWidget::AxisScale QvornChartWidget::GetYAxisScale() const
{
  return d->yScale;
}

void QvornChartWidget::Show(bool showSubChart)
{
  d->showSubchart = showSubChart;
  for (const auto &entry : d->entries)
    d->Style(*entry);
  d->FitAxes();
  d->view->update();
}

void QvornChartWidget::SetShowDataPoints(bool show)
{
  // Has a visible effect on line series only; Style returns before this flag for scatter series.
  d->showDataPoints = show;
  for (const auto &entry : d->entries)
    d->Style(*entry);
}

void QvornChartWidget::SetShowSubchart(bool show)
{
  d->showSubchart = show;
}

bool QvornChartWidget::GetShowDataPoints() const
{
  return d->showDataPoints;
}

bool QvornChartWidget::GetShowSubchart() const
{
  return d->showSubchart;
}

QList<QPointF> QvornChartWidget::GetDrawnPoints(const QString &label) const
{
  const Entry *entry = d->Find(label);
  // Gives the points after filtering, so there may be fewer than were passed in; an unknown label
  // gives an empty list.
  return entry != nullptr ? entry->series->points() : QList<QPointF>();
}

bool QvornChartWidget::SavePlotAsImage()
{
  const QString path = QvornDialogs::GetSaveFileName(this, tr("Save plot as image"), QString(), tr("PNG image (*.png)"));
  // Cancelling the dialog returns false without a message, while a failed write also shows a
  // warning.
  if (path.isEmpty())
    return false;
  const QPixmap pixmap = this->grab();
  if (!pixmap.save(path, "PNG"))
  {
    QvornDialogs::Warning(tr("Save plot as image"), tr("Could not write the image file %1.").arg(path));
    return false;
  }
  return true;
}
