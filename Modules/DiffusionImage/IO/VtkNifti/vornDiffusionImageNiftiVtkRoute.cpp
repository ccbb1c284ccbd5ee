// The NIfTI DWI reader's VTK route: VTK's NIfTI reader, for files ITK's NIfTI
// IO does not read. A companion library, loaded when the route is taken.
#include "vornDiffusionImageNiftiVtkRoute.h"

#include "vornDiffusionImageShortConversion.h"
#include "vornException.h"
#include "vornImageIOGeometryCheck.h"
#include "vornNiftiHeader.h"

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkMatrix4x4.h>
#include <vtkNIFTIImageHeader.h>
#include <vtkNIFTIImageReader.h>
#include <vtkNew.h>
#include <vtkPointData.h>

#include <cmath>

namespace
{
  using VectorImageType = itk::VectorImage<short, 3>;

  /** The VTK route. Geometry as ITK's NIfTI IO gives it: the q-form (else the
   *  s-form) maps VTK's data coordinates to RAS; rows x and y are negated for
   *  the toolkit's LPS world. */
  VectorImageType::Pointer ReadVtk(const std::string &path,
                                   const vorn::NiftiHeaderBytes &record,
                                   vorn::DiffusionImageShortConversion::Report &report)
  {
    vorn::ImageIOGeometryCheck::CheckNiftiHeader(path, record);
    // VTK's reader throws nothing for a file cut short.
    vorn::ImageIOGeometryCheck::CheckDataComplete(path);
    vtkNew<vtkNIFTIImageReader> reader;
    reader->SetFileName(path.c_str());
    reader->SetTimeAsVector(true);
    reader->Update();
    // What VTK read must be the file the checks judged.
    vorn::IOCheck::RequireUnchanged(path, record.identity);
    vtkImageData *data = reader->GetOutput();
    vtkNIFTIImageHeader *header = reader->GetNIFTIHeader();
    const long long dims = header->GetDim(0);
    if (dims != 4)
      vornThrow() << "Image dimension " << dims << " not supported!";

    vtkNew<vtkMatrix4x4> matrix;
    if (reader->GetQFormMatrix() != nullptr)
      matrix->DeepCopy(reader->GetQFormMatrix());
    else if (reader->GetSFormMatrix() != nullptr)
      matrix->DeepCopy(reader->GetSFormMatrix());

    int extent[6];
    data->GetExtent(extent);
    double spacing[3], vtkOrigin[3];
    data->GetSpacing(spacing);
    data->GetOrigin(vtkOrigin);
    const double flip[3] = {-1, -1, 1};

    auto result = VectorImageType::New();
    VectorImageType::SpacingType itkSpacing;
    VectorImageType::PointType origin;
    VectorImageType::DirectionType direction;
    VectorImageType::SizeType size;
    for (unsigned int i = 0; i < 3; ++i)
    {
      itkSpacing[i] = spacing[i];
      origin[i] = flip[i] * (matrix->GetElement(i, 0) * vtkOrigin[0] + matrix->GetElement(i, 1) * vtkOrigin[1] +
                             matrix->GetElement(i, 2) * vtkOrigin[2] + matrix->GetElement(i, 3));
      for (unsigned int j = 0; j < 3; ++j)
        direction[i][j] = flip[i] * matrix->GetElement(i, j);
      size[i] = static_cast<VectorImageType::SizeValueType>(extent[2 * i + 1] - extent[2 * i] + 1);
    }
    const int volumes = data->GetNumberOfScalarComponents();
    result->SetSpacing(itkSpacing);
    result->SetOrigin(origin);
    result->SetDirection(direction);
    result->SetRegions(size);
    result->SetNumberOfComponentsPerPixel(volumes);
    result->Allocate();
    vtkDataArray *scalars = data->GetPointData()->GetScalars();
    const vtkIdType tuples = scalars->GetNumberOfTuples();
    // VTK's reader hands the stored values out unscaled.
    const double slope = header->GetSclSlope() == 0 ? 1 : header->GetSclSlope();
    const double inter = header->GetSclSlope() == 0 ? 0 : header->GetSclInter();
    vorn::DiffusionImageShortConversion::Range range;
    for (vtkIdType v = 0; v < tuples; ++v)
      for (int k = 0; k < volumes; ++k)
        range.Add(scalars->GetComponent(v, k) * slope + inter);
    report.scale = vorn::DiffusionImageShortConversion::ScaleFor(range);
    short *out = result->GetBufferPointer();
    for (vtkIdType v = 0; v < tuples; ++v)
      for (int k = 0; k < volumes; ++k)
        out[v * volumes + k] =
          vorn::DiffusionImageShortConversion::Convert(scalars->GetComponent(v, k) * slope + inter, report);
    return result;
  }
} // namespace

extern "C" itk::VectorImage<short, 3>::Pointer vornDiffusionImageNiftiVtkRoute(
  const std::string &path, const vorn::NiftiHeaderBytes &header, vorn::DiffusionImageShortConversion::Report &report)
{
  vtkNew<vtkNIFTIImageReader> probe;
  if (probe->CanReadFile(path.c_str()) == 0)
    vornThrow() << path << ": not a readable NIfTI file";
  return ReadVtk(path, header, report);
}
