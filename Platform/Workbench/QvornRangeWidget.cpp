/*
 * Keeps two spin boxes ordered as a lower and an upper value. Changes made in code go through
 * setValues or setRange, which block the boxes' signals and emit the widget's own once both boxes
 * are updated. Changes made in a box reach OnLowerChanged or OnUpperChanged, which push the other
 * box along when the values would cross.
 */
#include "QvornRangeWidget.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QSignalBlocker>

#include <algorithm>

QvornRangeWidget::QvornRangeWidget(QWidget *parent)
  : QWidget(parent), m_Lower(new QDoubleSpinBox(this)), m_Upper(new QDoubleSpinBox(this))
{
  m_Lower->setObjectName("MinimumSpinBox");
  m_Upper->setObjectName("MaximumSpinBox");
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_Lower);
  layout->addWidget(m_Upper);
  this->setRange(0, 99);
  this->setValues(0, 99);
  connect(m_Lower, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &QvornRangeWidget::OnLowerChanged);
  connect(m_Upper, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &QvornRangeWidget::OnUpperChanged);
}

QvornRangeWidget::~QvornRangeWidget() = default;

void QvornRangeWidget::setRange(double minimum, double maximum)
{
  if (maximum < minimum)
    std::swap(minimum, maximum);
  // Remembered because narrowing the limits can clamp the values; rangeChanged is emitted only if
  // one of them moved.
  const double lower = minimumValue();
  const double upper = maximumValue();
  {
    const QSignalBlocker blockLower(m_Lower);
    const QSignalBlocker blockUpper(m_Upper);
    m_Lower->setRange(minimum, maximum);
    m_Upper->setRange(minimum, maximum);
  }
  if (lower != minimumValue() || upper != maximumValue())
    emit rangeChanged(minimumValue(), maximumValue());
}

double QvornRangeWidget::minimum() const
{
  return m_Lower->minimum();
}

double QvornRangeWidget::maximum() const
{
  return m_Upper->maximum();
}

void QvornRangeWidget::setSingleStep(double step)
{
  m_Lower->setSingleStep(step);
  m_Upper->setSingleStep(step);
}

double QvornRangeWidget::singleStep() const
{
  return m_Lower->singleStep();
}

void QvornRangeWidget::setDecimals(int decimals)
{
  m_Lower->setDecimals(decimals);
  m_Upper->setDecimals(decimals);
}

double QvornRangeWidget::minimumValue() const
{
  return m_Lower->value();
}

double QvornRangeWidget::maximumValue() const
{
  return m_Upper->value();
}

void QvornRangeWidget::setMinimumValue(double value)
{
  // Raising the lower value past the upper one takes the upper along: with 10 to 40, a new minimum
  // of 60 gives 60 to 60.
  this->setValues(value, std::max(value, maximumValue()));
}

void QvornRangeWidget::setMaximumValue(double value)
{
  this->setValues(std::min(value, minimumValue()), value);
}

void QvornRangeWidget::setValues(double lower, double upper)
{
  // Reversed arguments are swapped, not refused.
  if (upper < lower)
    std::swap(lower, upper);
  const double oldLower = minimumValue();
  const double oldUpper = maximumValue();
  {
    const QSignalBlocker blockLower(m_Lower);
    const QSignalBlocker blockUpper(m_Upper);
    m_Lower->setValue(lower);
    m_Upper->setValue(upper);
  }
  // The comparison reads the boxes back, since they clamp and round. With limits 0 to 99 and
  // values 0 to 99, setValues(20, 120) stores 20 and 99, so the minimum and range signals are
  // emitted but not the maximum one.
  if (oldLower != minimumValue())
    emit minimumValueChanged(minimumValue());
  if (oldUpper != maximumValue())
    emit maximumValueChanged(maximumValue());
  if (oldLower != minimumValue() || oldUpper != maximumValue())
    emit rangeChanged(minimumValue(), maximumValue());
}

void QvornRangeWidget::OnLowerChanged(double value)
{
  if (value > maximumValue())
  {
    // Blocking keeps OnUpperChanged from running as well, which would emit rangeChanged a second
    // time for one edit.
    const QSignalBlocker block(m_Upper);
    m_Upper->setValue(value);
    emit maximumValueChanged(value);
  }
  emit minimumValueChanged(value);
  emit rangeChanged(minimumValue(), maximumValue());
}

void QvornRangeWidget::OnUpperChanged(double value)
{
  // Mirror case: with 30 to 50, setting the upper box to 20 moves the lower to 20, and both boxes
  // agree before any signal goes out.
  if (value < minimumValue())
  {
    const QSignalBlocker block(m_Lower);
    m_Lower->setValue(value);
    emit minimumValueChanged(value);
  }
  emit maximumValueChanged(value);
  emit rangeChanged(minimumValue(), maximumValue());
}
