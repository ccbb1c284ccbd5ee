/*
 * Maps between index and world coordinates with an affine transform and answers questions about a
 * bounding box held in index units. Origin and spacing have no fields of their own: they are read
 * from the transform's offset and matrix columns, and their setters write back there. Box queries
 * work in index space, with a half-voxel shift for image geometries, and use IndexToWorld or
 * WorldToIndex to reach world space. The inverse matrix is computed on each call instead of being
 * cached, so these const methods change no members.
 */
#include "vornBaseGeometry.h"

#include "vornException.h"

#include <algorithm>
#include <cmath>

vorn::BaseGeometry::BaseGeometry() : m_IndexToWorldTransform(TransformType::New())
{
  m_IndexToWorldTransform->SetIdentity();
  // Even entries are minima and odd ones maxima, which gives the unit box [0, 1] along each axis.
  for (unsigned int i = 0; i < 6; ++i)
    m_Bounds[i] = (i % 2 == 0) ? 0.0 : 1.0;
}

// The copy gets a transform of its own, so later changes to one geometry do not move the other.
// The VTK pointers are not copied and start null; sharing them would make both destructors release
// the same views.
vorn::BaseGeometry::BaseGeometry(const BaseGeometry &other)
    : itk::Object(), m_IndexToWorldTransform(TransformType::New()), m_Bounds(other.m_Bounds),
      m_ImageGeometry(other.m_ImageGeometry)
{
  m_IndexToWorldTransform->SetIdentity();
  m_IndexToWorldTransform->SetMatrix(other.m_IndexToWorldTransform->GetMatrix());
  // The offset goes in after the matrix because ITK's SetMatrix recomputes the offset.
  m_IndexToWorldTransform->SetOffset(other.m_IndexToWorldTransform->GetOffset());
}

// Null until set. The destructor calls through it without a check, so it must be set before any
// geometry receives a view.
std::atomic<void (*)(vtkMatrix4x4 *, vtkTransform *)> vorn::BaseGeometry::s_ReleaseVtkViews{nullptr};

vorn::BaseGeometry::~BaseGeometry()
{
  // Made by the core's VTK library, which set the function that lets them go.
  if (m_VtkMatrix || m_VtkTransform)
    s_ReleaseVtkViews.load(std::memory_order_relaxed)(m_VtkMatrix, m_VtkTransform);
}

vorn::Point3D vorn::BaseGeometry::GetOrigin() const
{
  Point3D origin;
  const auto &offset = m_IndexToWorldTransform->GetOffset();
  for (unsigned int i = 0; i < 3; ++i)
    origin[i] = offset[i];
  return origin;
}

void vorn::BaseGeometry::SetOrigin(const Point3D &origin)
{
  TransformType::OutputVectorType offset;
  for (unsigned int i = 0; i < 3; ++i)
    offset[i] = origin[i];
  m_IndexToWorldTransform->SetOffset(offset);
  this->Modified();
}

void vorn::BaseGeometry::SetIdentity()
{
  m_IndexToWorldTransform->SetIdentity();
  this->Modified();
}

void vorn::BaseGeometry::Translate(const Vector3D &vector)
{
  TransformType::OutputVectorType offset = m_IndexToWorldTransform->GetOffset();
  for (unsigned int i = 0; i < 3; ++i)
    offset[i] += vector[i];
  m_IndexToWorldTransform->SetOffset(offset);
  this->Modified();
}

vorn::Vector3D vorn::BaseGeometry::GetSpacing() const
{
  const auto &matrix = m_IndexToWorldTransform->GetMatrix();
  Vector3D spacing;
  // A column (0, 3, 4) gives the spacing 5.
  for (unsigned int j = 0; j < 3; ++j)
    spacing[j] = std::sqrt(matrix[0][j] * matrix[0][j] + matrix[1][j] * matrix[1][j] + matrix[2][j] * matrix[2][j]);
  return spacing;
}

void vorn::BaseGeometry::SetSpacing(const Vector3D &spacing, bool)
{
  // The negated comparison also refuses NaN. All three entries are checked before anything is
  // written, so a throw leaves the geometry unchanged.
  for (unsigned int j = 0; j < 3; ++j)
    if (!(spacing[j] >= eps))
      vornThrow() << "Invalid spacing " << spacing[j] << " along axis " << j << ": spacings must be positive.";

  const Vector3D current = this->GetSpacing();
  TransformType::MatrixType matrix = m_IndexToWorldTransform->GetMatrix();
  for (unsigned int j = 0; j < 3; ++j)
  {
    // A degenerate column has no direction to keep: use the axis itself.
    for (unsigned int i = 0; i < 3; ++i)
    {
      // Dividing by the old length leaves the unit direction, which is then scaled: column (0, 3,
      // 4) with new spacing 10 becomes (0, 6, 8).
      const double direction = current[j] >= eps ? matrix[i][j] / current[j] : (i == j ? 1.0 : 0.0);
      matrix[i][j] = direction * spacing[j];
    }
  }
  // Must be a copy taken before SetMatrix, which recomputes the transform's offset; putting it
  // back keeps the origin in place.
  const TransformType::OutputVectorType offset = m_IndexToWorldTransform->GetOffset();
  m_IndexToWorldTransform->SetMatrix(matrix);
  m_IndexToWorldTransform->SetOffset(offset);
  this->Modified();
}

vorn::BaseGeometry::TransformType *vorn::BaseGeometry::GetIndexToWorldTransform()
{
  return m_IndexToWorldTransform;
}

const vorn::BaseGeometry::TransformType *vorn::BaseGeometry::GetIndexToWorldTransform() const
{
  return m_IndexToWorldTransform;
}

void vorn::BaseGeometry::SetIndexToWorldTransform(const TransformType *transform)
{
  // Passing the geometry's own transform returns early, as there is nothing to copy.
  if (transform == nullptr || transform == m_IndexToWorldTransform.GetPointer())
    return;
  m_IndexToWorldTransform->SetMatrix(transform->GetMatrix());
  m_IndexToWorldTransform->SetOffset(transform->GetOffset());
  this->Modified();
}

vorn::BaseGeometry::VnlVector vorn::BaseGeometry::GetMatrixColumn(unsigned int j) const
{
  return m_IndexToWorldTransform->GetMatrix().GetVnlMatrix().get_column(j);
}

void vorn::BaseGeometry::SetBounds(const BoundsArrayType &bounds)
{
  // Equal minimum and maximum are accepted and give a flat box; NaN fails the comparison and is
  // refused. The old bounds stay in place on a throw.
  for (unsigned int i = 0; i < 6; i += 2)
    if (!(bounds[i] <= bounds[i + 1]))
      vornThrow() << "Invalid bounds: minimum " << bounds[i] << " above maximum " << bounds[i + 1] << " along axis "
                  << i / 2 << ".";
  if (bounds == m_Bounds)
    return;
  m_Bounds = bounds;
  this->Modified();
}

void vorn::BaseGeometry::SetFloatBounds(const double bounds[6])
{
  BoundsArrayType b;
  for (unsigned int i = 0; i < 6; ++i)
    b[i] = bounds[i];
  this->SetBounds(b);
}

void vorn::BaseGeometry::SetFloatBounds(const float bounds[6])
{
  BoundsArrayType b;
  for (unsigned int i = 0; i < 6; ++i)
    b[i] = bounds[i];
  this->SetBounds(b);
}

vorn::ScalarType vorn::BaseGeometry::GetExtent(unsigned int axis) const
{
  // Axis 3 would read entries 6 and 7, past the end of the six bounds.
  if (axis > 2)
    vornThrow() << "Geometry axis " << axis << " out of range 0..2.";
  return m_Bounds[2 * axis + 1] - m_Bounds[2 * axis];
}

vorn::ScalarType vorn::BaseGeometry::GetExtentInMM(unsigned int axis) const
{
  return this->GetExtent(axis) * this->GetSpacing()[axis];
}

vorn::ScalarType vorn::BaseGeometry::GetDiagonalLength() const
{
  Vector3D diagonal;
  for (unsigned int i = 0; i < 3; ++i)
    diagonal[i] = this->GetExtent(i);
  Vector3D world;
  // Uses the vector overload, so the origin does not add to the length: extents (3, 4, 0) under an
  // identity matrix give 5.
  this->IndexToWorld(diagonal, world);
  return world.GetNorm();
}

vorn::Point3D vorn::BaseGeometry::GetCenter() const
{
  Point3D index;
  const double shift = m_ImageGeometry ? 0.5 : 0.0;
  // Bounds [0, 10] give index 5 for a plain geometry and 4.5 for an image, halfway between the
  // centres of voxels 4 and 5.
  for (unsigned int i = 0; i < 3; ++i)
    index[i] = 0.5 * (m_Bounds[2 * i] + m_Bounds[2 * i + 1]) - shift;
  Point3D world;
  this->IndexToWorld(index, world);
  return world;
}

void vorn::BaseGeometry::SetImageGeometry(bool isImageGeometry)
{
  if (m_ImageGeometry == isImageGeometry)
    return;
  m_ImageGeometry = isImageGeometry;
  this->Modified();
}

void vorn::BaseGeometry::IndexToWorld(const Point3D &index, Point3D &world) const
{
  world = m_IndexToWorldTransform->TransformPoint(index);
}

void vorn::BaseGeometry::WorldToIndex(const Point3D &world, Point3D &index) const
{
  const auto inverse = m_IndexToWorldTransform->GetMatrix().GetInverse();
  const auto &offset = m_IndexToWorldTransform->GetOffset();
  for (unsigned int i = 0; i < 3; ++i)
  {
    // index is written while world is still being read, so the two arguments must be different
    // objects.
    index[i] = 0;
    for (unsigned int j = 0; j < 3; ++j)
      index[i] += inverse[i][j] * (world[j] - offset[j]);
  }
}

void vorn::BaseGeometry::IndexToWorld(const Vector3D &indexVector, Vector3D &worldVector) const
{
  worldVector = m_IndexToWorldTransform->GetMatrix() * indexVector;
}

void vorn::BaseGeometry::WorldToIndex(const Vector3D &worldVector, Vector3D &indexVector) const
{
  const auto inverse = m_IndexToWorldTransform->GetMatrix().GetInverse();
  for (unsigned int i = 0; i < 3; ++i)
  {
    indexVector[i] = 0;
    for (unsigned int j = 0; j < 3; ++j)
      indexVector[i] += inverse[i][j] * worldVector[j];
  }
}

void vorn::BaseGeometry::WorldToIndex(const Point3D &world, itk::Index<3> &index) const
{
  Point3D continuous;
  this->WorldToIndex(world, continuous);
  // Halves round up and negative values round correctly: 2.5 becomes 3 and -0.6 becomes -1, where
  // a plain cast would give 0. The result is not limited to the bounds.
  for (unsigned int i = 0; i < 3; ++i)
    index[i] = static_cast<itk::IndexValueType>(std::floor(continuous[i] + 0.5));
}

vorn::Point3D vorn::BaseGeometry::GetCornerPoint(unsigned int id) const
{
  // Image geometries: the box's faces lie half a voxel beyond the outer voxel centres.
  const double shift = m_ImageGeometry ? 0.5 : 0.0;
  Point3D index;
  // id 5 (binary 101) picks high x, low y and high z. With bounds [0, 10], an image's corners lie
  // at -0.5 and 9.5. Higher bits are ignored, so id 8 gives the same corner as 0.
  for (unsigned int axis = 0; axis < 3; ++axis)
    index[axis] = (((id >> axis) & 1u) ? m_Bounds[2 * axis + 1] : m_Bounds[2 * axis]) - shift;
  Point3D world;
  this->IndexToWorld(index, world);
  return world;
}

bool vorn::BaseGeometry::IsInside(const Point3D &world) const
{
  Point3D index;
  this->WorldToIndex(world, index);
  return this->IsIndexInside(index);
}

bool vorn::BaseGeometry::IsIndexInside(const Point3D &index) const
{
  const double shift = m_ImageGeometry ? 0.5 : 0.0;
  for (unsigned int i = 0; i < 3; ++i)
  {
    // Shifts the index instead of the bounds: with bounds [0, 10], image indices from -0.5 to 9.5
    // are inside. NaN fails the test and counts as outside.
    const double position = index[i] + shift;
    if (!(position >= m_Bounds[2 * i] && position <= m_Bounds[2 * i + 1]))
      return false;
  }
  return true;
}

// With bounds [0, 10], index 10 is outside an image (10.5 after the shift) but inside a plain
// geometry, whose upper border counts.
bool vorn::BaseGeometry::IsIndexInside(const itk::Index<3> &index) const
{
  Point3D continuous;
  for (unsigned int i = 0; i < 3; ++i)
    continuous[i] = static_cast<double>(index[i]);
  return this->IsIndexInside(continuous);
}

itk::ModifiedTimeType vorn::BaseGeometry::GetMTime() const
{
  // Callers can change the transform directly through GetIndexToWorldTransform without calling
  // Modified on the geometry; its own time brings such changes in.
  return std::max(Superclass::GetMTime(), m_IndexToWorldTransform->GetMTime());
}

void vorn::BaseGeometry::PrintSelf(std::ostream &os, itk::Indent indent) const
{
  const Point3D origin = this->GetOrigin();
  const Vector3D spacing = this->GetSpacing();
  os << indent << "Origin: " << origin[0] << " " << origin[1] << " " << origin[2] << std::endl;
  os << indent << "Spacing: " << spacing[0] << " " << spacing[1] << " " << spacing[2] << std::endl;
  os << indent << "Bounds:";
  for (unsigned int i = 0; i < 6; ++i)
    os << " " << m_Bounds[i];
  os << std::endl;
  os << indent << "Image geometry: " << (m_ImageGeometry ? "true" : "false") << std::endl;
}
