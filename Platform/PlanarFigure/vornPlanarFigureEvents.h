#ifndef vornPlanarFigureEvents_h
#define vornPlanarFigureEvents_h

#include <itkEventObject.h>

namespace vorn
{
  /** Events a planar figure sends while the user draws or edits it (its
   *  interactor invokes them on the figure). Views observe the figure with
   *  AddObserver and need nothing of the interaction library. */
  itkEventMacroDeclaration(PlanarFigureEvent, itk::AnyEvent);
  /** The first control point was set. */
  itkEventMacroDeclaration(StartPlacementPlanarFigureEvent, PlanarFigureEvent);
  /** The figure is complete (circle: rim set; polygon: closed). */
  itkEventMacroDeclaration(EndPlacementPlanarFigureEvent, PlanarFigureEvent);
  /** The user picked the figure (to select it alone). */
  itkEventMacroDeclaration(SelectPlanarFigureEvent, PlanarFigureEvent);
  /** A move or reshape of the placed figure begins. */
  itkEventMacroDeclaration(StartInteractionPlanarFigureEvent, PlanarFigureEvent);
  /** A placement, move or reshape of the figure has finished. */
  itkEventMacroDeclaration(EndInteractionPlanarFigureEvent, PlanarFigureEvent);
} // namespace vorn

#endif
