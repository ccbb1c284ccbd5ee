#ifndef vornPositionEventFactory_h
#define vornPositionEventFactory_h

#include "vornMouseDoubleClickEvent.h"
#include "vornMouseMoveEvent.h"
#include "vornMousePressEvent.h"
#include "vornMouseReleaseEvent.h"
#include "vornMouseWheelEvent.h"

#include <type_traits>

namespace vorn
{
  class BaseRenderer;

  /** Makes position events from what a window system reports: the renderer
   *  of the window, the display point (pixels, origin at the bottom left of
   *  the window), the buttons and the modifier keys. The world point is the
   *  display point on the renderer's current world plane in a 2-D window;
   *  in a 3-D window the point picked on the nearest prop under the pointer,
   *  else the point on the camera's focal plane.
   *
   *    auto press = PositionEventFactory::Create<MousePressEvent>(renderer, p, InteractionEventConst::LeftMouseButton, 0);
   *    renderer->GetDispatcher()->ProcessEvent(press);
   *
   *  `buttons`: for a press or double click the pressed button (held from
   *  then on), for a release the released one (no longer held), for a move
   *  or wheel turn the held ones. */
  class PositionEventFactory
  {
  public:
    using Point2D = InteractionPositionEvent::Point2D;

    /** The world point of a display point (see above); the origin without renderer. */
    static Point3D GetWorldPosition(BaseRenderer *renderer, const Point2D &displayPoint);

    /** TEvent: MousePressEvent, MouseReleaseEvent, MouseDoubleClickEvent or MouseMoveEvent. */
    template <class TEvent>
    static typename TEvent::Pointer Create(BaseRenderer *renderer, const Point2D &displayPoint, int buttons, int modifiers)
    {
      const Point3D world = GetWorldPosition(renderer, displayPoint);
      if constexpr (std::is_same_v<TEvent, MouseMoveEvent>)
        return MouseMoveEvent::New(renderer, displayPoint, world, buttons, modifiers);
      else if constexpr (std::is_same_v<TEvent, MouseReleaseEvent>)
        return MouseReleaseEvent::New(renderer, displayPoint, world, InteractionEventConst::NoButton, modifiers, buttons);
      else
        return TEvent::New(renderer, displayPoint, world, buttons, modifiers, buttons);
    }

    static MouseWheelEvent::Pointer CreateWheel(
      BaseRenderer *renderer, const Point2D &displayPoint, int buttons, int modifiers, int wheelDelta)
    {
      return MouseWheelEvent::New(
        renderer, displayPoint, GetWorldPosition(renderer, displayPoint), buttons, modifiers, wheelDelta);
    }
  };
} // namespace vorn

#endif
