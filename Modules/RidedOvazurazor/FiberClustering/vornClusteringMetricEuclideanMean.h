#ifndef vornClusteringMetricEuclideanMean_h
#define vornClusteringMetricEuclideanMean_h

#include "vornClusteringMetric.h"

namespace vorn
{
  /** Mean distance of corresponding points, in the better of the two point orders. */
  class ClusteringMetricEuclideanMean : public ClusteringMetric
  {
  public:
    float CalculateDistance(const vnl_matrix<float> &fiber,
                            const vnl_matrix<float> &reference,
                            bool &flipped) const override
    {
      float direct = 0;
      float reversed = 0;
      flipped = IsFlipped(fiber, reference, 1, &direct, &reversed);
      return m_Scale * (flipped ? reversed : direct) / fiber.cols();
    }
  };
} // namespace vorn

#endif
