#ifndef QvornRangeWidget_h
#define QvornRangeWidget_h

#include <QWidget>

class QDoubleSpinBox;

/** Chooses a range [minimumValue, maximumValue] within [minimum, maximum]
 *  with two spin boxes; the lower value never passes the upper one. */
class QvornRangeWidget : public QWidget
{
  Q_OBJECT

public:
  explicit QvornRangeWidget(QWidget *parent = nullptr);
  ~QvornRangeWidget() override;

  /** The limits; the values are clamped into them. */
  void setRange(double minimum, double maximum);
  double minimum() const;
  double maximum() const;
  void setSingleStep(double step);
  double singleStep() const;
  void setDecimals(int decimals);

  double minimumValue() const;
  double maximumValue() const;
  void setMinimumValue(double value);
  void setMaximumValue(double value);
  void setValues(double minimumValue, double maximumValue);

signals:
  void rangeChanged(double minimumValue, double maximumValue);
  void minimumValueChanged(double value);
  void maximumValueChanged(double value);

private:
  void OnLowerChanged(double value);
  void OnUpperChanged(double value);

  QDoubleSpinBox *m_Lower;
  QDoubleSpinBox *m_Upper;
};

#endif
