#ifndef vornFiberBundleSummary_h
#define vornFiberBundleSummary_h

#include "vornTrackVisHeader.h"

#include <itkIndent.h>

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstddef>
#include <ostream>
#include <vector>

namespace vorn
{
  class BaseGeometry;

  /** Length statistics of a tractogram (mm), as the fiber bundle keeps them:
   *  the sums in double precision (a single-precision sum drifts by tenths of
   *  a millimetre at whole-brain counts), the results stored in single
   *  precision; the median the element at n / 2 of the sorted lengths, the
   *  standard deviation over n - 1 (0 for one fiber). All 0 without fibers. */
  struct FiberLengthStatistics
  {
    float min = 0;
    float max = 0;
    float mean = 0;
    float median = 0;
    float stdev = 0;
  };

  FiberLengthStatistics ComputeFiberLengthStatistics(const std::vector<float> &lengths);

  /** The length of a polyline of `count` points, pointAt(j) giving point j
   *  (x, y, z indexable): each segment measured and summed in double
   *  precision, the sum rounded to single precision, as the bundle keeps it.
   *  Fewer than two points: 0. */
  template <typename TPointAt>
  float PolylineLength(std::size_t count, TPointAt pointAt)
  {
    const auto squared = [&pointAt](std::size_t j) {
      const auto &a = pointAt(j);
      const auto &b = pointAt(j + 1);
      const double d[3] = {double(b[0]) - double(a[0]), double(b[1]) - double(a[1]), double(b[2]) - double(a[2])};
      return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    };
    double length = 0;
    std::size_t j = 0;
#if defined(__SSE2__)
    // Two segments' square roots at a time (each correctly rounded, as std::sqrt's), summed in order.
    for (; j + 2 < count; j += 2)
    {
      double roots[2];
      _mm_storeu_pd(roots, _mm_sqrt_pd(_mm_set_pd(squared(j + 1), squared(j))));
      length += roots[0];
      length += roots[1];
    }
#endif
    for (; j + 1 < count; ++j)
      length += std::sqrt(squared(j));
    return static_cast<float>(length);
  }

  /** The statistics printout of a tractogram (FiberBundle::PrintSelf, the
   *  data object's own lines aside), from its numbers: for a bundle, or for a
   *  tractogram read streamline by streamline without one. `geometry` may be
   *  null (no extent lines); `weights`, sorted in place, null for "No fiber
   *  weight array found.". */
  void PrintFiberBundleSummary(std::ostream &os,
                               itk::Indent indent,
                               unsigned int numberOfFibers,
                               const FiberLengthStatistics &lengths,
                               long long numberOfPoints,
                               const BaseGeometry *geometry,
                               const TrackVisHeader &header,
                               std::vector<float> *weights);
} // namespace vorn

#endif
