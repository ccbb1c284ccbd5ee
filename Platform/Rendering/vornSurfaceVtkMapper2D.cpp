/*
 * Shows a surface in a 2-D window as the line where the renderer's current plane cuts it. Each run
 * places the mesh in world coordinates, cuts it and stores the result in the renderer's local
 * storage, whose actor is then styled and lifted.
 */
#include "vornSurfaceVtkMapper2D.h"

#include "vornLiftTowardsCamera.h"
#include "vornSurface.h"

#include <vtkActor.h>
#include <vtkCutter.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

vorn::SurfaceVtkMapper2D::SurfaceVtkMapper2D() = default;

vorn::SurfaceVtkMapper2D::~SurfaceVtkMapper2D() = default;

void vorn::SurfaceVtkMapper2D::GenerateDataForRenderer(BaseRenderer *renderer)
{
  LocalStorage *ls = this->GetLocalStorage(renderer);
  const auto *surface = dynamic_cast<const Surface *>(this->GetDataObject());
  vtkPolyData *polyData = surface ? surface->GetVtkPolyData(this->GetTimestep()) : nullptr;
  const PlaneGeometry *plane = renderer->GetCurrentWorldPlaneGeometry();
  if (!polyData || !plane)
  {
    // Hides the line of an earlier run, which would otherwise stay on screen.
    ls->m_Actor->SetVisibility(false);
    return;
  }
  // The surface in world coordinates, cut by the renderer's plane.
  auto placement = vtkSmartPointer<vtkTransform>::New();
  // The plane is given in world coordinates, so the points have to be moved there before the cut.
  placement->SetMatrix(surface->GetGeometry(this->GetTimestep())->GetVtkMatrix());
  auto toWorld = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
  toWorld->SetInputData(polyData);
  toWorld->SetTransform(placement);
  Vector3D normal = plane->GetNormal();
  // The plane's normal carries the slice thickness as its length: (0, 0, 3) becomes (0, 0, 1).
  normal.Normalize();
  auto cutPlane = vtkSmartPointer<vtkPlane>::New();
  cutPlane->SetOrigin(plane->GetOrigin().GetDataPointer());
  cutPlane->SetNormal(normal.GetDataPointer());
  auto cutter = vtkSmartPointer<vtkCutter>::New();
  cutter->SetInputConnection(toWorld->GetOutputPort());
  cutter->SetCutFunction(cutPlane);
  cutter->Update();
  // The cutter is local to this call; the copy shares its arrays and keeps them alive.
  ls->m_PolyData->ShallowCopy(cutter->GetOutput());

  this->ApplyColorAndOpacityProperties(renderer, ls->m_Actor);
  ls->m_Actor->GetProperty()->SetLighting(false);
  ls->m_Actor->GetProperty()->SetLineWidth(2);
  ls->m_Actor->SetVisibility(true);
  LiftTowardsCamera(ls->m_Actor, renderer);
  ls->UpdateGenerateDataTime();
}
