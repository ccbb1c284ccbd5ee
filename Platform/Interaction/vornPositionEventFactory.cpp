#include "vornPositionEventFactory.h"

#include "vornBaseRenderer.h"

#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkNew.h>
#include <vtkRenderer.h>

namespace
{
  // Pick tolerance of the 3-D picker, as a fraction of the window diagonal.
  constexpr double PickTolerance = 0.005;
} // namespace

vorn::Point3D vorn::PositionEventFactory::GetWorldPosition(BaseRenderer *renderer, const Point2D &displayPoint)
{
  Point3D world;
  world.Fill(0);
  if (!renderer)
    return world;
  if (renderer->GetMapperID() == BaseRenderer::Standard2D)
  {
    renderer->DisplayToWorld(displayPoint, world);
    return world;
  }
  vtkRenderer *vtk = renderer->GetVtkRenderer();
  if (!vtk)
    return world;
  vtkNew<vtkCellPicker> picker;
  picker->SetTolerance(PickTolerance);
  if (picker->Pick(displayPoint[0], displayPoint[1], 0, vtk))
  {
    const double *picked = picker->GetPickPosition();
    for (int i = 0; i < 3; ++i)
      world[i] = picked[i];
    return world;
  }
  // Nothing under the pointer: the point at the depth of the focal point.
  double focal[4];
  vtk->GetActiveCamera()->GetFocalPoint(focal);
  focal[3] = 1.0;
  vtk->SetWorldPoint(focal);
  vtk->WorldToDisplay();
  const double depth = vtk->GetDisplayPoint()[2];
  vtk->SetDisplayPoint(displayPoint[0], displayPoint[1], depth);
  vtk->DisplayToWorld();
  const double *homogeneous = vtk->GetWorldPoint();
  if (homogeneous[3] != 0)
  {
    for (int i = 0; i < 3; ++i)
      world[i] = homogeneous[i] / homogeneous[3];
  }
  return world;
}
