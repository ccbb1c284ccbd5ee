/*
 * Draws the part of a peak image near the current slice. Fetching the prop is what starts the
 * work: GetVtkProp runs the base's Update, which calls GenerateDataForRenderer for a visible node,
 * and that fills the renderer's own storage. The poly-data is set up first, then clipped to a slab
 * around the slice plane, and last handed to PressOntoPlane with the same plane and half width.
 */
#include "vornPeakImageMapper2D.h"

#include "vornColorProperty.h"
#include "vornDataNode.h"
#include "vornFloatProperty.h"
#include "vornLiftTowardsCamera.h"
#include "vornPlaneGeometry.h"
#include "vornSliceNavigationController.h"

#include <vtkActor.h>
#include <vtkOpenGLPolyDataMapper.h>
#include <vtkPolyData.h>

vtkProp *vorn::PeakImageMapper2D::GetVtkProp(BaseRenderer *renderer)
{
  this->Update(renderer);
  return this->GetLocalStorage(renderer)->m_Actor;
}

void vorn::PeakImageMapper2D::GenerateDataForRenderer(BaseRenderer *renderer)
{
  LocalStorage *storage = this->GetLocalStorage(renderer);
  const vtkSmartPointer<vtkPolyData> polyData = this->GetPeakPolyData();
  if (polyData == nullptr)
    return;

  const SliceNavigationController *navigation = renderer->GetSliceNavigationController();
  const PlaneGeometry *plane = navigation ? navigation->GetCurrentPlaneGeometry() : nullptr;
  if (plane == nullptr)
  {
    // No slice to cut to: show nothing rather than the whole image.
    DrawNothing(storage);
    return;
  }
  this->SetUpMapper(storage, polyData);
  // Spacing 2 x 2 x 3 gives h = 1, a slab 2 thick. GetInput() is not null here, since
  // GetPeakPolyData got its data from it; SmallestSpacing does not check.
  const float h = static_cast<float>(SmallestSpacing(this->GetInput())) * 0.5f;
  ClipToSlab(storage->m_Mapper, plane->GetOrigin(), plane->GetNormal(), h);
  // The slab's far half would lie behind the image slice.
  const Point3D origin = plane->GetOrigin();
  const Vector3D normal = plane->GetNormal();
  const double o[3] = {origin[0], origin[1], origin[2]}, n[3] = {normal[0], normal[1], normal[2]};
  PressOntoPlane(storage->m_Actor, storage->m_Mapper, renderer, o, n, h);
}

void vorn::PeakImageMapper2D::SetDefaultProperties(DataNode *node, BaseRenderer *renderer, bool overwrite)
{
  if (node == nullptr)
    return;
  Mapper::SetDefaultProperties(node, renderer, overwrite);
  node->AddProperty("color", ColorProperty::New(1.0f, 1.0f, 1.0f), renderer, overwrite);
  node->AddProperty("shape.linewidth", FloatProperty::New(1.0f), renderer, overwrite);
}
