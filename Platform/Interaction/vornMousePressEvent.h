#ifndef vornMousePressEvent_h
#define vornMousePressEvent_h

#include "vornMouseButtonEvent.h"

namespace vorn
{
  /** A mouse button went down; the button states include it. */
  class MousePressEvent : public MouseButtonEvent
  {
    vornMouseButtonEventClass(MousePressEvent)
  };
} // namespace vorn

#endif
