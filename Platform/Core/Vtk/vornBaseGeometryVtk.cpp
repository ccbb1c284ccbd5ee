// The VTK views of the core's geometry: the index-to-world transform as a VTK
// matrix and transform. Kept out of the core library so that programs that
// never ask for them do not load VTK.
#include "vornBaseGeometry.h"
#include "vornException.h"

#include <vtkMatrix4x4.h>
#include <vtkTransform.h>

#include <cmath>

namespace
{
  // Either pointer may be null, because GetVtkMatrix creates only the matrix. Both getters store
  // this function's address before they create a view, so whoever reads s_ReleaseVtkViews can
  // delete the views without linking VTK.
  void ReleaseVtkViews(vtkMatrix4x4 *matrix, vtkTransform *transform)
  {
    if (matrix)
      matrix->Delete();
    if (transform)
      transform->Delete();
  }
} // namespace

// Refills the one cached matrix on each call, so it follows the current transform and a pointer
// obtained earlier shows the new values too. The geometry keeps ownership.
vtkMatrix4x4 *vorn::BaseGeometry::GetVtkMatrix() const
{
  if (!m_VtkMatrix)
  {
    s_ReleaseVtkViews.store(&ReleaseVtkViews, std::memory_order_relaxed);
    m_VtkMatrix = vtkMatrix4x4::New();
  }
  const auto &matrix = m_IndexToWorldTransform->GetMatrix();
  const auto &offset = m_IndexToWorldTransform->GetOffset();
  // Supplies the bottom row 0 0 0 1; the loop writes only the upper three rows.
  m_VtkMatrix->Identity();
  for (int i = 0; i < 3; ++i)
  {
    for (int j = 0; j < 3; ++j)
      m_VtkMatrix->SetElement(i, j, matrix[i][j]);
    m_VtkMatrix->SetElement(i, 3, offset[i]);
  }
  return m_VtkMatrix;
}

vtkLinearTransform *vorn::BaseGeometry::GetVtkTransform() const
{
  if (!m_VtkTransform)
  {
    s_ReleaseVtkViews.store(&ReleaseVtkViews, std::memory_order_relaxed);
    m_VtkTransform = vtkTransform::New();
  }
  // VTK copies the elements here, so the transform is current only as of this call.
  m_VtkTransform->SetMatrix(this->GetVtkMatrix());
  return m_VtkTransform;
}

void vorn::BaseGeometry::SetIndexToWorldTransformByVtkMatrix(vtkMatrix4x4 *vtkmatrix)
{
  if (vtkmatrix == nullptr)
    return;
  TransformType::MatrixType matrix;
  TransformType::OutputVectorType offset;
  for (int i = 0; i < 3; ++i)
  {
    for (int j = 0; j < 3; ++j)
      matrix[i][j] = vtkmatrix->GetElement(i, j);
    offset[i] = vtkmatrix->GetElement(i, 3);
  }
  // The offset must follow the matrix: ITK's SetMatrix recalculates the offset from centre and
  // translation.
  m_IndexToWorldTransform->SetMatrix(matrix);
  m_IndexToWorldTransform->SetOffset(offset);
  this->Modified();
}

void vorn::BaseGeometry::SetIndexToWorldTransformByVtkMatrixWithoutChangingSpacing(vtkMatrix4x4 *vtkmatrix)
{
  if (vtkmatrix == nullptr)
    return;
  const Vector3D spacing = this->GetSpacing();
  TransformType::MatrixType matrix;
  TransformType::OutputVectorType offset;
  // Scales each column to the old spacing: column (0, 4, 0) with spacing 0.5 becomes (0, 0.5, 0).
  for (int j = 0; j < 3; ++j)
  {
    double length = 0;
    for (int i = 0; i < 3; ++i)
      length += vtkmatrix->GetElement(i, j) * vtkmatrix->GetElement(i, j);
    length = std::sqrt(length);
    // The negated test also catches a NaN length. The transform is not yet touched, so throwing
    // leaves the geometry as it was.
    if (!(length >= eps))
      vornThrow() << "Cannot take the direction of matrix column " << j << ": its length is " << length << ".";
    for (int i = 0; i < 3; ++i)
      matrix[i][j] = vtkmatrix->GetElement(i, j) / length * spacing[j];
  }
  for (int i = 0; i < 3; ++i)
    offset[i] = vtkmatrix->GetElement(i, 3);
  m_IndexToWorldTransform->SetMatrix(matrix);
  m_IndexToWorldTransform->SetOffset(offset);
  this->Modified();
}
