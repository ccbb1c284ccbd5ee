#ifndef vornDiffusionImageShortConversion_h
#define vornDiffusionImageShortConversion_h

#include <cmath>
#include <cstddef>
#include <string>

namespace vorn
{
  /** DWIs hold short voxels. Files of another component type are converted
   *  value by value, never wrapped around, with one rule on every route (the
   *  NIfTI, NRRD and DICOM readers alike):
   *  - whole numbers that fit [-32768, 32767] are kept as they stand;
   *  - otherwise (some value beyond that range, say an unsigned 16-bit scan
   *    reaching 65535, or values with a fractional part, say a DWI normalised
   *    to S0 = 1 or a float DWI of intensities) the whole image is multiplied
   *    by one factor, the largest that keeps every value in range: the largest
   *    magnitude becomes 32767 (the factor cut to six significant digits, as
   *    the warning states it), so the 16 bits hold as much of the signal as
   *    they can, whatever one outlying voxel holds;
   *  - every value is rounded to the nearest whole number.
   *  The diffusion models fit each signal against the baseline, so the factor
   *  does not change them; the intensities carry it, which the reader logs.
   *  NaN gives 0 and counts as clamped. */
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

    /** What the factor depends on: the largest finite magnitude of the values
     *  and whether any finite value has a fractional part. */
    struct Range
    {
      double largest = 0;
      bool fractional = false;
      void Add(double value)
      {
        const double magnitude = std::abs(value);
        if (!std::isfinite(magnitude))
          return;
        if (magnitude > largest)
          largest = magnitude;
        fractional = fractional || value != std::round(value);
      }
    };

    /** The range of count values. */
    template <typename TValue>
    static Range Survey(const TValue *in, std::size_t count)
    {
      Range range;
      for (std::size_t i = 0; i < count; ++i)
        range.Add(static_cast<double>(in[i]));
      return range;
    }

    /** The factor for values of this range. */
    static double ScaleFor(const Range &range);
    /** The factor for values whose largest finite magnitude is `largest`;
     *  `fractional`: they may hold fractional parts (a floating-point or
     *  rescaled file whose values were not surveyed one by one). */
    static double ScaleFor(double largest, bool fractional);
    /** The largest finite magnitude among count values. */
    template <typename TValue>
    static double LargestMagnitude(const TValue *in, std::size_t count)
    {
      return Survey(in, count).largest;
    }

    /** Converts count values, choosing the factor from them. */
    template <typename TValue>
    static Report Convert(const TValue *in, short *out, std::size_t count)
    {
      Report report;
      report.scale = ScaleFor(Survey(in, count));
      for (std::size_t i = 0; i < count; ++i)
        out[i] = Convert(static_cast<double>(in[i]), report);
      return report;
    }
    /** One value, times scale and rounded to nearest, counted in
     *  report.clamped when it does not fit. */
    static short Convert(double value, Report &report);
    /** Warn lines naming the file: the factor applied, the values clamped. */
    static void Warn(const std::string &fileName, const Report &report);
  };
} // namespace vorn

#endif
