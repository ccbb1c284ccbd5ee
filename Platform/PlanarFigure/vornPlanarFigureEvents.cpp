/*
 * Defines the planar figure events declared in the header, base event first; since the others
 * derive from PlanarFigureEvent, an observer of that one receives them too.
 */
#include "vornPlanarFigureEvents.h"

namespace vorn
{
  itkEventMacroDefinition(PlanarFigureEvent, itk::AnyEvent);
  itkEventMacroDefinition(StartPlacementPlanarFigureEvent, PlanarFigureEvent);
  itkEventMacroDefinition(EndPlacementPlanarFigureEvent, PlanarFigureEvent);
  itkEventMacroDefinition(SelectPlanarFigureEvent, PlanarFigureEvent);
  itkEventMacroDefinition(StartInteractionPlanarFigureEvent, PlanarFigureEvent);
  itkEventMacroDefinition(EndInteractionPlanarFigureEvent, PlanarFigureEvent);
} // namespace vorn
