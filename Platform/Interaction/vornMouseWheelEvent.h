/*
 * Extends a position event by the amount the wheel turned, and reports the held buttons as the
 * relevant ones, since turning the wheel has no button of its own.
 */
#ifndef vornMouseWheelEvent_h
#define vornMouseWheelEvent_h

#include "vornInteractionPositionEvent.h"

namespace vorn
{
  /** The wheel turned: a positive delta away from the user, negative towards. */
  class MouseWheelEvent : public InteractionPositionEvent
  {
  public:
    vornClassMacro(MouseWheelEvent, InteractionPositionEvent);

    static Pointer New(BaseRenderer *sender,
                       const Point2D &screen,
                       const Point3D &world,
                       int buttonStates,
                       int modifiers,
                       int wheelDelta)
    {
      Pointer event = new MouseWheelEvent(sender, screen, world, buttonStates, modifiers, wheelDelta);
      // Gives up the reference the object was created with, leaving the one held by the smart
      // pointer.
      event->UnRegister();
      return event;
    }

    int GetWheelDelta() const { return m_WheelDelta; }
    int GetRelevantButtons() const override { return GetButtonStates(); }

  protected:
    // The base constructor expects modifiers before buttonStates, the reverse of the order here.
    MouseWheelEvent(BaseRenderer *sender,
                    const Point2D &screen,
                    const Point3D &world,
                    int buttonStates,
                    int modifiers,
                    int wheelDelta)
      : InteractionPositionEvent(sender, screen, world, modifiers, buttonStates), m_WheelDelta(wheelDelta)
    {
    }

  private:
    int m_WheelDelta;
  };
} // namespace vorn

#endif
