// The VTK side of vorn::Image: its voxels as vtkImageData. Kept out of the
// core library so that programs that never ask for VTK data do not load VTK.
#include "vornImage.h"

#include "vornException.h"

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkType.h>

namespace
{
  int VtkTypeOf(vorn::PixelType::ItkIOComponentType type)
  {
    using C = vorn::PixelType::ItkIOComponentType;
    switch (type)
    {
    case C::UCHAR:
      return VTK_UNSIGNED_CHAR;
    case C::CHAR:
      return VTK_SIGNED_CHAR;
    case C::USHORT:
      return VTK_UNSIGNED_SHORT;
    case C::SHORT:
      return VTK_SHORT;
    case C::UINT:
      return VTK_UNSIGNED_INT;
    case C::INT:
      return VTK_INT;
    case C::ULONG:
      return VTK_UNSIGNED_LONG;
    case C::LONG:
      return VTK_LONG;
    case C::ULONGLONG:
      return VTK_UNSIGNED_LONG_LONG;
    case C::LONGLONG:
      return VTK_LONG_LONG;
    case C::FLOAT:
      return VTK_FLOAT;
    case C::DOUBLE:
      return VTK_DOUBLE;
    default:
      return VTK_VOID;
    }
  }

  /** Whoever still holds the VTK image must not reach memory the image lets go of. */
  void ReleaseVtkImage(vtkImageData *image)
  {
    image->GetPointData()->SetScalars(nullptr);
    image->Delete();
  }
} // namespace

// Image::GetVtkImageData's work: the core library finds it when it is first
// asked for VTK data (a friend of vorn::Image).
extern "C" vtkImageData *vornCoreVtkImageData(vorn::Image *self, int t, int n)
{
  self->CheckChannelAndTimeStep(t, n, "GetVtkImageData");
  const vorn::PixelType type = self->GetPixelType(n);
  const int vtkType = VtkTypeOf(type.GetComponentType());
  if (vtkType == VTK_VOID)
    vornThrow() << "GetVtkImageData: VTK has no array type for components of type " << type.GetComponentTypeAsString()
                << ".";

  const unsigned int *dimensions = self->m_Dimensions;
  const std::size_t index = static_cast<std::size_t>(t) * self->m_Channels.size() + n;
  if (self->m_VtkImages.size() < self->m_Channels.size() * dimensions[3])
    self->m_VtkImages.resize(self->m_Channels.size() * dimensions[3], nullptr);
  vtkImageData *&image = self->m_VtkImages[index];
  if (image == nullptr)
  {
    vorn::Image::s_ReleaseVtkImage.store(&ReleaseVtkImage, std::memory_order_relaxed);
    image = vtkImageData::New();
  }

  const vorn::BaseGeometry *geometry = self->GetGeometry(t);
  const vorn::Point3D origin = geometry->GetOrigin();
  const vorn::Vector3D spacing = geometry->GetSpacing();
  const auto &matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
  image->SetDimensions(dimensions[0], dimensions[1], dimensions[2]);
  image->SetOrigin(origin[0], origin[1], origin[2]);
  image->SetSpacing(spacing[0], spacing[1], spacing[2]);
  double direction[9];
  for (unsigned int i = 0; i < 3; ++i)
    for (unsigned int j = 0; j < 3; ++j)
      direction[3 * i + j] = spacing[j] > 0 ? matrix[i][j] / spacing[j] : (i == j ? 1.0 : 0.0);
  image->SetDirectionMatrix(direction);

  char *data = static_cast<char *>(self->GetWritableChannel(n)) + self->GetVolumeSizeInBytes() * t;
  vtkDataArray *scalars = image->GetPointData()->GetScalars();
  if (scalars == nullptr || scalars->GetVoidPointer(0) != data || scalars->GetDataType() != vtkType ||
      scalars->GetNumberOfComponents() != static_cast<int>(type.GetNumberOfComponents()))
  {
    vtkDataArray *array = vtkDataArray::CreateDataArray(vtkType);
    array->SetNumberOfComponents(static_cast<int>(type.GetNumberOfComponents()));
    const vtkIdType values =
        static_cast<vtkIdType>(dimensions[0]) * dimensions[1] * dimensions[2] * type.GetNumberOfComponents();
    // save = 1: the image's memory, never freed by VTK.
    array->SetVoidArray(data, values, 1);
    image->GetPointData()->SetScalars(array);
    array->Delete();
  }
  return image;
}
