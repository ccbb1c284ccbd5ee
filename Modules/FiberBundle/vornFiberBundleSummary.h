#ifndef vornFiberBundleSummary_h
#define vornFiberBundleSummary_h

#include "vornTrackVisHeader.h"

#include <itkIndent.h>

#include <ostream>
#include <vector>

namespace vorn
{
  class BaseGeometry;

  /** Length statistics of a tractogram (mm), as the fiber bundle keeps them:
   *  single-precision sums in fiber order, the median the element at n / 2
   *  of the sorted lengths, the standard deviation over n - 1 (0 for one
   *  fiber). All 0 without fibers. */
  struct FiberLengthStatistics
  {
    float min = 0;
    float max = 0;
    float mean = 0;
    float median = 0;
    float stdev = 0;
  };

  FiberLengthStatistics ComputeFiberLengthStatistics(const std::vector<float> &lengths);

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
