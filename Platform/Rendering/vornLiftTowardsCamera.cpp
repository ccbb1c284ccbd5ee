#include "vornLiftTowardsCamera.h"

#include "vornBaseRenderer.h"

#include <vtkCamera.h>
#include <vtkProp3D.h>
#include <vtkRenderer.h>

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
  prop->SetPosition(-direction[0] * LiftMM, -direction[1] * LiftMM, -direction[2] * LiftMM);
}
