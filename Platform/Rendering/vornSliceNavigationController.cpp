#include "vornSliceNavigationController.h"

#include <algorithm>
#include <cmath>

#include <vnl/vnl_cross.h>

namespace
{
  using VnlVector = vorn::BaseGeometry::VnlVector;

  /** The plane of slice 0 of a stack over `geometry`: its first two matrix
   *  columns are the in-plane axes, the third the stepping axis. */
  vorn::PlaneGeometry::Pointer FirstPlane(const vorn::BaseGeometry &geometry,
                                          vorn::AnatomicalPlane direction,
                                          unsigned int &slices)
  {
    unsigned int u = 0, v = 1, w = 2;
    switch (direction)
    {
      case vorn::AnatomicalPlane::Sagittal:
        u = 1, v = 2, w = 0;
        break;
      case vorn::AnatomicalPlane::Coronal:
        u = 0, v = 2, w = 1;
        break;
      default:
        break;
    }
    const vorn::BaseGeometry::BoundsArrayType &bounds = geometry.GetBounds();
    // Image geometries have their voxel centres at whole indices; other boxes
    // are sliced at the centres of unit cells.
    const double offset = geometry.GetImageGeometry() ? 0.0 : 0.5;
    const double extent = bounds[2 * w + 1] - bounds[2 * w];
    slices = static_cast<unsigned int>(std::max(1.0, std::round(extent)));

    auto matrix = vorn::AffineTransform3D::MatrixType();
    const unsigned int axes[3] = {u, v, w};
    for (unsigned int column = 0; column < 3; ++column)
    {
      const VnlVector c = geometry.GetMatrixColumn(axes[column]);
      for (unsigned int row = 0; row < 3; ++row)
        matrix[row][column] = c[row];
    }
    vorn::Point3D index;
    index[u] = bounds[2 * u];
    index[v] = bounds[2 * v];
    index[w] = bounds[2 * w] + offset;
    index[u] = 0.0;
    index[v] = 0.0;
    vorn::Point3D origin;
    geometry.IndexToWorld(index, origin);

    auto plane = vorn::PlaneGeometry::New();
    auto transform = vorn::AffineTransform3D::New();
    transform->SetMatrix(matrix);
    vorn::AffineTransform3D::OutputVectorType translation;
    for (unsigned int i = 0; i < 3; ++i)
      translation[i] = origin[i];
    transform->SetOffset(translation);
    plane->SetIndexToWorldTransform(transform);
    vorn::BaseGeometry::BoundsArrayType planeBounds;
    planeBounds[0] = bounds[2 * u];
    planeBounds[1] = bounds[2 * u + 1];
    planeBounds[2] = bounds[2 * v];
    planeBounds[3] = bounds[2 * v + 1];
    planeBounds[4] = 0.0;
    planeBounds[5] = 1.0;
    plane->SetBounds(planeBounds);
    plane->SetImageGeometry(geometry.GetImageGeometry());
    return plane;
  }

  void CopyPlane(const vorn::PlaneGeometry &from, vorn::PlaneGeometry &to)
  {
    to.SetIndexToWorldTransform(from.GetIndexToWorldTransform());
    to.SetBounds(from.GetBounds());
    to.SetImageGeometry(from.GetImageGeometry());
  }
} // namespace

vorn::SliceNavigationController::SliceNavigationController() : m_CurrentPlane(PlaneGeometry::New()) {}

vorn::SliceNavigationController::~SliceNavigationController() = default;

void vorn::SliceNavigationController::SetInputWorldTimeGeometry(const TimeGeometry *geometry)
{
  if (m_InputWorldTimeGeometry == geometry)
    return;
  m_InputWorldTimeGeometry = geometry;
  this->Modified();
}

void vorn::SliceNavigationController::SetDefaultViewDirection(AnatomicalPlane direction)
{
  if (m_DefaultViewDirection == direction)
    return;
  m_DefaultViewDirection = direction;
  this->Modified();
}

void vorn::SliceNavigationController::Update()
{
  const BaseGeometry::Pointer geometry =
    m_InputWorldTimeGeometry ? m_InputWorldTimeGeometry->GetGeometryForTimeStep(0) : nullptr;
  if (geometry.IsNull())
  {
    m_CreatedWorldGeometry = nullptr;
    this->GetStepper()->SetSteps(0);
    this->Modified();
    return;
  }
  unsigned int slices = 1;
  const PlaneGeometry::Pointer first = FirstPlane(*geometry, m_DefaultViewDirection, slices);
  auto stack = SlicedGeometry3D::New();
  stack->InitializeEvenlySpaced(first, slices);
  m_CreatedWorldGeometry = stack;
  this->GetStepper()->SetSteps(slices);
  this->GetStepper()->SetPos(slices / 2);
  m_CurrentPlaneSlice = ~0u;
  this->Modified();
}

void vorn::SliceNavigationController::UpdateCurrentPlane() const
{
  if (m_CreatedWorldGeometry.IsNull())
    return;
  const unsigned int slice = this->GetStepper()->GetPos();
  if (slice == m_CurrentPlaneSlice && m_CurrentPlaneSource == m_CreatedWorldGeometry->GetMTime())
    return;
  if (const PlaneGeometry *plane = m_CreatedWorldGeometry->GetPlaneGeometry(slice))
    CopyPlane(*plane, *m_CurrentPlane);
  m_CurrentPlaneSlice = slice;
  m_CurrentPlaneSource = m_CreatedWorldGeometry->GetMTime();
}

const vorn::PlaneGeometry *vorn::SliceNavigationController::GetCurrentPlaneGeometry() const
{
  if (m_CreatedWorldGeometry.IsNull())
    return nullptr;
  this->UpdateCurrentPlane();
  return m_CurrentPlane;
}

void vorn::SliceNavigationController::SelectSliceByPoint(const Point3D &point)
{
  if (m_CreatedWorldGeometry.IsNull())
    return;
  Point3D index;
  m_CreatedWorldGeometry->WorldToIndex(point, index);
  const double offset = m_CreatedWorldGeometry->GetImageGeometry() ? 0.0 : 0.5;
  const double slice = std::round(index[2] - offset);
  const double last = static_cast<double>(m_CreatedWorldGeometry->GetSlices()) - 1.0;
  this->GetStepper()->SetPos(static_cast<unsigned int>(std::clamp(slice, 0.0, last)));
}

void vorn::SliceNavigationController::ReorientSlices(const Point3D &point, const Vector3D &normal)
{
  const double normalLength = normal.GetNorm();
  if (!(normalLength > 0.0))
    return;
  const BaseGeometry::Pointer input =
    m_InputWorldTimeGeometry ? m_InputWorldTimeGeometry->GetGeometryForTimeStep(0) : nullptr;
  double thickness = 1.0;
  if (const PlaneGeometry *current = this->GetCurrentPlaneGeometry())
    thickness = current->GetNormal().GetNorm();
  if (!(thickness > eps))
    thickness = 1.0;

  // An orthonormal frame (u, v, n) with n along the normal.
  VnlVector n(normal[0] / normalLength, normal[1] / normalLength, normal[2] / normalLength);
  VnlVector helper(1.0, 0.0, 0.0);
  if (std::abs(n[0]) > 0.9)
    helper = VnlVector(0.0, 1.0, 0.0);
  VnlVector u = vnl_cross_3d(helper, n);
  u.normalize();
  const VnlVector v = vnl_cross_3d(n, u);

  // The box to cover, as distances from the point along u, v and n.
  double low[3] = {0.0, 0.0, 0.0};
  double high[3] = {0.0, 0.0, 0.0};
  if (input)
  {
    for (unsigned int corner = 0; corner < 8; ++corner)
    {
      const Point3D world = input->GetCornerPoint(corner);
      const VnlVector d(world[0] - point[0], world[1] - point[1], world[2] - point[2]);
      const double along[3] = {dot_product(d, u), dot_product(d, v), dot_product(d, n)};
      for (unsigned int axis = 0; axis < 3; ++axis)
      {
        low[axis] = std::min(low[axis], along[axis]);
        high[axis] = std::max(high[axis], along[axis]);
      }
    }
  }
  // Slices through the point, `thickness` apart, covering the box along n.
  const auto below = static_cast<unsigned int>(std::floor(-low[2] / thickness + 1e-9));
  const auto above = static_cast<unsigned int>(std::floor(high[2] / thickness + 1e-9));
  const unsigned int slices = below + above + 1;

  auto matrix = AffineTransform3D::MatrixType();
  for (unsigned int row = 0; row < 3; ++row)
  {
    matrix[row][0] = u[row];
    matrix[row][1] = v[row];
    matrix[row][2] = n[row] * thickness;
  }
  auto transform = AffineTransform3D::New();
  transform->SetMatrix(matrix);
  AffineTransform3D::OutputVectorType origin;
  for (unsigned int i = 0; i < 3; ++i)
    origin[i] = point[i] - n[i] * thickness * below;
  transform->SetOffset(origin);
  auto first = PlaneGeometry::New();
  first->SetIndexToWorldTransform(transform);
  BaseGeometry::BoundsArrayType bounds;
  bounds[0] = low[0];
  bounds[1] = std::max(high[0], low[0] + 1.0);
  bounds[2] = low[1];
  bounds[3] = std::max(high[1], low[1] + 1.0);
  bounds[4] = 0.0;
  bounds[5] = 1.0;
  first->SetBounds(bounds);
  first->ImageGeometryOn(); // slice s at index z = s passes through its plane's origin

  auto stack = SlicedGeometry3D::New();
  stack->InitializeEvenlySpaced(first, slices);
  m_CreatedWorldGeometry = stack;
  this->GetStepper()->SetSteps(slices);
  this->GetStepper()->SetPos(below);
  m_CurrentPlaneSlice = ~0u;
  this->Modified();
}

itk::ModifiedTimeType vorn::SliceNavigationController::GetMTime() const
{
  return std::max(Superclass::GetMTime(), this->GetStepper()->GetMTime());
}
