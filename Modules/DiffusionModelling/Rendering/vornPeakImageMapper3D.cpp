/*
 * Draws a peak image's segments through a prop assembly. GetVtkProp just hands the assembly out,
 * so its content is what the last Update left there by way of GenerateDataForRenderer. That method
 * draws an empty poly-data while the node's switch is off, and otherwise sets up the renderer's
 * mapper and clips it if the node gives a plane.
 */
#include "vornPeakImageMapper3D.h"

#include "vornBoolProperty.h"
#include "vornClippingProperty.h"
#include "vornDataNode.h"
#include "vornIntProperty.h"

#include <vtkActor.h>
#include <vtkOpenGLPolyDataMapper.h>
#include <vtkPolyData.h>
#include <vtkPropAssembly.h>

vtkProp *vorn::PeakImageMapper3D::GetVtkProp(BaseRenderer *renderer)
{
  return this->GetLocalStorage(renderer)->m_Assembly;
}

void vorn::PeakImageMapper3D::GenerateDataForRenderer(BaseRenderer *renderer)
{
  LocalStorage *storage = this->GetLocalStorage(renderer);
  const DataNode *node = this->GetDataNode();

  bool enabled = false;
  node->GetBoolProperty("Enable3DPeaks", enabled);
  if (!enabled)
  {
    DrawNothing(storage);
    // AddPart ignores a prop that is already a part, so running this at each Update adds the actor
    // once.
    storage->m_Assembly->AddPart(storage->m_Actor);
    return;
  }

  const vtkSmartPointer<vtkPolyData> polyData = this->GetPeakPolyData();
  if (polyData == nullptr)
    return;
  this->SetUpMapper(storage, polyData);
  storage->m_Assembly->AddPart(storage->m_Actor);

  // Needed before the early return below: planes of an earlier run would otherwise still cut after
  // the normal is set to zero.
  storage->m_Mapper->RemoveAllClippingPlanes();
  const auto *clipping = dynamic_cast<const ClippingProperty *>(node->GetProperty("3DClipping"));
  if (clipping == nullptr || clipping->GetNormal().GetNorm() == 0.0)
    return; // no clipping plane: every segment is drawn
  ClipToSlab(storage->m_Mapper, clipping->GetOrigin(), clipping->GetNormal(), SmallestSpacing(this->GetInput()) * 0.5);
}

void vorn::PeakImageMapper3D::SetDefaultProperties(DataNode *node, BaseRenderer *renderer, bool overwrite)
{
  if (node == nullptr)
    return;
  Mapper::SetDefaultProperties(node, renderer, overwrite);
  node->AddProperty("3DClipping", ClippingProperty::New(), renderer, overwrite);
  node->AddProperty("3DClippingPlaneId", IntProperty::New(-1), renderer, overwrite);
  node->AddProperty("3DClippingPlaneFlip", BoolProperty::New(false), renderer, overwrite);
  node->AddProperty("Enable3DPeaks", BoolProperty::New(false), renderer, overwrite);
}
