#include "vornFiberBundleMapper2D.h"

#include "vornBaseRenderer.h"
#include "vornPlaneGeometry.h"
#include "vornBoolProperty.h"
#include "vornColorProperty.h"
#include "vornFloatProperty.h"
#include "vornLiftTowardsCamera.h"
#include "vornLog.h"

#include <vnl/vnl_cross.h>
#include <vtkActor.h>
#include <vtkMatrix4x4.h>
#include <vtkOpenGLPolyDataMapper.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkUnsignedCharArray.h>

vorn::FiberBundleMapper2D::FBXLocalStorage::FBXLocalStorage()
  : m_Actor(vtkSmartPointer<vtkActor>::New()), m_Mapper(vtkSmartPointer<vtkOpenGLPolyDataMapper>::New())
{
}

vorn::FiberBundleMapper2D::FBXLocalStorage::~FBXLocalStorage() = default;

vorn::FiberBundleMapper2D::FiberBundleMapper2D() = default;

vorn::FiberBundleMapper2D::~FiberBundleMapper2D() = default;

vorn::FiberBundle *vorn::FiberBundleMapper2D::GetInput()
{
  return dynamic_cast<FiberBundle *>(this->GetDataObject());
}

void vorn::FiberBundleMapper2D::Update(BaseRenderer *renderer)
{
  if (!this->IsVisible(renderer))
    return;
  this->CalculateTimeStep(renderer);
  FBXLocalStorage *storage = m_LocalStorageHandler.GetLocalStorage(renderer);
  DataNode *node = this->GetDataNode();
  // A missing property is said once per mapper (its node), not at every render.
  const bool thicknessMissing = dynamic_cast<FloatProperty *>(node->GetProperty("Fiber2DSliceThickness")) == nullptr;
  if (thicknessMissing && !m_ThicknessErrorLogged)
    VORN_INFO << "FIBER2D SLICE THICKNESS PROPERTY ERROR";
  m_ThicknessErrorLogged = thicknessMissing;
  const bool fadeMissing = dynamic_cast<BoolProperty *>(node->GetProperty("Fiber2DfadeEFX")) == nullptr;
  if (fadeMissing && !m_FadeErrorLogged)
    VORN_INFO << "FIBER2D SLICE FADE EFX PROPERTY ERROR";
  m_FadeErrorLogged = fadeMissing;

  FiberBundle *bundle = this->GetInput();
  if (bundle == nullptr)
    return;
  storage->m_Actor->GetProperty()->LightingOff();
  // A storage never generated counts as older than everything.
  const itk::ModifiedTimeType last = storage->m_LastUpdateTime.GetMTime();
  if (last == 0 || last < renderer->GetCurrentWorldPlaneGeometryUpdateTime().GetMTime() ||
      last < bundle->GetUpdateTime2D().GetMTime())
  {
    this->UpdateShaderParameter(renderer);
    this->GenerateDataForRenderer(renderer);
  }
}

void vorn::FiberBundleMapper2D::GenerateDataForRenderer(BaseRenderer *renderer)
{
  FiberBundle *bundle = this->GetInput();
  FBXLocalStorage *storage = m_LocalStorageHandler.GetLocalStorage(renderer);
  DataNode *node = this->GetDataNode();
  if (node == nullptr || bundle == nullptr)
    return;
  vtkSmartPointer<vtkPolyData> fibers = bundle->GetFiberPolyData();
  if (fibers == nullptr)
    return;
  if (vtkUnsignedCharArray *colors = bundle->GetFiberColors())
    fibers->GetPointData()->AddArray(colors); // replaces an array of the same name

  vtkOpenGLPolyDataMapper *mapper = storage->m_Mapper;
  mapper->ScalarVisibilityOn();
  mapper->SetScalarModeToUsePointFieldData();
  mapper->SelectColorArray("FIBER_COLORS");
  mapper->SetInputData(fibers);

  float thickness = 1.0f;
  node->GetFloatProperty("Fiber2DSliceThickness", thickness);
  const PlaneGeometry *plane = renderer->GetSliceNavigationController()->GetCurrentPlaneGeometry();
  if (plane != nullptr)
  {
    const Point3D origin = plane->GetOrigin();
    const Vector3D normal = plane->GetNormal();
    auto front = vtkSmartPointer<vtkPlane>::New();
    front->SetOrigin(origin[0] + thickness * normal[0], origin[1] + thickness * normal[1],
                     origin[2] + thickness * normal[2]);
    front->SetNormal(-normal[0], -normal[1], -normal[2]);
    auto back = vtkSmartPointer<vtkPlane>::New();
    back->SetOrigin(origin[0] - thickness * normal[0], origin[1] - thickness * normal[1],
                    origin[2] - thickness * normal[2]);
    back->SetNormal(normal[0], normal[1], normal[2]);
    auto planes = vtkSmartPointer<vtkPlaneCollection>::New();
    planes->AddItem(front);
    planes->AddItem(back);
    mapper->SetClippingPlanes(planes);
    // The slab's far half would lie behind the image slice.
    const double o[3] = {origin[0], origin[1], origin[2]}, n[3] = {normal[0], normal[1], normal[2]};
    PressOntoPlane(storage->m_Actor, mapper, renderer, o, n, thickness * normal.GetNorm());
    // Tracts over peaks, as over images: the peaks' pressed slab lies within
    // 0.01 mm of the same depth, so the tracts move just past it towards the
    // viewer (a parallel view shows them where it did). The viewer sits on
    // the side of the plane's first axis x second axis, as the 2-D camera is
    // placed; the plane says so whether or not the camera has been placed yet.
    if (vtkMatrix4x4 *press = storage->m_Actor->GetUserMatrix())
    {
      const BaseGeometry::VnlVector right = plane->GetMatrixColumn(0), up = plane->GetMatrixColumn(1);
      BaseGeometry::VnlVector viewer = vnl_cross_3d(right, up);
      const double length = viewer.magnitude();
      if (length > 0)
      {
        constexpr double OverPeaksMM = 0.025;
        viewer *= OverPeaksMM / length;
        for (int r = 0; r < 3; ++r)
          press->SetElement(r, 3, press->GetElement(r, 3) + viewer[r]);
        press->Modified();
        // The slab's clipping planes move with the tracts.
        planes->InitTraversal();
        while (vtkPlane *cut = planes->GetNextItem())
        {
          double at[3];
          cut->GetOrigin(at);
          for (int r = 0; r < 3; ++r)
            at[r] += viewer[r];
          cut->SetOrigin(at);
        }
      }
    }
  }
  storage->m_Actor->SetMapper(mapper);

  // A missing or non-positive width would make the lines vanish: draw with 1.
  int lineWidth = 0;
  node->GetIntProperty("shape.linewidth", lineWidth);
  if (lineWidth < 1)
    lineWidth = 1;
  if (lineWidth != m_LineWidth)
  {
    m_LineWidth = lineWidth;
    bundle->GetUpdateTime2D().Modified(); // every other 2-D view regenerates too
  }
  storage->m_Actor->GetProperty()->SetLineWidth(static_cast<float>(m_LineWidth));
  storage->m_LastUpdateTime.Modified();
}

vtkProp *vorn::FiberBundleMapper2D::GetVtkProp(BaseRenderer *renderer)
{
  this->Update(renderer);
  return m_LocalStorageHandler.GetLocalStorage(renderer)->m_Actor;
}

void vorn::FiberBundleMapper2D::UpdateShaderParameter(BaseRenderer *) {}

void vorn::FiberBundleMapper2D::SetDefaultProperties(DataNode *node, BaseRenderer *renderer, bool overwrite)
{
  if (node == nullptr)
    return;
  Mapper::SetDefaultProperties(node, renderer, overwrite);
  node->AddProperty("Fiber2DSliceThickness", FloatProperty::New(1.0f), renderer, overwrite);
  node->AddProperty("Fiber2DfadeEFX", BoolProperty::New(true), renderer, overwrite);
  node->AddProperty("color", ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
}
