/*
 * Carries a key press as an event without a position: the key text is stored here, while sender
 * and modifiers go to the base class.
 */
#ifndef vornInteractionKeyEvent_h
#define vornInteractionKeyEvent_h

#include "vornInteractionEvent.h"

#include <string>

namespace vorn
{
  /** A key was pressed: its text ("a", "Escape" ...) and the modifier keys held. */
  class InteractionKeyEvent : public InteractionEvent
  {
  public:
    vornClassMacro(InteractionKeyEvent, InteractionEvent);

    static Pointer New(BaseRenderer *sender, const std::string &key, int modifiers)
    {
      Pointer event = new InteractionKeyEvent(sender, key, modifiers);
      // The object starts with one reference and the smart pointer adds a second; dropping the
      // first leaves the pointer as sole owner.
      event->UnRegister();
      return event;
    }

    const std::string &GetKey() const { return m_Key; }

  protected:
    InteractionKeyEvent(BaseRenderer *sender, const std::string &key, int modifiers)
      : InteractionEvent(sender, modifiers), m_Key(key)
    {
    }

  private:
    std::string m_Key;
  };
} // namespace vorn

#endif
