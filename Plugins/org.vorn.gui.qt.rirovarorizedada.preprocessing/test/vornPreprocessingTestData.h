#ifndef vornPreprocessingTestData_h
#define vornPreprocessingTestData_h

#include "vornImage.h"

#include <itkMatrix.h>

#include <array>
#include <functional>
#include <vector>

namespace vorn
{
  namespace PreprocessingTestData
  {
    using Size = std::array<unsigned int, 3>;
    using Vector = std::array<double, 3>;
    using Matrix = itk::Matrix<double, 3, 3>;

    struct Grid
    {
      Size size{{3, 3, 3}};
      Vector spacing{{1, 1, 1}};
      Vector origin{{0, 0, 0}};
      Matrix direction = Identity();
      static Matrix Identity();
    };

    /** A rotation about the axis (normalised) by the angle in radians. */
    Matrix Rotation(const Vector &axis, double angle);

    /** A DWI with these working directions (their squared length times the
     *  reference b-value gives each volume's b) and voxel k of volume v
     *  (x, y, z, v) = value(x, y, z, v); default x + 10 y + 100 z + 1000 v. */
    Image::Pointer Dwi(const Grid &grid,
                       const std::vector<Vector> &directions,
                       double reference = 1000,
                       const std::function<short(unsigned, unsigned, unsigned, unsigned)> &value = {});

    /** One b = 0 volume, then `count` unit directions at b = reference spread over a half sphere. */
    std::vector<Vector> Shell(unsigned int count, double scale = 1.0, bool withB0 = true);

    /** A float image on the grid, voxel = value(x, y, z) (default the linear index). */
    Image::Pointer Scalars(const Grid &grid, const std::function<float(unsigned, unsigned, unsigned)> &value = {});
  } // namespace PreprocessingTestData
} // namespace vorn

#endif
