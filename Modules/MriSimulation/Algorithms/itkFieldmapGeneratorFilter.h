#ifndef itkFieldmapGeneratorFilter_h
#define itkFieldmapGeneratorFilter_h

#include "vornPoint.h"

#include <itkImage.h>
#include <itkImageRegion.h>
#include <itkImageSource.h>
#include <itkMatrix.h>
#include <itkVector.h>
#include <vnl/vnl_vector_fixed.h>

#include <vector>

namespace itk
{
  /** Makes a field map (frequency offsets) on a target grid: a linear part in
   *  the voxel index plus isotropic Gaussian sources placed in world
   *  coordinates,
   *
   *    v(k) = sum_i (g_i k_i + o_i) + sum_n h_n exp(-|p_n - x(k)|^2 / (2 s_n)),
   *
   *  with g the gradient per voxel step, o one offset per axis, p_n, h_n and
   *  s_n the position, height and variance (mm^2) of source n and x(k) the
   *  world position of voxel k; a source whose variance is not positive adds
   *  nothing. Every run makes a new output image, so an image
   *  taken from an earlier run is never overwritten. */
  template <class TOutputImage>
  class FieldmapGeneratorFilter : public ImageSource<TOutputImage>
  {
  public:
    using Self = FieldmapGeneratorFilter;
    using Superclass = ImageSource<TOutputImage>;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    using OutputImageType = TOutputImage;
    using OutputImageRegionType = typename TOutputImage::RegionType;
    using SpacingType = Vector<double, 3>;
    using OriginType = Point<double, 3>;
    using MatrixType = Matrix<double, 3, 3>;
    using RegionType = ImageRegion<3>;
    using WorldPointType = vorn::Point<double, 3>;

    itkFactorylessNewMacro(Self);
    itkCloneMacro(Self);
    itkTypeMacro(FieldmapGeneratorFilter, ImageSource);

    /** The output grid; each setter marks the filter modified only on a change. */
    virtual void SetSpacing(SpacingType spacing);
    virtual void SetOrigin(OriginType origin);
    virtual void SetDirectionMatrix(MatrixType matrix);
    virtual void SetImageRegion(RegionType region);

    /** The sources, one entry per source in each list, and the linear part. */
    void SetVariances(std::vector<double> variances) { m_Variances = variances; }
    void SetHeights(std::vector<double> heights) { m_Heights = heights; }
    void SetWorldPositions(std::vector<WorldPointType> positions) { m_WorldPositions = positions; }
    void SetGradient(vnl_vector_fixed<double, 3> gradient) { m_Gradient = gradient; }
    void SetOffset(vnl_vector_fixed<double, 3> offset) { m_Offset = offset; }

  protected:
    FieldmapGeneratorFilter();
    ~FieldmapGeneratorFilter() override = default;

    void BeforeThreadedGenerateData() override;
    void DynamicThreadedGenerateData(const OutputImageRegionType &region) override;
    /** The grid is the filter's own settings, not an input's. */
    void GenerateOutputInformation() override {}

  private:
    SpacingType m_Spacing;
    OriginType m_Origin;
    MatrixType m_DirectionMatrix;
    RegionType m_ImageRegion;
    std::vector<double> m_Variances;
    std::vector<double> m_Heights;
    std::vector<WorldPointType> m_WorldPositions;
    vnl_vector_fixed<double, 3> m_Gradient;
    vnl_vector_fixed<double, 3> m_Offset;
  };
} // namespace itk

#include "itkFieldmapGeneratorFilter.hxx"

#endif
