/*
 * Implements an ITK event that carries a sender pointer and a comment to its observers. The sender
 * is a plain pointer that is neither owned nor dereferenced here; printing shows its address.
 */
#include "cvnEventObject.h"

namespace cvn
{
  namespace core
  {
    EventObject::EventObject(void *pSender, const std::string &comment) : m_pSender(pSender), m_Comment(comment) {}

    EventObject::EventObject(const EventObject &other)
      : ::itk::EventObject(other), m_pSender(other.m_pSender), m_Comment(other.m_Comment)
    {
    }

    EventObject::~EventObject() = default;

    const char *EventObject::GetEventName() const { return "EventObject"; }

    // The cast also accepts classes derived from EventObject, so an observer registered for this
    // type receives those events too; null gives false.
    bool EventObject::CheckEvent(const ::itk::EventObject *e) const
    {
      return e != nullptr && dynamic_cast<const EventObject *>(e) != nullptr;
    }

    ::itk::EventObject *EventObject::MakeObject() const { return new EventObject(*this); }

    void EventObject::Print(std::ostream &os) const { ::itk::EventObject::Print(os); }

    void EventObject::PrintSelf(std::ostream &os, ::itk::Indent indent) const
    {
      ::itk::EventObject::PrintSelf(os, indent);
      os << indent << "Sender: " << m_pSender << std::endl;
      os << indent << "Comment: " << m_Comment << std::endl;
    }
  } // namespace core
} // namespace cvn
