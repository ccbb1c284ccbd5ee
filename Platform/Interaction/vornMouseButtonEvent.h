/*
 * Adds to a position event the one button that caused it, and supplies a macro that writes the
 * body of the concrete button events. Those classes hold no data of their own: their New passes
 * everything through to the constructor here, and they differ only in type. The macro ends in a
 * protected section, so members written after it in a class body are protected unless a new access
 * label follows.
 */
#ifndef vornMouseButtonEvent_h
#define vornMouseButtonEvent_h

#include "vornInteractionPositionEvent.h"

namespace vorn
{
  /** An event about one mouse button (press, release, double click): the
   *  event configuration compares that button, not the held ones. */
  class MouseButtonEvent : public InteractionPositionEvent
  {
  public:
    // This class declares no New of its own; the concrete events get theirs from the macro below.
    vornClassMacro(MouseButtonEvent, InteractionPositionEvent);

    /** The button this event is about (InteractionEventConst::MouseButtons). */
    int GetEventButton() const { return m_EventButton; }
    // The held buttons would not do for a release: when PositionEventFactory reports the left
    // button going up, the button states are 0 and only the event button is 1, so this returns 1.
    int GetRelevantButtons() const override { return m_EventButton; }

  protected:
    // Here buttonStates comes before modifiers, but the base constructor takes modifiers first.
    // All of them are plain ints, so the compiler does not notice a swap; keep the order in the
    // initializer when changing either signature.
    MouseButtonEvent(BaseRenderer *sender,
                     const Point2D &screen,
                     const Point3D &world,
                     int buttonStates,
                     int modifiers,
                     int eventButton)
      : InteractionPositionEvent(sender, screen, world, modifiers, buttonStates), m_EventButton(eventButton)
    {
    }

  private:
    // Fixed at construction and kept apart from the held buttons in the base class.
    int m_EventButton;
  };
} // namespace vorn

/** The class body of a button event: New(sender, screen, world, buttonStates,
 *  modifiers, eventButton) and the constructor. */
#define vornMouseButtonEventClass(className)                                                                           \
public:                                                                                                                \
  vornClassMacro(className, MouseButtonEvent);                                                                         \
  static Pointer New(                                                                                                  \
    BaseRenderer *sender, const Point2D &screen, const Point3D &world, int buttonStates, int modifiers, int eventButton) \
  {                                                                                                                    \
    Pointer event = new className(sender, screen, world, buttonStates, modifiers, eventButton);                       \
    event->UnRegister();                                                                                               \
    return event;                                                                                                      \
  }                                                                                                                    \
                                                                                                                       \
protected:                                                                                                             \
  className(                                                                                                           \
    BaseRenderer *sender, const Point2D &screen, const Point3D &world, int buttonStates, int modifiers, int eventButton) \
    : MouseButtonEvent(sender, screen, world, buttonStates, modifiers, eventButton)                                    \
  {                                                                                                                    \
  }

#endif
