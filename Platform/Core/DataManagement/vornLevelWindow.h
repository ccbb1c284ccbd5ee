#ifndef vornLevelWindow_h
#define vornLevelWindow_h

#include "vornNumericTypes.h"

#include <ostream>

namespace vorn
{
  /** The grey-value window of an image display: values at or below the lower
   *  bound show black, at or above the upper bound white, linear between.
   *  The window lies inside a range (the values the image can hold); level
   *  is the window's centre, window its width. */
  class LevelWindow
  {
  public:
    /** Window [level - window/2, level + window/2]; the range is the window. */
    explicit LevelWindow(ScalarType level = 127.5, ScalarType window = 255.0);

    ScalarType GetLevel() const { return (m_LowerWindowBound + m_UpperWindowBound) / 2.0; }
    ScalarType GetWindow() const { return m_UpperWindowBound - m_LowerWindowBound; }
    ScalarType GetLowerWindowBound() const { return m_LowerWindowBound; }
    ScalarType GetUpperWindowBound() const { return m_UpperWindowBound; }

    /** A negative window counts as its absolute value. */
    void SetLevelWindow(ScalarType level, ScalarType window, bool expandRangesIfNecessary = true);
    /** Swapped when lower > upper. With expandRangesIfNecessary the range
     *  grows to hold the window; otherwise the bounds are clamped to it. */
    void SetWindowBounds(ScalarType lowerBound, ScalarType upperBound, bool expandRangesIfNecessary = true);

    /** Swapped when min > max; the window is clamped into the new range. */
    void SetRangeMinMax(ScalarType min, ScalarType max);
    ScalarType GetRangeMin() const { return m_RangeMin; }
    ScalarType GetRangeMax() const { return m_RangeMax; }
    ScalarType GetRange() const { return m_RangeMax - m_RangeMin; }

    /** The grey value of a scalar under this window, 0 to 1. A zero-width
     *  window is a step at its bound. */
    double Map(double value) const;

    bool operator==(const LevelWindow &other) const;
    bool operator!=(const LevelWindow &other) const { return !(*this == other); }

  private:
    void ClampWindowToRange();

    ScalarType m_LowerWindowBound;
    ScalarType m_UpperWindowBound;
    ScalarType m_RangeMin;
    ScalarType m_RangeMax;
  };

  /** "level/window [lower, upper] range [min, max]". */
  std::ostream &operator<<(std::ostream &os, const LevelWindow &levelWindow);
} // namespace vorn

#endif
