#ifndef vornImageStatistics_h
#define vornImageStatistics_h

#include "vornImage.h"

namespace vorn
{
  /** The smallest and largest value of one pixel component of a time step of
   *  the image (channel 0), as the image statistics report them; NaN voxels
   *  are skipped. Throws vorn::Exception for an uninitialised image, a time
   *  step or a component that does not exist. */
  double GetScalarValueMin(const Image *image, int timeStep = 0, int component = 0);
  double GetScalarValueMax(const Image *image, int timeStep = 0, int component = 0);
} // namespace vorn

#endif
