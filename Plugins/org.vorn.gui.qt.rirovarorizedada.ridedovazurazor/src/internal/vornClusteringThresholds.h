#ifndef vornClusteringThresholds_h
#define vornClusteringThresholds_h

#include <vector>

namespace vorn
{
  /** The distance thresholds of a clustering run: c, 2c, ... up to the first
   *  multiple of the cluster size c (as float) that reaches half the
   *  diagonal of the tractogram's bounding box (in double). A diagonal of 0,
   *  or a size that is not positive, gives no threshold. */
  std::vector<float> ClusteringThresholds(float clusterSize, double diagonal);
} // namespace vorn

#endif
