/*
 * Fills the local storage's actor with the surface's poly data for the current time step, that
 * step's geometry matrix and the node's colour and opacity. A surface without poly data at that
 * step hides the actor instead.
 */
#include "vornSurfaceVtkMapper3D.h"

#include "vornSurface.h"

#include <vtkActor.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>

vorn::SurfaceVtkMapper3D::SurfaceVtkMapper3D() = default;

vorn::SurfaceVtkMapper3D::~SurfaceVtkMapper3D() = default;

void vorn::SurfaceVtkMapper3D::GenerateDataForRenderer(BaseRenderer *renderer)
{
  LocalStorage *ls = this->GetLocalStorage(renderer);
  const auto *surface = dynamic_cast<const Surface *>(this->GetDataObject());
  vtkPolyData *polyData = surface ? surface->GetVtkPolyData(this->GetTimestep()) : nullptr;
  if (!polyData)
  {
    ls->m_Actor->SetVisibility(false);
    return;
  }
  ls->m_PolyData->ShallowCopy(polyData);
  // A copy of the matrix, so that the actor does not share the geometry's own object.
  auto placement = vtkSmartPointer<vtkMatrix4x4>::New();
  placement->DeepCopy(surface->GetGeometry(this->GetTimestep())->GetVtkMatrix());
  ls->m_Actor->SetUserMatrix(placement);
  this->ApplyColorAndOpacityProperties(renderer, ls->m_Actor);
  ls->m_Actor->SetVisibility(true);
  ls->UpdateGenerateDataTime();
}
