#ifndef vornDiffusionImageShortConversion_h
#define vornDiffusionImageShortConversion_h

#include <cmath>
#include <cstddef>
#include <string>

namespace vorn
{
  /** DWIs hold short voxels. Files of another component type are converted
   *  value by value, never wrapped around. Values that fit are kept as they
   *  stand (truncated toward zero). A file whose values would not survive the
   *  conversion (some value beyond [-32768, 32767], say an unsigned 16-bit
   *  scan reaching 65535, or floating-point values whose largest magnitude is
   *  below 1000, say a DWI normalised to S0 = 1) is scaled first by one power
   *  of ten for the whole image, the largest that keeps every value in range,
   *  and rounded: the diffusion models fit each signal against the baseline,
   *  so they do not change; the intensities carry the factor, which the
   *  reader logs. NaN gives 0 and counts as clamped. */
  class DiffusionImageShortConversion
  {
  public:
    /** What one conversion did: the factor it applied and how many values it
     *  clamped or found not a number. */
    struct Report
    {
      double scale = 1;
      std::size_t clamped = 0;
    };

    /** The factor for values whose largest finite magnitude is `largest`. */
    static double ScaleFor(double largest, bool floatingPoint);
    /** The largest finite magnitude among count values. */
    template <typename TValue>
    static double LargestMagnitude(const TValue *in, std::size_t count)
    {
      double largest = 0;
      for (std::size_t i = 0; i < count; ++i)
      {
        const double magnitude = std::abs(static_cast<double>(in[i]));
        if (std::isfinite(magnitude) && magnitude > largest)
          largest = magnitude;
      }
      return largest;
    }

    /** Converts count values, choosing the factor from them. */
    static Report Convert(const double *in, short *out, std::size_t count, bool floatingPoint);
    /** One value, times scale, counted in report.clamped when it does not fit. */
    static short Convert(double value, Report &report);
    /** Warn lines naming the file: the factor applied, the values clamped. */
    static void Warn(const std::string &fileName, const Report &report);
  };
} // namespace vorn

#endif
