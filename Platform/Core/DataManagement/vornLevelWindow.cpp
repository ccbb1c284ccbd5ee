/*
 * Keeps a grey-value window as two bounds inside a range and maps scalars through it. Level and
 * width are derived from the bounds, so the setters change bounds only. Each setter puts its
 * inputs in order, then restores the rule that the window lies within the range, by growing the
 * range or by clamping the window.
 */
#include "vornLevelWindow.h"

#include <algorithm>
#include <cmath>
#include <utility>

vorn::LevelWindow::LevelWindow(ScalarType level, ScalarType window)
{
  window = std::abs(window);
  m_LowerWindowBound = level - window / 2.0;
  m_UpperWindowBound = level + window / 2.0;
  m_RangeMin = m_LowerWindowBound;
  m_RangeMax = m_UpperWindowBound;
}

void vorn::LevelWindow::SetLevelWindow(ScalarType level, ScalarType window, bool expandRangesIfNecessary)
{
  window = std::abs(window);
  // Clamping can shift the level as well: level 100 and window 50 in range [0, 110] ask for [75,
  // 125] but end as [75, 110], level 92.5 and window 35.
  this->SetWindowBounds(level - window / 2.0, level + window / 2.0, expandRangesIfNecessary);
}

void vorn::LevelWindow::SetWindowBounds(ScalarType lowerBound, ScalarType upperBound, bool expandRangesIfNecessary)
{
  if (lowerBound > upperBound)
    std::swap(lowerBound, upperBound);
  m_LowerWindowBound = lowerBound;
  m_UpperWindowBound = upperBound;
  if (expandRangesIfNecessary)
  {
    m_RangeMin = std::min(m_RangeMin, lowerBound);
    m_RangeMax = std::max(m_RangeMax, upperBound);
  }
  else
  {
    this->ClampWindowToRange();
  }
}

void vorn::LevelWindow::SetRangeMinMax(ScalarType min, ScalarType max)
{
  // std::clamp requires min <= max, so the order is settled before ClampWindowToRange runs.
  if (min > max)
    std::swap(min, max);
  m_RangeMin = min;
  m_RangeMax = max;
  this->ClampWindowToRange();
}

double vorn::LevelWindow::Map(double value) const
{
  const double width = m_UpperWindowBound - m_LowerWindowBound;
  // Zero width is handled before the division; a value equal to the bound gives 1.
  if (width <= 0.0)
    return value < m_LowerWindowBound ? 0.0 : 1.0;
  return std::clamp((value - m_LowerWindowBound) / width, 0.0, 1.0);
}

bool vorn::LevelWindow::operator==(const LevelWindow &other) const
{
  return m_LowerWindowBound == other.m_LowerWindowBound && m_UpperWindowBound == other.m_UpperWindowBound &&
         m_RangeMin == other.m_RangeMin && m_RangeMax == other.m_RangeMax;
}

void vorn::LevelWindow::ClampWindowToRange()
{
  // A window wholly outside the range collapses to zero width at the nearer end: [200, 300] in
  // range [0, 100] becomes [100, 100].
  m_LowerWindowBound = std::clamp(m_LowerWindowBound, m_RangeMin, m_RangeMax);
  m_UpperWindowBound = std::clamp(m_UpperWindowBound, m_RangeMin, m_RangeMax);
}

std::ostream &vorn::operator<<(std::ostream &os, const LevelWindow &levelWindow)
{
  return os << levelWindow.GetLevel() << '/' << levelWindow.GetWindow() << " [" << levelWindow.GetLowerWindowBound()
            << ", " << levelWindow.GetUpperWindowBound() << "] range [" << levelWindow.GetRangeMin() << ", "
            << levelWindow.GetRangeMax() << ']';
}
