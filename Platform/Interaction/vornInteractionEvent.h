#ifndef vornInteractionEvent_h
#define vornInteractionEvent_h

#include "vornCommon.h"
#include "vornInteractionEventConst.h"

#include <itkObject.h>

namespace vorn
{
  class BaseRenderer;

  /** One user input (mouse, wheel, key) as the interaction framework sees it.
   *  The sender is the renderer of the window it happened in; it may be null
   *  for events made without a window. The class name is the event's class
   *  in state machines and event configurations. */
  class InteractionEvent : public itk::Object
  {
  public:
    vornClassMacroItkParent(InteractionEvent, itk::Object);

    BaseRenderer *GetSender() const { return m_Sender; }
    void SetSender(BaseRenderer *sender) { m_Sender = sender; }

    /** The buttons an event configuration compares with a variant's
     *  "EventButton": the pressed or released button of a press, double
     *  click or release, the held buttons of a move or wheel turn. */
    virtual int GetRelevantButtons() const { return InteractionEventConst::NoButton; }
    /** The modifier keys held (InteractionEventConst::ModifierKeys). */
    int GetModifiers() const { return m_Modifiers; }
    void SetModifiers(int modifiers) { m_Modifiers = modifiers; }

    /** Whether the event's class is className or derives from it. */
    bool IsOfClass(const std::string &className) const;

  protected:
    explicit InteractionEvent(BaseRenderer *sender = nullptr, int modifiers = InteractionEventConst::NoKey)
      : m_Sender(sender), m_Modifiers(modifiers)
    {
    }

  private:
    BaseRenderer *m_Sender;
    int m_Modifiers;
  };
} // namespace vorn

#endif
