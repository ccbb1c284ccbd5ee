#ifndef vornXML2EventParser_h
#define vornXML2EventParser_h

#include "vornInteractionEvent.h"

#include <istream>
#include <string>
#include <vector>

namespace vorn
{
  /** Reads the recorded events of an interaction file:
   *
   *    <interactions>
   *      <config> ... the windows ... </config>
   *      <events>
   *        <event_variant class="MousePressEvent">
   *          <attribute name="RendererName" value="axial"/>
   *          <attribute name="PositionOnScreen" value="100,120"/>
   *          <attribute name="PositionInWorld" value="10,20,5"/>
   *          <attribute name="EventButton" value="LeftMouseButton"/>
   *          <attribute name="ButtonState" value="LeftMouseButton"/>
   *          <attribute name="Modifiers" value="shift"/>
   *        </event_variant>
   *      </events>
   *    </interactions>
   *
   *  (names as InteractionEventConst gives them; "WheelDelta" for wheel
   *  events, "Key" for key events). The events are parsed when the parser is
   *  made, in file order; each gets as sender the renderer of its
   *  "RendererName" (BaseRenderer::GetByName). An event whose renderer does
   *  not exist, whose class is unknown or whose values cannot be read is
   *  dropped with one warning; a stream that cannot be read or a document
   *  that is no interaction file gives no events and one error. */
  class XML2EventParser
  {
  public:
    using EventContainerType = std::vector<InteractionEvent::Pointer>;

    explicit XML2EventParser(std::istream &input);

    const EventContainerType &GetInteractions() const { return m_Events; }

  private:
    EventContainerType m_Events;
  };
} // namespace vorn

#endif
