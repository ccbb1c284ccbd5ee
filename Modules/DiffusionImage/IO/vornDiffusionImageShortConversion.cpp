#include "vornDiffusionImageShortConversion.h"

#include "vornLog.h"

#include <cmath>
#include <limits>

namespace
{
  constexpr double ShortMax = std::numeric_limits<short>::max();
  // Below this largest magnitude, truncating floating-point values to whole
  // numbers loses more than a thousandth of their range.
  constexpr double FloatPrecisionLimit = 1000;
} // namespace

double vorn::DiffusionImageShortConversion::ScaleFor(double largest, bool floatingPoint)
{
  if (!(largest > 0) || !std::isfinite(largest))
    return 1;
  const bool outOfRange = largest > ShortMax;
  const bool tooCoarse = floatingPoint && largest < FloatPrecisionLimit;
  if (!outOfRange && !tooCoarse)
    return 1;
  const double scale = std::pow(10.0, std::floor(std::log10(ShortMax / largest)));
  // log10 can land a hair above the exact power: keep the largest value in range.
  return largest * scale > ShortMax ? scale / 10 : scale;
}

short vorn::DiffusionImageShortConversion::Convert(double value, Report &report)
{
  if (std::isnan(value))
  {
    ++report.clamped;
    return 0;
  }
  const double t = report.scale == 1 ? std::trunc(value) : std::round(value * report.scale);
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

vorn::DiffusionImageShortConversion::Report vorn::DiffusionImageShortConversion::Convert(const double *in,
                                                                                         short *out,
                                                                                         std::size_t count,
                                                                                         bool floatingPoint)
{
  Report report;
  report.scale = ScaleFor(LargestMagnitude(in, count), floatingPoint);
  for (std::size_t i = 0; i < count; ++i)
    out[i] = Convert(in[i], report);
  return report;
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
