#ifndef vornClusteringMetricInnerAngles_h
#define vornClusteringMetricInnerAngles_h

#include "vornClusteringMetric.h"

#include <vnl/vnl_vector_fixed.h>

namespace vorn
{
  /** Largest difference, in degrees, of three inner angles of the two fibers:
   *  at the first quarter point (towards start and middle), at the middle
   *  (towards start and end) and at the third quarter point (towards middle
   *  and end). When the reference is reversed its first and third angles swap. */
  class ClusteringMetricInnerAngles : public ClusteringMetric
  {
  public:
    float CalculateDistance(const vnl_matrix<float> &fiber,
                            const vnl_matrix<float> &reference,
                            bool &flipped) const override
    {
      const unsigned int n = fiber.cols();
      flipped = IsFlipped(fiber, reference, SampleStep(n));

      float a1, a2, a3, b1, b2, b3;
      Angles(fiber, n, a1, a2, a3);
      Angles(reference, n, b1, b2, b3);
      if (flipped)
        std::swap(b1, b3);
      return m_Scale * std::max({std::abs(a3 - b3), std::abs(a2 - b2), std::abs(a1 - b1)});
    }

  private:
    static void Angles(const vnl_matrix<float> &m, unsigned int n, float &first, float &middle, float &third)
    {
      const unsigned int q = n / 4;
      const unsigned int h = n / 2;
      const unsigned int t = 3 * n / 4;
      const unsigned int e = n - 1;
      first = Angle(m, q, 0, h);
      middle = Angle(m, h, 0, e);
      third = Angle(m, t, h, e);
    }

    /** Angle at point v between the arms to points x and y, in degrees; a
     *  zero arm stays zero and so gives 90. */
    static float Angle(const vnl_matrix<float> &m, unsigned int v, unsigned int x, unsigned int y)
    {
      vnl_vector_fixed<float, 3> u(m(0, x) - m(0, v), m(1, x) - m(1, v), m(2, x) - m(2, v));
      vnl_vector_fixed<float, 3> w(m(0, y) - m(0, v), m(1, y) - m(1, v), m(2, y) - m(2, v));
      u.normalize();
      w.normalize();
      // Rounding can push the cosine of a straight or folded fiber just past
      // +-1, where the arc cosine has no value.
      const float cosine = std::min(1.0f, std::max(-1.0f, dot_product(u, w)));
      return static_cast<float>(static_cast<double>(std::acos(cosine)) * 180.0 / 3.141592653589793);
    }
  };
} // namespace vorn

#endif
