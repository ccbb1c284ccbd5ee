#ifndef vornClusteringMetricEuclideanStd_h
#define vornClusteringMetricEuclideanStd_h

#include "vornClusteringMetric.h"

#include <vector>

namespace vorn
{
  /** Half of (mean distance of corresponding points + root of their summed
   *  squared deviations from that mean), in the better point order: fibers
   *  that run apart at some stretch count as farther than parallel ones at
   *  the same mean distance. */
  class ClusteringMetricEuclideanStd : public ClusteringMetric
  {
  public:
    float CalculateDistance(const vnl_matrix<float> &fiber,
                            const vnl_matrix<float> &reference,
                            bool &flipped) const override
    {
      const unsigned int n = fiber.cols();
      float direct = 0;
      float reversed = 0;
      flipped = IsFlipped(fiber, reference, 1, &direct, &reversed);
      const float mean = (flipped ? reversed : direct) / n;
      float squares = 0;
      for (unsigned int j = 0; j < n; ++j)
      {
        const float deviation = PointDistance(fiber, j, reference, Paired(j, n, flipped)) - mean;
        squares += deviation * deviation;
      }
      return (mean + std::sqrt(squares)) * m_Scale * 0.5f;
    }
  };
} // namespace vorn

#endif
