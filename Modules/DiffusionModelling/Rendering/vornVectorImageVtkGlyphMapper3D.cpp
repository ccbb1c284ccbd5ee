/*
 * Shows a vector image as glyphs placed at the voxels' world positions. GenerateDataForRenderer
 * settles visibility, leaves early when the renderer's time stamp is still current, checks the
 * input, and then feeds points and vectors through the glyph filter into the poly-data mapper and
 * actor. Filter, mapper and actor are single objects used for every renderer; the storage kept per
 * renderer serves for the time stamp alone. The setters mark the mapper modified on a real change,
 * but a generation writes its own masking values over theirs.
 */
#include "vornVectorImageVtkGlyphMapper3D.h"

#include "vornBaseGeometry.h"
#include "vornDataNode.h"
#include "vornLookupTable.h"
#include "vornLookupTableProperty.h"
#include "vtkMaskedGlyph3D.h"

#include <vtkActor.h>
#include <vtkArrowSource.h>
#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkLineSource.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkSmartPointer.h>

vorn::VectorImageVtkGlyphMapper3D::VectorImageVtkGlyphMapper3D()
  : m_Glyph3D(vtkMaskedGlyph3D::New()), m_Actor(vtkActor::New()), m_PolyDataMapper(vtkPolyDataMapper::New())
{
}

vorn::VectorImageVtkGlyphMapper3D::~VectorImageVtkGlyphMapper3D()
{
  m_PolyDataMapper->Delete();
  m_Glyph3D->Delete();
  m_Actor->Delete();
}

void vorn::VectorImageVtkGlyphMapper3D::SetMaximumNumberOfPoints(unsigned int maximum)
{
  if (m_MaximumNumberOfPoints == maximum)
    return;
  m_MaximumNumberOfPoints = maximum;
  this->Modified();
}

void vorn::VectorImageVtkGlyphMapper3D::SetUseMaskPoints(bool use)
{
  if (m_UseMaskPoints == use)
    return;
  m_UseMaskPoints = use;
  this->Modified();
}

void vorn::VectorImageVtkGlyphMapper3D::SetRandomMode(bool random)
{
  if (m_RandomMode == random)
    return;
  m_RandomMode = random;
  this->Modified();
}

vorn::Image *vorn::VectorImageVtkGlyphMapper3D::GetInput()
{
  return dynamic_cast<Image *>(this->GetDataObject());
}

vtkProp *vorn::VectorImageVtkGlyphMapper3D::GetVtkProp(BaseRenderer *)
{
  return m_Actor;
}

void vorn::VectorImageVtkGlyphMapper3D::GenerateDataForRenderer(BaseRenderer *renderer)
{
  if (!this->IsVisible(renderer))
  {
    m_Actor->VisibilityOff();
    return;
  }
  // Settled before the time-stamp test, which could otherwise return with the actor still hidden
  // after the node is shown again.
  m_Actor->VisibilityOn();

  DataNode *node = this->GetDataNode();
  Mapper::BaseLocalStorage *storage = m_LocalStorageHandler.GetLocalStorage(renderer);
  if (!storage->IsGenerateDataRequired(renderer, this, node))
    return;
  // Stamped before the input checks, so an image they reject does not warn again at every draw
  // while nothing changes.
  storage->UpdateGenerateDataTime();

  const Image::Pointer image = this->GetInput();
  if (image.IsNull())
  {
    itkWarningMacro(<< "VectorImage is null !");
    return;
  }
  if (image->GetPixelType().GetNumberOfComponents() <= 1)
  {
    itkWarningMacro(<< "VectorImage has only one scalar component!");
    return;
  }
  vtkImageData *vtkImage = image->GetVtkImageData(0, 0);
  if (vtkImage == nullptr || vtkImage->GetPointData() == nullptr)
  {
    itkWarningMacro(<< "vtkImage->GetPointData() returns nullptr!");
    return;
  }
  if (vtkImage->GetPointData()->GetNumberOfArrays() == 0)
  {
    itkWarningMacro(<< "vtkImage->GetPointData()->GetNumberOfArrays() is 0!");
    return;
  }
  vtkDataArray *vectors = vtkImage->GetPointData()->GetArray(0);
  // The glyph filter is told below to find its vectors by the name "vector", so an unnamed array
  // needs that name first.
  if (vectors != nullptr && vectors->GetName() == nullptr)
    vectors->SetName("vector");
  if (vtkImage->GetNumberOfPoints() == 0)
    return;

  vtkSmartPointer<vtkPolyData> glyph;
  if (m_GlyphType == 1)
  {
    vtkNew<vtkArrowSource> arrow;
    // SetSourceData takes plain data without a pipeline connection, so the source must run now.
    // The smart pointer keeps its output alive after arrow goes out of scope.
    arrow->Update();
    glyph = arrow->GetOutput();
  }
  else
  {
    if (m_GlyphType != 0)
      itkWarningMacro(<< "unknown glyph type!");
    vtkNew<vtkLineSource> line;
    line->Update();
    glyph = line->GetOutput();
  }

  // Assigning the members directly avoids Modified(), which would mark the mapper changed during
  // its own generation.
  m_UseMaskPoints = false;
  m_RandomMode = false;
  m_MaximumNumberOfPoints = 512000;

  // The VTK image knows index times spacing only: the glyphs stand at the
  // voxels' world positions, and the vectors, world directions already, are
  // taken as they are (not turned with an oblique grid).
  auto placed = vtkSmartPointer<vtkPolyData>::New();
  auto positions = vtkSmartPointer<vtkPoints>::New();
  const vtkIdType numPoints = vtkImage->GetNumberOfPoints();
  positions->SetNumberOfPoints(numPoints);
  const BaseGeometry *geometry = image->GetGeometry(0);
  const int *dimensions = vtkImage->GetDimensions();
  for (vtkIdType id = 0; id < numPoints; ++id)
  {
    // Point ids run x fastest, then y, then z.
    Point3D index, world;
    // With dimensions 4 x 3 x 2, id 17 gives x = 17 % 4 = 1, y = (17 / 4) % 3 = 1 and z = 17 / 12
    // = 1.
    index[0] = static_cast<double>(id % dimensions[0]);
    index[1] = static_cast<double>((id / dimensions[0]) % dimensions[1]);
    // With a 64-bit vtkIdType the cast widens the product first, so a large slice does not
    // overflow int.
    index[2] = static_cast<double>(id / (static_cast<vtkIdType>(dimensions[0]) * dimensions[1]));
    geometry->IndexToWorld(index, world);
    positions->SetPoint(id, world[0], world[1], world[2]);
  }
  placed->SetPoints(positions);
  // The arrays are shared, not copied, and match the positions because both follow the image's
  // point ids.
  placed->GetPointData()->ShallowCopy(vtkImage->GetPointData());

  m_Glyph3D->SetSourceData(0, glyph);
  m_Glyph3D->SetInputData(placed);
  m_Glyph3D->SetInputArrayToProcess(1, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "vector");
  m_Glyph3D->SetOrient(true);
  m_Glyph3D->SetVectorMode(0);
  m_Glyph3D->SetScaleFactor(0.00392156862745);
  // Mode 1 scales by vector length: with the factor above, a vector of length 255 gives an arrow
  // of length 1.
  m_Glyph3D->SetScaleMode(1);
  m_Glyph3D->SetUseMaskPoints(m_UseMaskPoints);
  m_Glyph3D->SetRandomMode(m_RandomMode);
  m_Glyph3D->SetMaximumNumberOfPoints(m_MaximumNumberOfPoints);
  m_Glyph3D->Update();

  m_PolyDataMapper->SetInputConnection(m_Glyph3D->GetOutputPort(0));
  m_Actor->SetMapper(m_PolyDataMapper);

  BaseProperty *property = node->GetProperty("LookupTable");
  if (property == nullptr)
  {
    m_PolyDataMapper->Update();
    auto table = LookupTable::New();
    table->SetVtkLookupTable(vtkLookupTable::SafeDownCast(m_PolyDataMapper->GetLookupTable()));
    node->SetProperty("LookupTable", LookupTableProperty::New(table));
  }
  else if (auto *tableProperty = dynamic_cast<LookupTableProperty *>(property))
  {
    if (tableProperty->GetLookupTable() != nullptr)
      m_PolyDataMapper->SetLookupTable(tableProperty->GetLookupTable()->GetVtkLookupTable());
  }
}
