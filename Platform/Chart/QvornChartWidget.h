#ifndef QvornChartWidget_h
#define QvornChartWidget_h

#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <memory>

/** A 2-D chart on a dark background for the views: series of (x, y) points
 *  kept by their label, drawn as lines or as scatter markers, with axis labels
 *  and a linear or logarithmic y axis. Built on Qt Charts.
 *
 *  The enumeration values are the numbers callers pass; a value the widget
 *  does not draw (chart types other than line and scatter, markers other than
 *  circle and diamond) falls back to a line or a circle. On a logarithmic
 *  axis points with y <= 0 stay in the series' data but are not drawn. */
class QvornChartWidget : public QWidget
{
  Q_OBJECT

public:
  enum class ChartType
  {
    bar = 0,
    line = 1,
    spline = 2,
    pie = 3,
    area = 4,
    area_spline = 5,
    scatter = 6
  };
  enum class LineStyle
  {
    solid = 0,
    dashed = 1
  };
  enum class MarkerSymbol
  {
    none = 0,
    circle = 1,
    diamond = 13
  };
  enum class AxisScale
  {
    linear = 0,
    log = 1
  };

  /** One series as the caller gave it. */
  struct DataElement
  {
    QString label;
    QList<QPointF> points;
    ChartType chartType = ChartType::line;
    QString color;
    LineStyle lineStyle = LineStyle::solid;
    MarkerSymbol markerSymbol = MarkerSymbol::none;
  };

  explicit QvornChartWidget(QWidget *parent = nullptr);
  ~QvornChartWidget() override;

  /** Removes every series; axis labels and scale stay. */
  void Clear();
  /** Adds a series; an existing series of that label is replaced. */
  void AddData2D(const QList<QPointF> &points, const QString &label, ChartType chartType = ChartType::line);
  /** Replaces the points of the series; nothing for an unknown label. */
  void UpdateData2D(const QList<QPointF> &points, const QString &label);
  void RemoveData(const QString &label);
  /** The series of that label, or null. Valid until the series is removed or replaced. */
  const DataElement *GetDataElementByLabel(const QString &label) const;
  /** Labels in the order the series were added. */
  QStringList GetLabels() const;

  /** A colour name Qt knows ("red", "#00ffff"); unknown names draw the theme's colour. */
  void SetColor(const QString &label, const QString &colorName);
  void SetLineStyle(const QString &label, LineStyle style);
  void SetMarkerSymbol(const QString &label, MarkerSymbol symbol);

  void SetXAxisLabel(const QString &text);
  void SetYAxisLabel(const QString &text);
  QString GetXAxisLabel() const;
  QString GetYAxisLabel() const;
  void SetYAxisScale(AxisScale scale);
  AxisScale GetYAxisScale() const;

  /** Draws the chart with its current series (showSubChart is kept as a flag). */
  void Show(bool showSubChart = false);
  /** Whether line series also draw their points. */
  void SetShowDataPoints(bool show);
  void SetShowSubchart(bool show);
  bool GetShowDataPoints() const;
  bool GetShowSubchart() const;

  /** The points of the series as drawn (on a logarithmic axis without y <= 0). */
  QList<QPointF> GetDrawnPoints(const QString &label) const;

  /** Asks for a file name (QvornDialogs) and saves the widget as a PNG image
   *  there; a cancel writes nothing, a failed write is reported in a warning.
   *  Returns whether a file was written. */
  bool SavePlotAsImage();

private:
  struct Private;
  std::unique_ptr<Private> d;
};

#endif
