#ifndef vornInteractionPositionEvent_h
#define vornInteractionPositionEvent_h

#include "vornInteractionEvent.h"
#include "vornNumericTypes.h"

namespace vorn
{
  /** An event at a place: the pointer position in display coordinates of the
   *  sender's window (pixels, origin bottom left) and the world point it
   *  stands for (mm). */
  class InteractionPositionEvent : public InteractionEvent
  {
  public:
    vornClassMacro(InteractionPositionEvent, InteractionEvent);

    using Point2D = itk::Point<ScalarType, 2>;

    static Pointer New(BaseRenderer *sender, const Point2D &screen, const Point3D &world, int modifiers = 0)
    {
      Pointer event = new InteractionPositionEvent(sender, screen, world, modifiers);
      event->UnRegister();
      return event;
    }

    Point2D GetPointerPositionOnScreen() const { return m_PointerPosition; }
    Point3D GetPositionInWorld() const { return m_WorldPosition; }
    void SetPositionInWorld(const Point3D &world) { m_WorldPosition = world; }

    /** The held mouse buttons (InteractionEventConst::MouseButtons). */
    int GetButtonStates() const { return m_ButtonStates; }

  protected:
    InteractionPositionEvent(BaseRenderer *sender,
                             const Point2D &screen,
                             const Point3D &world,
                             int modifiers,
                             int buttonStates = InteractionEventConst::NoButton)
      : InteractionEvent(sender, modifiers), m_PointerPosition(screen), m_WorldPosition(world), m_ButtonStates(buttonStates)
    {
    }

  private:
    Point2D m_PointerPosition;
    Point3D m_WorldPosition;
    int m_ButtonStates;
  };
} // namespace vorn

#endif
