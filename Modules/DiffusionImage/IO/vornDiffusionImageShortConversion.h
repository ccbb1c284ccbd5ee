#ifndef vornDiffusionImageShortConversion_h
#define vornDiffusionImageShortConversion_h

#include <cstddef>
#include <string>

namespace vorn
{
  /** DWIs hold short voxels. Files of another component type are converted
   *  value by value: truncated toward zero and saturated to [-32768, 32767]
   *  (NaN gives 0), never wrapped around. */
  class DiffusionImageShortConversion
  {
  public:
    /** Converts count values; returns how many were clamped or not a number. */
    static std::size_t Convert(const double *in, short *out, std::size_t count);
    static short Convert(double value, std::size_t &clamped);
    /** One Warn line naming the file and the count, when count > 0. */
    static void WarnClamped(const std::string &fileName, std::size_t count);
  };
} // namespace vorn

#endif
