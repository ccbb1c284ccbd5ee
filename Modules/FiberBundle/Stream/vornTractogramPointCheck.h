#ifndef vornTractogramPointCheck_h
#define vornTractogramPointCheck_h

#include <cmath>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string>

namespace vorn
{
  /** The largest magnitude (mm) of a coordinate that a tractogram read from a
   *  file may hold: a kilometre, far beyond any scanner, yet small enough that
   *  every image grid maps it to an index and every walk through the grid
   *  stays short. */
  constexpr double TractogramCoordinateLimit = 1e6;

  /** Whether a coordinate is a finite number within the limit. */
  inline bool IsTractogramCoordinate(double value)
  {
    // A NaN compares false, an infinity lies beyond the limit.
    return std::abs(value) <= TractogramCoordinateLimit;
  }

  template <typename T>
  bool IsTractogramPoint(const T *point)
  {
    return IsTractogramCoordinate(point[0]) && IsTractogramCoordinate(point[1]) &&
           IsTractogramCoordinate(point[2]);
  }

  /** Why a read point cannot be taken, naming the streamline (counted from
   *  0) and the point as read, for a reader's refusal. */
  template <typename T>
  std::string TractogramPointProblem(std::uint64_t streamline, const T *point)
  {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "streamline " << streamline << " has the point (" << point[0] << ", " << point[1] << ", " << point[2]
         << "), whose coordinates must be finite numbers within +-" << TractogramCoordinateLimit << " mm";
    return text.str();
  }
} // namespace vorn

#endif
