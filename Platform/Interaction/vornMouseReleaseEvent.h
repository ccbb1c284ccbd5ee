#ifndef vornMouseReleaseEvent_h
#define vornMouseReleaseEvent_h

#include "vornMouseButtonEvent.h"

namespace vorn
{
  /** A mouse button went up; the button states no longer include it. */
  class MouseReleaseEvent : public MouseButtonEvent
  {
    vornMouseButtonEventClass(MouseReleaseEvent)
  };
} // namespace vorn

#endif
