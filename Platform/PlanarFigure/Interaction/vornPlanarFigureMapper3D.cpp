/*
 * Shows a planar figure in 3-D by letting the 2-D mapper's static MakeOutline fill the poly data
 * of the renderer's local storage, then styling the actor and switching its visibility.
 */
#include "vornPlanarFigureMapper3D.h"

#include "vornPlanarFigureMapper2D.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

vorn::PlanarFigureMapper3D::PlanarFigureMapper3D() = default;

vorn::PlanarFigureMapper3D::~PlanarFigureMapper3D() = default;

void vorn::PlanarFigureMapper3D::GenerateDataForRenderer(BaseRenderer *renderer)
{
  LocalStorage *ls = this->GetLocalStorage(renderer);
  const auto *figure = dynamic_cast<const PlanarFigure *>(this->GetDataObject());
  DataNode *node = this->GetDataNode();
  bool show = false;
  bool fill = false;
  if (node)
  {
    node->GetBoolProperty("planarfigure.3drendering", show, renderer);
    node->GetBoolProperty("planarfigure.3drendering.fill", fill, renderer);
  }
  // Evaluation stops at the first false term, so a hidden figure's outline is not rebuilt and only
  // the actor's visibility hides it.
  const bool drawn = figure && show && PlanarFigureMapper2D::MakeOutline(*figure, ls->m_PolyData, fill);
  this->ApplyColorAndOpacityProperties(renderer, ls->m_Actor);
  ls->m_Actor->GetProperty()->SetLineWidth(2);
  ls->m_Actor->SetVisibility(drawn);
  ls->UpdateGenerateDataTime();
}
