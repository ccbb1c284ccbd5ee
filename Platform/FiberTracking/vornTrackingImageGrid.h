#ifndef vornTrackingImageGrid_h
#define vornTrackingImageGrid_h

#include <itkImageBase.h>
#include <itkPoint.h>
#include <vnl/vnl_matrix_fixed.h>
#include <vnl/vnl_vector_fixed.h>

#include <array>
#include <cstddef>

namespace vorn
{
  /** The voxel grid of an image as the tracker samples it: world points (mm)
   *  to voxels, the voxels around a point with their trilinear weights, and
   *  scalar sampling of a float buffer on the grid. A 4-D image contributes
   *  its first three axes. Cheap to copy; it keeps no image alive. */
  class TrackingImageGrid
  {
  public:
    using PointType = itk::Point<float, 3>;

    /** Up to eight voxels (linear indices) and their weights, which sum to 1. */
    struct Neighbourhood
    {
      std::size_t index[8];
      float weight[8];
      int count = 0;
    };

    TrackingImageGrid() = default;
    explicit TrackingImageGrid(const itk::ImageBase<3> *image);
    explicit TrackingImageGrid(const itk::ImageBase<4> *image);

    bool IsValid() const { return m_NumberOfVoxels > 0; }
    std::size_t GetNumberOfVoxels() const { return m_NumberOfVoxels; }
    const std::array<std::size_t, 3> &GetSize() const { return m_Size; }
    const std::array<double, 3> &GetSpacing() const { return m_Spacing; }
    /** The direction cosines (columns are the voxel axes in world space). */
    const vnl_matrix_fixed<double, 3, 3> &GetDirection() const { return m_Direction; }
    /** Same size, origin, spacing and direction (to a small tolerance). */
    bool SameGridAs(const TrackingImageGrid &other) const;

    /** The continuous index of a world point; true when it lies within the
     *  image, that is within half a voxel of a voxel centre. */
    bool ToContinuousIndex(const PointType &point, double index[3]) const;
    bool IsInside(const PointType &point) const;
    /** The world position of a continuous index. */
    PointType ToWorld(const double index[3]) const;
    std::size_t LinearIndex(std::size_t x, std::size_t y, std::size_t z) const
    {
      return x + m_Size[0] * (y + m_Size[1] * z);
    }

    /** The voxels that make up the value at the point: the eight around it
     *  with trilinear weights, or the nearest one alone. False outside. */
    bool GetNeighbourhood(const PointType &point, bool interpolate, Neighbourhood &neighbourhood) const;
    /** The nearest voxel, false outside. */
    bool GetNearestVoxel(const PointType &point, std::size_t &index) const;
    /** A float buffer laid out on this grid, sampled at the point; 0 outside. */
    float Sample(const float *buffer, const PointType &point, bool interpolate) const;

  private:
    void SetGeometry(const double origin[3], const double spacing[3], const vnl_matrix_fixed<double, 3, 3> &direction);

    std::array<std::size_t, 3> m_Size{{0, 0, 0}};
    std::size_t m_NumberOfVoxels = 0;
    std::array<double, 3> m_Origin{{0, 0, 0}};
    std::array<double, 3> m_Spacing{{1, 1, 1}};
    vnl_matrix_fixed<double, 3, 3> m_Direction;
    vnl_matrix_fixed<double, 3, 3> m_IndexToWorld; // direction x spacing
    vnl_matrix_fixed<double, 3, 3> m_WorldToIndex;
  };
} // namespace vorn

#endif
