/*
 * Supplies what mappers drawing through VTK props share. Update picks the time step and then lets
 * the subclass build its state; the four render passes forward to the prop from GetVtkProp if it
 * is visible. Colour, opacity and visibility are read from the node for the given renderer. The
 * time step is stored once for the mapper, not for each renderer, so it holds the value of the
 * latest CalculateTimeStep.
 */
#include "vornVtkMapper.h"

#include "vornColorProperty.h"
#include "vornDataNode.h"

#include <vtkActor.h>
#include <vtkProp.h>
#include <vtkPropAssembly.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

vorn::VtkMapper::VtkMapper() = default;

vorn::VtkMapper::~VtkMapper() = default;

void vorn::VtkMapper::Update(BaseRenderer *renderer)
{
  if (!this->IsVisible(renderer) || this->GetDataObject() == nullptr)
    return;
  // Must come first: subclasses read GetTimestep while they generate.
  this->CalculateTimeStep(renderer);
  this->GenerateDataForRenderer(renderer);
}

void vorn::VtkMapper::GenerateDataForRenderer(BaseRenderer *) {}

void vorn::VtkMapper::VornRenderOverlay(BaseRenderer *renderer)
{
  vtkProp *prop = this->GetVtkProp(renderer);
  if (prop != nullptr && prop->GetVisibility())
    prop->RenderOverlay(renderer->GetVtkRenderer());
}

void vorn::VtkMapper::VornRenderOpaqueGeometry(BaseRenderer *renderer)
{
  vtkProp *prop = this->GetVtkProp(renderer);
  if (prop != nullptr && prop->GetVisibility())
    prop->RenderOpaqueGeometry(renderer->GetVtkRenderer());
}

void vorn::VtkMapper::VornRenderTranslucentGeometry(BaseRenderer *renderer)
{
  vtkProp *prop = this->GetVtkProp(renderer);
  if (prop != nullptr && prop->GetVisibility())
    prop->RenderTranslucentPolygonalGeometry(renderer->GetVtkRenderer());
}

void vorn::VtkMapper::VornRenderVolumetricGeometry(BaseRenderer *renderer)
{
  vtkProp *prop = this->GetVtkProp(renderer);
  if (prop != nullptr && prop->GetVisibility())
    prop->RenderVolumetricGeometry(renderer->GetVtkRenderer());
}

// Compares by identity, first with the mapper's own prop, then with the direct parts of an
// assembly; parts of a nested assembly are not searched.
bool vorn::VtkMapper::HasVtkProp(const vtkProp *prop, BaseRenderer *renderer)
{
  vtkProp *own = this->GetVtkProp(renderer);
  if (own == nullptr || prop == nullptr)
    return false;
  if (own == prop)
    return true;
  if (auto *assembly = vtkPropAssembly::SafeDownCast(own))
  {
    vtkPropCollection *parts = assembly->GetParts();
    // GetNextProp goes on from a cursor inside the collection, so it has to be rewound before the
    // loop.
    parts->InitTraversal();
    while (vtkProp *part = parts->GetNextProp())
      if (part == prop)
        return true;
  }
  return false;
}

bool vorn::VtkMapper::IsLODEnabled(BaseRenderer *) const
{
  return false;
}

void vorn::VtkMapper::UpdateVtkTransform(BaseRenderer *) {}

void vorn::VtkMapper::ApplyProperties(vtkActor *actor, BaseRenderer *renderer)
{
  this->ApplyColorAndOpacityProperties(renderer, actor);
}

void vorn::VtkMapper::ApplyColorAndOpacityProperties(BaseRenderer *renderer, vtkActor *actor)
{
  DataNode *node = this->GetDataNode();
  if (node == nullptr || actor == nullptr)
    return;
  // White and full opacity remain where the node has no such property.
  float rgb[3] = {1.0f, 1.0f, 1.0f};
  node->GetColor(rgb, renderer);
  float opacity = 1.0f;
  node->GetFloatProperty("opacity", opacity, renderer);
  actor->GetProperty()->SetColor(rgb[0], rgb[1], rgb[2]);
  actor->GetProperty()->SetOpacity(opacity);
}

void vorn::VtkMapper::ReleaseGraphicsResources(BaseRenderer *) {}

bool vorn::VtkMapper::IsVisible(BaseRenderer *renderer, const char *name) const
{
  DataNode *node = this->GetDataNode();
  if (node == nullptr)
    return false;
  // Preset to true, so a node without the property counts as visible, while a mapper without a
  // node does not.
  bool visible = true;
  node->GetBoolProperty(name, visible, renderer);
  return visible;
}

vorn::BaseData *vorn::VtkMapper::GetDataObject() const
{
  DataNode *node = this->GetDataNode();
  return node != nullptr ? node->GetData() : nullptr;
}

void vorn::VtkMapper::CalculateTimeStep(BaseRenderer *renderer)
{
  // Without a renderer the first time step is used.
  m_TimeStep = renderer != nullptr ? renderer->GetTimeStep(this->GetDataObject()) : 0;
}
