/*
 * Builds and configures the VTK objects through which both peak mappers draw. Update starts a
 * generation in the derived class, which fetches the segments with GetPeakPolyData, wires them up
 * with SetUpMapper and may cut them with ClipToSlab; DrawNothing takes the place of these steps
 * when there is nothing to show. Actor, mapper and assembly belong to one renderer's storage,
 * while the lookup table and the image's poly-data are shared between renderers.
 */
#include "vornPeakImageMapperBase.h"

#include "vornBaseGeometry.h"
#include "vornDataNode.h"
#include "vornLog.h"

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkOpenGLPolyDataMapper.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#include <vtkPropAssembly.h>
#include <vtkProperty.h>

#include <algorithm>
#include <exception>
#include <limits>

vorn::PeakImageMapperBase::LocalStorage::LocalStorage()
  : m_Actor(vtkSmartPointer<vtkActor>::New()),
    m_Mapper(vtkSmartPointer<vtkOpenGLPolyDataMapper>::New()),
    m_Assembly(vtkSmartPointer<vtkPropAssembly>::New())
{
}

vorn::PeakImageMapperBase::LocalStorage::~LocalStorage() = default;

vorn::PeakImageMapperBase::PeakImageMapperBase() : m_Lut(vtkSmartPointer<vtkLookupTable>::New())
{
  m_Lut->Build();
}

vorn::PeakImageMapperBase::~PeakImageMapperBase() = default;

vorn::PeakImage *vorn::PeakImageMapperBase::GetInput()
{
  return dynamic_cast<PeakImage *>(this->GetDataObject());
}

void vorn::PeakImageMapperBase::Update(BaseRenderer *renderer)
{
  // The generators use the node without testing it, so the null test here guards them.
  if (this->GetDataNode() != nullptr && this->IsVisible(renderer))
    this->GenerateDataForRenderer(renderer);
}

vtkSmartPointer<vtkPolyData> vorn::PeakImageMapperBase::GetPeakPolyData()
{
  PeakImage *image = this->GetInput();
  if (image == nullptr)
    return nullptr;
  // The image keeps what ConstructPolydata built, so later draws and other mappers of the same
  // image skip the build.
  if (image->GetPolyData() == nullptr)
  {
    try
    {
      image->ConstructPolydata();
    }
    catch (const std::exception &e)
    {
      const DataNode *node = this->GetDataNode();
      VORN_ERROR << "Peak image \"" << (node ? node->GetName() : std::string()) << "\" cannot be drawn: " << e.what();
      return nullptr;
    }
  }
  vtkSmartPointer<vtkPolyData> polyData = image->GetPolyData();
  if (polyData == nullptr || polyData->GetNumberOfPoints() == 0)
    return nullptr;
  return polyData;
}

void vorn::PeakImageMapperBase::SetUpMapper(LocalStorage *storage, vtkPolyData *polyData)
{
  vtkOpenGLPolyDataMapper *mapper = storage->m_Mapper;
  mapper->ScalarVisibilityOn();
  // SelectColorArray takes effect only in a field-data scalar mode; the default mode would colour
  // by the active scalars instead.
  mapper->SetScalarMode(VTK_SCALAR_MODE_USE_POINT_FIELD_DATA);
  mapper->SelectColorArray("FIBER_COLORS");
  mapper->SetLookupTable(m_Lut);
  mapper->SetInputData(polyData);
  storage->m_Actor->SetMapper(mapper);
  float lineWidth = 1.0f;
  this->GetDataNode()->GetFloatProperty("shape.linewidth", lineWidth);
  storage->m_Actor->GetProperty()->SetLineWidth(lineWidth);
}

void vorn::PeakImageMapperBase::DrawNothing(LocalStorage *storage)
{
  storage->m_Mapper->SetInputData(vtkSmartPointer<vtkPolyData>::New());
  // Set here too, because this may run before SetUpMapper ever has.
  storage->m_Actor->SetMapper(storage->m_Mapper);
}

// For origin (0, 0, 10), normal (0, 0, 2) and h = 1, the normal becomes (0, 0, 1), below lies at z
// = 9 and above at z = 11. VTK keeps the side a clipping plane's normal points to, so the two
// normals face each other and leave z from 9 to 11. h must be above 0, or both normals vanish.
void vorn::PeakImageMapperBase::ClipToSlab(vtkOpenGLPolyDataMapper *mapper,
                                           const Point3D &origin,
                                           Vector3D normal,
                                           double h)
{
  mapper->RemoveAllClippingPlanes();
  if (normal.GetNorm() >= std::numeric_limits<double>::epsilon())
    normal.Normalize();
  const Point3D below = origin - normal * h;
  const Point3D above = origin + normal * h;
  vtkNew<vtkPlane> lower;
  lower->SetOrigin(below[0], below[1], below[2]);
  lower->SetNormal(above[0] - below[0], above[1] - below[1], above[2] - below[2]);
  vtkNew<vtkPlane> upper;
  upper->SetOrigin(above[0], above[1], above[2]);
  upper->SetNormal(below[0] - above[0], below[1] - above[1], below[2] - above[2]);
  mapper->AddClippingPlane(lower);
  mapper->AddClippingPlane(upper);
}

double vorn::PeakImageMapperBase::SmallestSpacing(const PeakImage *image)
{
  const Vector3D spacing = image->GetGeometry(0)->GetSpacing();
  return std::min({spacing[0], spacing[1], spacing[2]});
}
