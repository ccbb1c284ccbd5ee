#ifndef vornClusteringMetricLength_h
#define vornClusteringMetricLength_h

#include "vornClusteringMetric.h"

namespace vorn
{
  /** Difference of the fiber lengths, each taken over the segments that start
   *  at the sampled points (every quarter of the fiber). */
  class ClusteringMetricLength : public ClusteringMetric
  {
  public:
    float CalculateDistance(const vnl_matrix<float> &fiber,
                            const vnl_matrix<float> &reference,
                            bool &flipped) const override
    {
      const unsigned int n = fiber.cols();
      const unsigned int step = SampleStep(n);
      flipped = IsFlipped(fiber, reference, step);
      float lengthA = 0;
      float lengthB = 0;
      for (unsigned int j = 0; j + 1 < n; j += step)
      {
        lengthA += PointDistance(fiber, j + 1, fiber, j);
        lengthB += PointDistance(reference, j + 1, reference, j);
      }
      return m_Scale * std::abs(lengthA - lengthB);
    }
  };
} // namespace vorn

#endif
