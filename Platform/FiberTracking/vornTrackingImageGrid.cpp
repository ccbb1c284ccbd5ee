/*
 * Maps world points to the voxels of an image and reads values there. The constructors copy size
 * and geometry out of the image, and SetGeometry derives the matrix from index to world and its
 * inverse. ToContinuousIndex is the one place that decides whether a point is inside; the
 * nearest-voxel and trilinear lookups both go through it, and Sample builds on them. Their index
 * and weight outputs are meaningful only when the call returned true.
 */
#include "vornTrackingImageGrid.h"

#include <vnl/algo/vnl_matrix_inverse.h>

#include <cmath>

vorn::TrackingImageGrid::TrackingImageGrid(const itk::ImageBase<3> *image)
{
  // A null image leaves the default grid with zero voxels, for which every point counts as
  // outside.
  if (image == nullptr)
    return;
  const auto size = image->GetLargestPossibleRegion().GetSize();
  double origin[3], spacing[3];
  for (unsigned int d = 0; d < 3; ++d)
  {
    m_Size[d] = size[d];
    origin[d] = image->GetOrigin()[d];
    spacing[d] = image->GetSpacing()[d];
  }
  SetGeometry(origin, spacing, image->GetDirection().GetVnlMatrix());
}

vorn::TrackingImageGrid::TrackingImageGrid(const itk::ImageBase<4> *image)
{
  if (image == nullptr)
    return;
  const auto size = image->GetLargestPossibleRegion().GetSize();
  double origin[3], spacing[3];
  vnl_matrix_fixed<double, 3, 3> direction;
  for (unsigned int r = 0; r < 3; ++r)
  {
    m_Size[r] = size[r];
    origin[r] = image->GetOrigin()[r];
    spacing[r] = image->GetSpacing()[r];
    // Only the upper left 3 x 3 block of the 4 x 4 direction is kept, matching the three axes
    // used.
    for (unsigned int c = 0; c < 3; ++c)
      direction(r, c) = image->GetDirection()(r, c);
  }
  SetGeometry(origin, spacing, direction);
}

void vorn::TrackingImageGrid::SetGeometry(const double origin[3],
                                          const double spacing[3],
                                          const vnl_matrix_fixed<double, 3, 3> &direction)
{
  // Relies on m_Size, which both constructors fill before they call this.
  m_NumberOfVoxels = m_Size[0] * m_Size[1] * m_Size[2];
  m_Direction = direction;
  for (unsigned int d = 0; d < 3; ++d)
  {
    m_Origin[d] = origin[d];
    m_Spacing[d] = spacing[d];
  }
  // Each column is scaled by the spacing of its own voxel axis. With identity direction and
  // spacing 2, 2, 3, index (1, 0, 1) lies (2, 0, 3) from the origin.
  for (unsigned int r = 0; r < 3; ++r)
    for (unsigned int c = 0; c < 3; ++c)
      m_IndexToWorld(r, c) = direction(r, c) * spacing[c];
  // Inverted once here so that each lookup costs only a matrix product.
  m_WorldToIndex = vnl_matrix_inverse<double>(m_IndexToWorld.as_matrix()).as_matrix();
}

bool vorn::TrackingImageGrid::SameGridAs(const TrackingImageGrid &other) const
{
  if (m_Size != other.m_Size)
    return false;
  for (unsigned int d = 0; d < 3; ++d)
  {
    // The tolerances scale with this grid's spacing: at 2 mm, origins may differ by 0.002 mm and
    // spacings by 0.00002 mm.
    if (std::abs(m_Origin[d] - other.m_Origin[d]) > 1e-3 * m_Spacing[d] ||
        std::abs(m_Spacing[d] - other.m_Spacing[d]) > 1e-5 * m_Spacing[d])
      return false;
    for (unsigned int c = 0; c < 3; ++c)
      if (std::abs(m_Direction(d, c) - other.m_Direction(d, c)) > 1e-5)
        return false;
  }
  return true;
}

bool vorn::TrackingImageGrid::ToContinuousIndex(const PointType &point, double index[3]) const
{
  const double p[3] = {point[0] - m_Origin[0], point[1] - m_Origin[1], point[2] - m_Origin[2]};
  bool inside = m_NumberOfVoxels > 0;
  for (unsigned int r = 0; r < 3; ++r)
  {
    index[r] = m_WorldToIndex(r, 0) * p[0] + m_WorldToIndex(r, 1) * p[1] + m_WorldToIndex(r, 2) * p[2];
    // The range is half open: a size of 40 accepts -0.5 up to, but not including, 39.5. A NaN
    // coordinate fails the comparisons and counts as outside. The index is written in either case.
    inside = inside && index[r] >= -0.5 && index[r] < static_cast<double>(m_Size[r]) - 0.5;
  }
  return inside;
}

bool vorn::TrackingImageGrid::IsInside(const PointType &point) const
{
  double index[3];
  return ToContinuousIndex(point, index);
}

vorn::TrackingImageGrid::PointType vorn::TrackingImageGrid::ToWorld(const double index[3]) const
{
  PointType point;
  for (unsigned int r = 0; r < 3; ++r)
    point[r] = static_cast<float>(m_Origin[r] + m_IndexToWorld(r, 0) * index[0] + m_IndexToWorld(r, 1) * index[1] +
                                  m_IndexToWorld(r, 2) * index[2]);
  return point;
}

bool vorn::TrackingImageGrid::GetNearestVoxel(const PointType &point, std::size_t &index) const
{
  double c[3];
  if (!ToContinuousIndex(point, c))
    return false;
  std::size_t i[3];
  for (unsigned int d = 0; d < 3; ++d)
  {
    // lround takes halves away from zero, so an accepted index of -0.5 becomes -1 and needs the
    // clamp to 0.
    const long rounded = std::lround(c[d]);
    i[d] = static_cast<std::size_t>(std::min<long>(std::max<long>(rounded, 0), static_cast<long>(m_Size[d]) - 1));
  }
  index = LinearIndex(i[0], i[1], i[2]);
  return true;
}

bool vorn::TrackingImageGrid::GetNeighbourhood(const PointType &point,
                                               bool interpolate,
                                               Neighbourhood &neighbourhood) const
{
  if (!interpolate)
  {
    // Count and weight are set even if the point turns out to be outside, so callers must go by
    // the return value.
    neighbourhood.count = 1;
    neighbourhood.weight[0] = 1;
    return GetNearestVoxel(point, neighbourhood.index[0]);
  }
  double c[3];
  if (!ToContinuousIndex(point, c))
    return false;
  // Half a voxel at the border has only the border voxels to draw on.
  std::size_t lower[3], upper[3];
  double fraction[3];
  for (unsigned int d = 0; d < 3; ++d)
  {
    // For size 40, 4.25 lies between voxels 4 and 5 with fraction 0.25, -0.3 uses voxel 0 alone
    // and 39.2 uses voxel 39 alone. The size is at least 1 here, since an empty grid was rejected
    // above, so m_Size[d] - 1 cannot wrap.
    const double base = std::floor(c[d]);
    if (base < 0)
    {
      lower[d] = upper[d] = 0;
      fraction[d] = 0;
    }
    else if (base >= static_cast<double>(m_Size[d] - 1))
    {
      lower[d] = upper[d] = m_Size[d] - 1;
      fraction[d] = 0;
    }
    else
    {
      lower[d] = static_cast<std::size_t>(base);
      upper[d] = lower[d] + 1;
      fraction[d] = c[d] - base;
    }
  }
  neighbourhood.count = 0;
  // Bits 0, 1 and 2 of k choose the upper voxel in x, y and z. Fractions (0.25, 0, 0) leave k = 0
  // with weight 0.75 and k = 1 with 0.25.
  for (int k = 0; k < 8; ++k)
  {
    const double w = ((k & 1) ? fraction[0] : 1 - fraction[0]) * ((k & 2) ? fraction[1] : 1 - fraction[1]) *
                     ((k & 4) ? fraction[2] : 1 - fraction[2]);
    // Skipping zero weights also keeps a border voxel from being listed twice where lower and
    // upper are the same.
    if (w <= 0)
      continue;
    const int n = neighbourhood.count++;
    neighbourhood.index[n] =
      LinearIndex((k & 1) ? upper[0] : lower[0], (k & 2) ? upper[1] : lower[1], (k & 4) ? upper[2] : lower[2]);
    neighbourhood.weight[n] = static_cast<float>(w);
  }
  return neighbourhood.count > 0;
}

float vorn::TrackingImageGrid::Sample(const float *buffer, const PointType &point, bool interpolate) const
{
  Neighbourhood n;
  // A null buffer also reads as 0, so the result alone cannot tell a missing value from a stored
  // zero.
  if (buffer == nullptr || !GetNeighbourhood(point, interpolate, n))
    return 0;
  float value = 0;
  for (int k = 0; k < n.count; ++k)
    value += n.weight[k] * buffer[n.index[k]];
  return value;
}
