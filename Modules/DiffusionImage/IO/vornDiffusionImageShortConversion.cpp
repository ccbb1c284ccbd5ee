/*
 * ScaleFor turns a surveyed range into one factor. Convert applies it to a single value, rounds,
 * clamps and counts in the caller's Report, whose scale must be set beforehand. Warn logs only
 * when that Report shows scaling or clamping.
 */
#include "vornDiffusionImageShortConversion.h"

#include "vornLog.h"

#include <cmath>
#include <limits>

namespace
{
  constexpr double ShortMax = std::numeric_limits<short>::max();
} // namespace

double vorn::DiffusionImageShortConversion::ScaleFor(const Range &range)
{
  return ScaleFor(range.largest, range.fractional);
}

double vorn::DiffusionImageShortConversion::ScaleFor(double largest, bool fractional)
{
  // Written as a negation so that NaN is caught along with zero.
  if (!(largest > 0) || !std::isfinite(largest))
    return 1;
  if (!fractional && largest <= ShortMax)
    return 1;
  const double exact = ShortMax / largest;
  // A subnormal largest value, such as 1e-320, makes the quotient overflow to infinity.
  if (!std::isfinite(exact))
    return 1;
  // Six significant digits, cut downwards: the factor the warning prints is
  // the one applied, and the largest value stays in range.
  const double unit = std::pow(10.0, std::floor(std::log10(exact)) - 5);
  // For 65535, exact is 0.49999237 and unit 1e-6, giving 0.499992; 65535 then becomes 32766.98,
  // which rounds to 32767.
  double scale = std::floor(exact / unit) * unit;
  if (largest * scale > ShortMax + 0.5)
    scale -= unit;
  return scale > 0 ? scale : exact;
}

short vorn::DiffusionImageShortConversion::Convert(double value, Report &report)
{
  // NaN would fail both range tests below and reach the cast, which is undefined for it.
  if (std::isnan(value))
  {
    ++report.clamped;
    return 0;
  }
  const double t = std::round(value * report.scale);
  // Infinities, which the survey skips, are clamped here or below.
  if (t > ShortMax)
  {
    ++report.clamped;
    return std::numeric_limits<short>::max();
  }
  if (t < std::numeric_limits<short>::min())
  {
    ++report.clamped;
    return std::numeric_limits<short>::min();
  }
  return static_cast<short>(t);
}

void vorn::DiffusionImageShortConversion::Warn(const std::string &fileName, const Report &report)
{
  if (report.scale != 1)
    VORN_WARN << fileName << ": voxel values multiplied by " << report.scale
              << " to fit the DWI's 16-bit voxels (model fits are unchanged; intensities and intensity thresholds "
                 "carry the factor)";
  if (report.clamped > 0)
    VORN_WARN << fileName << ": " << report.clamped
              << " voxel values outside the 16-bit range or not a number were clamped to [-32768, 32767]";
}
