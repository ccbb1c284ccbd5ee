#ifndef vornClusteringMetricScalarMap_h
#define vornClusteringMetricScalarMap_h

#include "vornClusteringMetric.h"

#include <itkImage.h>
#include <itkLinearInterpolateImageFunction.h>

#include <vector>

namespace vorn
{
  /** Difference of the scalar image values along the two fibers: at every
   *  point the values of all images form a vector, and the distance is the
   *  summed length of the difference vectors of corresponding points (not
   *  divided by the number of points). A point outside an image's buffer
   *  contributes 0 for that image. Its scale starts at 30 since the values
   *  are usually fractions (FA, MD) while the other metrics work in mm. */
  class ClusteringMetricScalarMap : public ClusteringMetric
  {
  public:
    using ItkFloatImgType = itk::Image<float, 3>;
    using InterpolatorType = itk::LinearInterpolateImageFunction<ItkFloatImgType, float>;

    ClusteringMetricScalarMap() { m_Scale = 30; }

    /** One interpolator per image, set up here once: evaluating an
     *  interpolator is read-only, so concurrent calls share them safely. */
    void SetImages(const std::vector<itk::SmartPointer<ItkFloatImgType>> &images)
    {
      m_ScalarMaps = images;
      m_Interpolators.clear();
      for (const auto &image : m_ScalarMaps)
      {
        auto interpolator = InterpolatorType::New();
        interpolator->SetInputImage(image);
        m_Interpolators.push_back(interpolator);
      }
    }

    float CalculateDistance(const vnl_matrix<float> &fiber,
                            const vnl_matrix<float> &reference,
                            bool &flipped) const override
    {
      const unsigned int n = fiber.cols();
      flipped = IsFlipped(fiber, reference, SampleStep(n));
      float sum = 0;
      for (unsigned int j = 0; j < n; ++j)
      {
        const unsigned int k = Paired(j, n, flipped);
        float squares = 0;
        for (std::size_t i = 0; i < m_ScalarMaps.size(); ++i)
        {
          const float difference = Value(i, fiber, j) - Value(i, reference, k);
          squares += difference * difference;
        }
        sum += std::sqrt(squares);
      }
      return m_Scale * sum;
    }

  private:
    /** Linearly interpolated value of image i at point j of m; 0 outside the buffer. */
    float Value(std::size_t i, const vnl_matrix<float> &m, unsigned int j) const
    {
      itk::Point<float, 3> point;
      point[0] = m(0, j);
      point[1] = m(1, j);
      point[2] = m(2, j);
      const auto index = m_ScalarMaps[i]->TransformPhysicalPointToContinuousIndex<float>(point);
      if (!m_Interpolators[i]->IsInsideBuffer(index))
        return 0;
      return static_cast<float>(m_Interpolators[i]->EvaluateAtContinuousIndex(index));
    }

    std::vector<itk::SmartPointer<ItkFloatImgType>> m_ScalarMaps;
    std::vector<InterpolatorType::Pointer> m_Interpolators;
  };
} // namespace vorn

#endif
