#include "vornDiffusionImageShortConversion.h"

#include "vornLog.h"

#include <cmath>
#include <limits>

short vorn::DiffusionImageShortConversion::Convert(double value, std::size_t &clamped)
{
  if (std::isnan(value))
  {
    ++clamped;
    return 0;
  }
  const double t = std::trunc(value);
  if (t > std::numeric_limits<short>::max())
  {
    ++clamped;
    return std::numeric_limits<short>::max();
  }
  if (t < std::numeric_limits<short>::min())
  {
    ++clamped;
    return std::numeric_limits<short>::min();
  }
  return static_cast<short>(t);
}

std::size_t vorn::DiffusionImageShortConversion::Convert(const double *in, short *out, std::size_t count)
{
  std::size_t clamped = 0;
  for (std::size_t i = 0; i < count; ++i)
    out[i] = Convert(in[i], clamped);
  return clamped;
}

void vorn::DiffusionImageShortConversion::WarnClamped(const std::string &fileName, std::size_t count)
{
  if (count > 0)
    VORN_WARN << fileName << ": " << count
              << " voxel values outside the 16-bit range were clamped to [-32768, 32767]";
}
