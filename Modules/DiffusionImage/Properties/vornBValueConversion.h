#ifndef vornBValueConversion_h
#define vornBValueConversion_h

#include <cmath>
#include <cstdint>

namespace vorn
{
  /** A b-value as a signed 64-bit integer, truncated toward zero. Computed
   *  b-values are not always sane (a NaN direction, a reference b-value of -1
   *  from a file that has none): a value that is not finite becomes 0 and one
   *  beyond the 64-bit range is clamped, so converting never has undefined
   *  behaviour. Narrowing the result to unsigned wraps a negative value. */
  inline std::int64_t BValueToInt64(double b)
  {
    constexpr double limit = 9223372036854775807.0; // 2^63, not representable as int64
    if (!std::isfinite(b))
      return 0;
    if (b >= limit)
      return INT64_MAX;
    if (b <= -limit)
      return INT64_MIN;
    return static_cast<std::int64_t>(b);
  }
} // namespace vorn

#endif
