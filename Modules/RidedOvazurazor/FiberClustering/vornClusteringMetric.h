#ifndef vornClusteringMetric_h
#define vornClusteringMetric_h

#include <vnl/vnl_matrix.h>

#include <algorithm>
#include <cmath>

namespace vorn
{
  /** Distance between two fibers given as 3 x N float matrices (column j =
   *  point j, rows x, y, z in mm), both with the same N: the first matrix is
   *  a fiber, the second the reference it is compared with (usually a cluster
   *  centroid). Every distance is already multiplied by the metric's scale.
   *  "flipped" tells whether the fiber fits the reference better with the
   *  reference's points taken in reverse order.
   *
   *  The clustering filter calls one metric object from many threads at
   *  once: CalculateDistance keeps all its working data local and changes
   *  nothing in the object. */
  class ClusteringMetric
  {
  public:
    ClusteringMetric() = default;
    virtual ~ClusteringMetric() = default;

    virtual float CalculateDistance(const vnl_matrix<float> &fiber,
                                    const vnl_matrix<float> &reference,
                                    bool &flipped) const = 0;

    void SetScale(float scale) { m_Scale = scale; }

  protected:
    /** |a_ja - b_jb| in single precision. */
    static float PointDistance(const vnl_matrix<float> &a,
                               unsigned int ja,
                               const vnl_matrix<float> &b,
                               unsigned int jb)
    {
      const float dx = a(0, ja) - b(0, jb);
      const float dy = a(1, ja) - b(1, jb);
      const float dz = a(2, ja) - b(2, jb);
      return std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    /** Step between the points that the sampled metrics look at: a quarter
     *  of the points, but at least 1 so that short fibers (2 or 3 points)
     *  still advance. */
    static unsigned int SampleStep(unsigned int numPoints) { return std::max(1u, numPoints / 4); }

    /** Sums of the point distances in stored order (direct) and with the
     *  reference reversed, over the points 0, step, 2 step, ...; the fiber
     *  counts as flipped only when the direct sum is strictly larger. */
    static bool IsFlipped(const vnl_matrix<float> &a,
                          const vnl_matrix<float> &b,
                          unsigned int step,
                          float *directSum = nullptr,
                          float *reversedSum = nullptr)
    {
      const unsigned int n = a.cols();
      float direct = 0;
      float reversed = 0;
      for (unsigned int j = 0; j < n; j += step)
      {
        direct += PointDistance(a, j, b, j);
        reversed += PointDistance(a, j, b, n - 1 - j);
      }
      if (directSum)
        *directSum = direct;
      if (reversedSum)
        *reversedSum = reversed;
      return direct > reversed;
    }

    /** Index of the reference point paired with fiber point j. */
    static unsigned int Paired(unsigned int j, unsigned int numPoints, bool flipped)
    {
      return flipped ? numPoints - 1 - j : j;
    }

    float m_Scale = 1;
  };
} // namespace vorn

#endif
