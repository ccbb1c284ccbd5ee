/*
 * Describes pointer movement purely through its base class, adding no data but making the held
 * buttons the ones that count for matching.
 */
#ifndef vornMouseMoveEvent_h
#define vornMouseMoveEvent_h

#include "vornInteractionPositionEvent.h"

namespace vorn
{
  /** The pointer moved, with the held buttons (none for a plain move). */
  class MouseMoveEvent : public InteractionPositionEvent
  {
  public:
    vornClassMacro(MouseMoveEvent, InteractionPositionEvent);

    static Pointer New(BaseRenderer *sender, const Point2D &screen, const Point3D &world, int buttonStates, int modifiers)
    {
      Pointer event = new MouseMoveEvent(sender, screen, world, buttonStates, modifiers);
      event->UnRegister();
      return event;
    }

    // A drag with left and right held gives 1 | 2 = 3, a plain move 0.
    int GetRelevantButtons() const override { return GetButtonStates(); }

  protected:
    // Buttons and modifiers change places on the way to the base constructor.
    MouseMoveEvent(BaseRenderer *sender, const Point2D &screen, const Point3D &world, int buttonStates, int modifiers)
      : InteractionPositionEvent(sender, screen, world, modifiers, buttonStates)
    {
    }
  };
} // namespace vorn

#endif
