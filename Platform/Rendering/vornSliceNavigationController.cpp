#include "vornSliceNavigationController.h"

#include <algorithm>
#include <cmath>

#include <vnl/vnl_cross.h>

namespace
{
  using VnlVector = vorn::BaseGeometry::VnlVector;

  /** The plane of slice 0 of a stack over `geometry`: its first two matrix
   *  columns are the in-plane axes (screen right and up), the third the
   *  stepping axis.
   *
   *  The screen axes follow the radiological convention whatever the voxel
   *  order of the geometry: axial shows patient left to the right and
   *  anterior up, coronal patient left to the right and superior up,
   *  sagittal posterior to the right and superior up. World coordinates are
   *  LPS (x to the patient's left, y posterior, z superior). Of the
   *  geometry's axes the one running closest to the wanted world direction
   *  is taken, reversed where it runs the other way. */
  vorn::PlaneGeometry::Pointer FirstPlane(const vorn::BaseGeometry &geometry,
                                          vorn::AnatomicalPlane direction,
                                          unsigned int &slices)
  {
    // Wanted screen directions: world axis and sign of right and up.
    unsigned int rightAxis = 0, upAxis = 1;
    double rightSign = 1.0, upSign = -1.0;
    switch (direction)
    {
      case vorn::AnatomicalPlane::Sagittal:
        rightAxis = 1, upAxis = 2, rightSign = 1.0, upSign = 1.0;
        break;
      case vorn::AnatomicalPlane::Coronal:
        rightAxis = 0, upAxis = 2, rightSign = 1.0, upSign = 1.0;
        break;
      default:
        break;
    }
    VnlVector columns[3];
    for (unsigned int j = 0; j < 3; ++j)
      columns[j] = geometry.GetMatrixColumn(j);
    auto closest = [&](unsigned int worldAxis, int skip)
    {
      unsigned int best = skip == 0 ? 1 : 0;
      for (unsigned int j = 0; j < 3; ++j)
      {
        if (static_cast<int>(j) == skip)
          continue;
        const double m = columns[j].magnitude() > 0 ? std::abs(columns[j][worldAxis]) / columns[j].magnitude() : 0;
        const double mb =
          columns[best].magnitude() > 0 ? std::abs(columns[best][worldAxis]) / columns[best].magnitude() : 0;
        if (m > mb)
          best = j;
      }
      return best;
    };
    const unsigned int u = closest(rightAxis, -1);
    const unsigned int v = closest(upAxis, static_cast<int>(u));
    const unsigned int w = 3 - u - v;
    const double signs[2] = {columns[u][rightAxis] * rightSign < 0 ? -1.0 : 1.0,
                             columns[v][upAxis] * upSign < 0 ? -1.0 : 1.0};

    const vorn::BaseGeometry::BoundsArrayType &bounds = geometry.GetBounds();
    // Image geometries have their voxel centres at whole indices; other boxes
    // are sliced at the centres of unit cells.
    const bool imageGeometry = geometry.GetImageGeometry();
    const double offset = imageGeometry ? 0.0 : 0.5;
    const double extent = bounds[2 * w + 1] - bounds[2 * w];
    slices = static_cast<unsigned int>(std::max(1.0, std::round(extent)));

    auto matrix = vorn::AffineTransform3D::MatrixType();
    const unsigned int axes[3] = {u, v, w};
    const double columnSigns[3] = {signs[0], signs[1], 1.0};
    for (unsigned int column = 0; column < 3; ++column)
      for (unsigned int row = 0; row < 3; ++row)
        matrix[row][column] = columns[axes[column]][row] * columnSigns[column];
    // Plane index p runs over the same range as the geometry's index along
    // each in-plane axis; a reversed axis starts at the far end.
    vorn::Point3D index;
    for (unsigned int k = 0; k < 2; ++k)
    {
      const unsigned int a = axes[k];
      index[a] = signs[k] > 0 ? 0.0 : bounds[2 * a] + bounds[2 * a + 1] - (imageGeometry ? 1.0 : 0.0);
    }
    index[w] = bounds[2 * w] + offset;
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
    plane->SetImageGeometry(imageGeometry);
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
  const PlaneGeometry *current = this->GetCurrentPlaneGeometry();
  if (current != nullptr)
    thickness = current->GetNormal().GetNorm();
  if (!(thickness > eps))
    thickness = 1.0;

  VnlVector n(normal[0] / normalLength, normal[1] / normalLength, normal[2] / normalLength);
  // Slices parallel to the current ones: only the slice moves, so the window
  // keeps its orientation and what it shows.
  if (current != nullptr && std::abs(dot_product(current->GetNormalVnl(), n)) > 1.0 - 1e-6)
  {
    this->SelectSliceByPoint(point);
    return;
  }

  // An orthonormal frame (u, v, n) with n along the normal; u keeps as close
  // to the current screen right as the new plane allows.
  VnlVector u(0.0, 0.0, 0.0);
  if (current != nullptr)
  {
    VnlVector right = current->GetMatrixColumn(0);
    right.normalize();
    u = right - n * dot_product(right, n);
  }
  if (u.magnitude() < 1e-3)
  {
    VnlVector helper(1.0, 0.0, 0.0);
    if (std::abs(n[0]) > 0.9)
      helper = VnlVector(0.0, 1.0, 0.0);
    u = vnl_cross_3d(helper, n);
  }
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
