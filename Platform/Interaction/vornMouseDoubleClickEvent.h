#ifndef vornMouseDoubleClickEvent_h
#define vornMouseDoubleClickEvent_h

#include "vornMouseButtonEvent.h"

namespace vorn
{
  /** A second press of a button in quick succession (after the press event of the first). */
  class MouseDoubleClickEvent : public MouseButtonEvent
  {
    vornMouseButtonEventClass(MouseDoubleClickEvent)
  };
} // namespace vorn

#endif
