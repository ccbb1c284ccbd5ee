/*
 * Gives a new composite a Geometry3D from the start.
 */
#include "vornPlanarFigureComposite.h"

#include "vornGeometry3D.h"

vorn::PlanarFigureComposite::PlanarFigureComposite()
{
  this->SetGeometry(Geometry3D::New());
}

vorn::PlanarFigureComposite::~PlanarFigureComposite() = default;
