/*
 * Makes props draw in front of the image slices of a 2-D view by shifting or flattening them along
 * the viewing axis. Both functions take the direction of projection from the renderer's active
 * camera, and leave the prop as it is when the prop, the renderer or its VTK renderer is null.
 * LiftTowardsCamera only sets the prop's position, while PressOntoPlane resets that position and
 * works through the user matrix.
 */
#include "vornLiftTowardsCamera.h"

#include "vornBaseRenderer.h"

#include "vornDataStorage.h"

#include <vtkCamera.h>
#include <vtkMapper.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkProp3D.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>

#include <algorithm>
#include <cmath>

namespace
{
  // Far enough for the depth buffer, far below any slice thickness.
  constexpr double LiftMM = 0.05;
} // namespace

void vorn::LiftTowardsCamera(vtkProp3D *prop, BaseRenderer *renderer)
{
  if (!prop || !renderer || !renderer->GetVtkRenderer())
    return;
  double direction[3];
  renderer->GetVtkRenderer()->GetActiveCamera()->GetDirectionOfProjection(direction);
  // The position is set, not added to, so repeated calls do not move the prop further.
  prop->SetPosition(-direction[0] * LiftMM, -direction[1] * LiftMM, -direction[2] * LiftMM);
}

void vorn::PressOntoPlane(vtkProp3D *prop,
                          vtkMapper *mapper,
                          BaseRenderer *renderer,
                          const double origin[3],
                          const double normal[3],
                          double reach)
{
  if (!prop || !renderer || !renderer->GetVtkRenderer())
    return;
  double n[3] = {normal[0], normal[1], normal[2]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(length > 0))
    return;
  double direction[3];
  renderer->GetVtkRenderer()->GetActiveCamera()->GetDirectionOfProjection(direction);
  // Turns the unit normal to face the camera: direction (0,0,-1) with normal (0,0,2) gives n =
  // (0,0,1).
  const double side = direction[0] * n[0] + direction[1] * n[1] + direction[2] * n[2] > 0 ? -1.0 : 1.0;
  for (double &c : n)
    c *= side / length;
  // In front of the highest slice: slices lie 0.05 mm behind the plane, 0.001 mm nearer per layer.
  int highest = 0;
  if (DataStorage *storage = renderer->GetDataStorage())
  {
    const DataStorage::SetOfObjects::ConstPointer all = storage->GetAll();
    for (const DataNode::Pointer &node : *all)
    {
      int layer = 0;
      // Since the maximum starts at 0, negative layers never lower it.
      if (node && node->GetVisibility(renderer) && node->GetIntProperty("layer", layer, renderer))
        highest = std::max(highest, layer);
    }
  }
  // For a highest layer of 10 the slice lies at -0.04 mm and the lift is -0.01 mm, 0.03 mm in
  // front of it.
  const double lift = 1e-3 * highest - 0.05 + 0.03;
  // A reach of 50 gives 0.0002, so a point 50 mm off the plane ends 0.01 mm from the lifted plane.
  const double squeeze = 0.01 / (reach > 0 ? reach : 1.0);
  // p -> p + (lift + (squeeze - 1) h) n, h = (p - origin) . n: parallel views show p where they showed it.
  const double along = origin[0] * n[0] + origin[1] * n[1] + origin[2] * n[2];
  vtkNew<vtkMatrix4x4> press;
  for (int r = 0; r < 3; ++r)
  {
    for (int c = 0; c < 3; ++c)
      press->SetElement(r, c, (r == c ? 1.0 : 0.0) + (squeeze - 1) * n[r] * n[c]);
    press->SetElement(r, 3, (lift - (squeeze - 1) * along) * n[r]);
  }
  prop->SetPosition(0, 0, 0);
  prop->SetUserMatrix(press);
  vtkPlaneCollection *planes = mapper ? mapper->GetClippingPlanes() : nullptr;
  if (!planes)
    return;
  // The plane objects are changed in place, so they must be set around the unpressed prop again
  // before another call, or they are pressed twice.
  vtkNew<vtkTransform> transform;
  transform->SetMatrix(press);
  planes->InitTraversal();
  while (vtkPlane *plane = planes->GetNextItem())
  {
    double o[3], m[3];
    transform->TransformPoint(plane->GetOrigin(), o);
    transform->TransformNormal(plane->GetNormal(), m);
    plane->SetOrigin(o);
    plane->SetNormal(m);
  }
}
