#ifndef vornNumericTypes_h
#define vornNumericTypes_h

#include <itkPoint.h>
#include <itkVector.h>

namespace itk
{
  template <typename TParametersValueType, unsigned int NDimensions>
  class ScalableAffineTransform;
}

namespace vorn
{
  /** The toolkit's coordinate and geometry number type. */
  using ScalarType = double;

  /** The toolkit's tolerance: values whose magnitude is below it count as zero
   *  (spacings, direction columns, vector lengths). One micrometre when the
   *  unit is the millimetre, far below any voxel size. */
  constexpr ScalarType eps = 1e-6;

  using Point3D = itk::Point<ScalarType, 3>;
  using Vector3D = itk::Vector<ScalarType, 3>;
  /** A point and a vector in the 2-D frame of a plane, in millimetres. */
  using Point2D = itk::Point<ScalarType, 2>;
  using Vector2D = itk::Vector<ScalarType, 2>;

  /** Index-to-world transform of every geometry: matrix = direction * diag(spacing),
   *  offset = world position of index (0, 0, 0). */
  using AffineTransform3D = itk::ScalableAffineTransform<ScalarType, 3>;
} // namespace vorn

#endif
