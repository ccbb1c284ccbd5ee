/*
 * Lists the rising multiples of a cluster size: size 10 with diagonal 50 gives 10, 20 and 30.
 */
#include "vornClusteringThresholds.h"

std::vector<float> vorn::ClusteringThresholds(float clusterSize, double diagonal)
{
  std::vector<float> thresholds;
  if (!(clusterSize > 0))
    return thresholds;
  const double half = diagonal / 2.0;
  float f = 0;
  for (unsigned int k = 1; half > f; ++k)
  {
    f = static_cast<float>(k) * clusterSize;
    thresholds.push_back(f);
  }
  return thresholds;
}
