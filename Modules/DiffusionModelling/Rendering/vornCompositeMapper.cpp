/*
 * Shows one data node as an image slice with glyphs by forwarding the mapper calls to two inner
 * mappers. SetDataNode gives both the same node, and GetVtkProp bundles their props into one
 * assembly.
 */
#include "vornCompositeMapper.h"

#include "vornRenderingManager.h"

#include <vtkPropAssembly.h>

// Both inner mappers exist from here until the destructor, which is why the other methods use them
// without a null test.
vorn::CompositeMapper::CompositeMapper()
  : m_OdfMapper(OdfMapperType::New()), m_ImageMapper(CopyImageMapper2D::New())
{
}

vorn::CompositeMapper::~CompositeMapper()
{
  // The assembly goes first, as it refers to props obtained from the two mappers.
  m_Assembly = nullptr;
  m_ImageMapper = nullptr;
  m_OdfMapper = nullptr;
}

void vorn::CompositeMapper::SetDataNode(DataNode *node)
{
  this->AttachDataNode(node);
  m_ImageMapper->SetDataNode(node);
  m_OdfMapper->SetDataNode(node);
}

void vorn::CompositeMapper::Update(BaseRenderer *renderer)
{
  m_OdfMapper->Update(renderer);
  this->GenerateDataForRenderer(renderer);
}

bool vorn::CompositeMapper::IsLODEnabled(BaseRenderer *renderer) const
{
  // One mapper with level of detail is enough; the ODF mapper is asked only when the image mapper
  // says no.
  return m_ImageMapper->IsLODEnabled(renderer) ? true : m_OdfMapper->IsLODEnabled(renderer);
}

void vorn::CompositeMapper::GenerateDataForRenderer(BaseRenderer *renderer)
{
  m_ImageMapper->GenerateDataForRenderer(renderer);
}

vtkProp *vorn::CompositeMapper::GetVtkProp(BaseRenderer *renderer)
{
  // The member keeps the returned raw pointer alive. The next call, for whichever renderer,
  // replaces it, so a caller that needs the assembly longer must hold its own reference.
  m_Assembly = vtkSmartPointer<vtkPropAssembly>::New();
  m_Assembly->AddPart(m_OdfMapper->GetVtkProp(renderer));
  m_Assembly->AddPart(m_ImageMapper->GetVtkProp(renderer));
  return m_Assembly;
}

void vorn::CompositeMapper::VornRenderOverlay(BaseRenderer *renderer)
{
  m_ImageMapper->VornRenderOverlay(renderer);
  m_OdfMapper->VornRenderOverlay(renderer);
}

void vorn::CompositeMapper::VornRenderOpaqueGeometry(BaseRenderer *renderer)
{
  m_ImageMapper->VornRenderOpaqueGeometry(renderer);
  m_OdfMapper->VornRenderOpaqueGeometry(renderer);
  if (RenderingManager::GetInstance()->GetNextLOD(renderer) == 0)
    renderer->Modified();
}

void vorn::CompositeMapper::VornRenderTranslucentGeometry(BaseRenderer *renderer)
{
  m_ImageMapper->VornRenderTranslucentGeometry(renderer);
  m_OdfMapper->VornRenderTranslucentGeometry(renderer);
}

void vorn::CompositeMapper::VornRenderVolumetricGeometry(BaseRenderer *renderer)
{
  m_ImageMapper->VornRenderVolumetricGeometry(renderer);
  m_OdfMapper->VornRenderVolumetricGeometry(renderer);
}

bool vorn::CompositeMapper::HasVtkProp(const vtkProp *prop, BaseRenderer *renderer)
{
  return m_OdfMapper->HasVtkProp(prop, renderer);
}

void vorn::CompositeMapper::ReleaseGraphicsResources(BaseRenderer *renderer)
{
  m_ImageMapper->ReleaseGraphicsResources(renderer);
  m_OdfMapper->ReleaseGraphicsResources(renderer);
}
