#ifndef vornClusteringMetricEuclideanMax_h
#define vornClusteringMetricEuclideanMax_h

#include "vornClusteringMetric.h"

namespace vorn
{
  /** Largest distance of corresponding points, in the better of the two point orders. */
  class ClusteringMetricEuclideanMax : public ClusteringMetric
  {
  public:
    float CalculateDistance(const vnl_matrix<float> &fiber,
                            const vnl_matrix<float> &reference,
                            bool &flipped) const override
    {
      const unsigned int n = fiber.cols();
      flipped = IsFlipped(fiber, reference, 1);
      float largest = 0;
      for (unsigned int j = 0; j < n; ++j)
        largest = std::max(largest, PointDistance(fiber, j, reference, Paired(j, n, flipped)));
      return m_Scale * largest;
    }
  };
} // namespace vorn

#endif
