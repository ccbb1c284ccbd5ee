/*
 * Narrows the inherited sphere drawing to points near the renderer's current plane, by passing
 * ShowPoints a distance test.
 */
#include "vornPointSetVtkMapper2D.h"

#include "vornLiftTowardsCamera.h"

#include <vtkActor.h>
#include <vtkProperty.h>

#include <cmath>

vorn::PointSetVtkMapper2D::PointSetVtkMapper2D() = default;

vorn::PointSetVtkMapper2D::~PointSetVtkMapper2D() = default;

void vorn::PointSetVtkMapper2D::GenerateDataForRenderer(BaseRenderer *renderer)
{
  const PlaneGeometry *plane = renderer->GetCurrentWorldPlaneGeometry();
  if (plane == nullptr)
  {
    this->GetLocalStorage(renderer)->m_Actor->SetVisibility(false);
    return;
  }
  // The length of the plane's normal serves as slice thickness: length 3 keeps points up to and
  // including 1.5 on either side.
  const double halfThickness = plane->GetNormal().GetNorm() / 2.0;
  this->ShowPoints(renderer,
                   [plane, halfThickness](const Point3D &p) { return std::abs(plane->SignedDistance(p)) <= halfThickness; });
  LocalStorage *ls = this->GetLocalStorage(renderer);
  ls->m_Actor->GetProperty()->SetLighting(false);
  LiftTowardsCamera(ls->m_Actor, renderer);
}
