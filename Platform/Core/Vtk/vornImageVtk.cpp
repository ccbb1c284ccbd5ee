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

namespace vorn
{
  /** Image::GetVtkImageData, on the image's private parts. */
  struct ImageVtkBridge
  {
    static vtkImageData *Make(Image *image, int t, int n) { return image->MakeVtkImageData(t, n); }
  };
} // namespace vorn

extern "C" vtkImageData *vornCoreVtkImageData(vorn::Image *image, int t, int n)
{
  return vorn::ImageVtkBridge::Make(image, t, n);
}

vtkImageData *vorn::Image::MakeVtkImageData(int t, int n)
{
  this->CheckChannelAndTimeStep(t, n, "GetVtkImageData");
  const PixelType type = this->GetPixelType(n);
  const int vtkType = VtkTypeOf(type.GetComponentType());
  if (vtkType == VTK_VOID)
    vornThrow() << "GetVtkImageData: VTK has no array type for components of type " << type.GetComponentTypeAsString()
                << ".";

  const std::size_t index = static_cast<std::size_t>(t) * m_Channels.size() + n;
  if (m_VtkImages.size() < m_Channels.size() * m_Dimensions[3])
    m_VtkImages.resize(m_Channels.size() * m_Dimensions[3], nullptr);
  vtkImageData *&image = m_VtkImages[index];
  if (image == nullptr)
  {
    s_ReleaseVtkImage.store(&ReleaseVtkImage, std::memory_order_relaxed);
    image = vtkImageData::New();
  }

  const BaseGeometry *geometry = this->GetGeometry(t);
  const Point3D origin = geometry->GetOrigin();
  const Vector3D spacing = geometry->GetSpacing();
  const auto &matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
  image->SetDimensions(m_Dimensions[0], m_Dimensions[1], m_Dimensions[2]);
  image->SetOrigin(origin[0], origin[1], origin[2]);
  image->SetSpacing(spacing[0], spacing[1], spacing[2]);
  double direction[9];
  for (unsigned int i = 0; i < 3; ++i)
    for (unsigned int j = 0; j < 3; ++j)
      direction[3 * i + j] = spacing[j] > 0 ? matrix[i][j] / spacing[j] : (i == j ? 1.0 : 0.0);
  image->SetDirectionMatrix(direction);

  char *data = static_cast<char *>(this->GetWritableChannel(n)) + this->GetVolumeSizeInBytes() * t;
  vtkDataArray *scalars = image->GetPointData()->GetScalars();
  if (scalars == nullptr || scalars->GetVoidPointer(0) != data || scalars->GetDataType() != vtkType ||
      scalars->GetNumberOfComponents() != static_cast<int>(type.GetNumberOfComponents()))
  {
    vtkDataArray *array = vtkDataArray::CreateDataArray(vtkType);
    array->SetNumberOfComponents(static_cast<int>(type.GetNumberOfComponents()));
    const vtkIdType values =
        static_cast<vtkIdType>(m_Dimensions[0]) * m_Dimensions[1] * m_Dimensions[2] * type.GetNumberOfComponents();
    // save = 1: the image's memory, never freed by VTK.
    array->SetVoidArray(data, values, 1);
    image->GetPointData()->SetScalars(array);
    array->Delete();
  }
  return image;
}
