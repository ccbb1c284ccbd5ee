#ifndef vornTestObliqueGeometry_h
#define vornTestObliqueGeometry_h

// Voxel grids as scanners and converters store them: oblique slices, permuted
// axes and either handedness. Tests build world-frame (LPS) data on them and
// check that directions come out in world space.

#include <cmath>
#include <string>
#include <vector>

namespace vorn
{
  namespace testing
  {
    /** A 3 x 3 direction matrix, row major: column c is voxel axis c in world space. */
    struct GridDirection
    {
      std::string name;
      double m[3][3];

      double Determinant() const
      {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
      }
      /** World vector of the voxel-axis vector v: D v. */
      void ToWorld(const double v[3], double out[3]) const
      {
        for (int r = 0; r < 3; ++r)
          out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
      }
    };

    /** The product a b of two row-major 3 x 3 matrices. */
    inline void MultiplyMatrices(const double a[3][3], const double b[3][3], double out[3][3])
    {
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
          out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    }

    /** Rotation by `degrees` about the unit axis (x, y, z). */
    inline void AxisRotation(double x, double y, double z, double degrees, double out[3][3])
    {
      const double n = std::sqrt(x * x + y * y + z * z);
      x /= n, y /= n, z /= n;
      const double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a), t = 1 - c;
      const double r[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                              {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                              {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          out[i][j] = r[i][j];
    }

    /** The layouts the direction tests run on: the identity, a RAS-stored grid
     *  (x and y reversed), axes permuted (sagittal slices, voxel x along world
     *  z), oblique with a positive determinant, and oblique, permuted and
     *  mirrored (negative determinant). */
    inline std::vector<GridDirection> TestGridDirections()
    {
      std::vector<GridDirection> result;
      result.push_back({"identity", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
      result.push_back({"RAS-stored", {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}});
      // Voxel x along world z, voxel y along world -x (anterior-posterior rows), voxel z along world y.
      const double permuted[3][3] = {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}};
      result.push_back({"permuted", {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}}});
      double tilt[3][3], oblique[3][3];
      AxisRotation(1, 0.3, 0.2, 23, tilt);
      GridDirection o{"oblique", {}};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          o.m[i][j] = tilt[i][j];
      result.push_back(o);
      // The permuted grid tilted, then voxel y reversed: a left-handed oblique grid.
      MultiplyMatrices(tilt, permuted, oblique);
      GridDirection mirrored{"oblique-permuted-mirrored", {}};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          mirrored.m[i][j] = j == 1 ? -oblique[i][j] : oblique[i][j];
      result.push_back(mirrored);
      return result;
    }

    /** The layout as an ITK direction matrix (itk::Matrix of 3 or more rows;
     *  identity beyond the first three axes). */
    template <typename TDirection>
    TDirection AsItkDirection(const GridDirection &layout)
    {
      TDirection direction;
      direction.SetIdentity();
      for (unsigned int r = 0; r < 3; ++r)
        for (unsigned int c = 0; c < 3; ++c)
          direction(r, c) = layout.m[r][c];
      return direction;
    }

    /** The last (hardest) of TestGridDirections: oblique, permuted, mirrored. */
    inline GridDirection ObliquePermutedDirection() { return TestGridDirections().back(); }

    /** The angle in degrees between two axes (sign ignored). */
    inline double AxisAngleDeg(const double a[3], const double b[3])
    {
      const double na = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
      const double nb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
      if (!(na > 0) || !(nb > 0))
        return 90;
      double c = std::abs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (na * nb);
      c = c > 1 ? 1 : c;
      return std::acos(c) * 180.0 / 3.14159265358979323846;
    }
  } // namespace testing
} // namespace vorn

#endif
