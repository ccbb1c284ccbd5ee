/*
 * Carries another ITK event inside an algorithm event. Both constructors clone the wrapped event
 * through its own MakeObject(), so its dynamic type survives and a wrapper does not depend on the
 * lifetime of the event it was made from.
 */
#include "cvnAlgorithmWrapperEvent.h"

namespace cvn
{
  namespace events
  {
    AlgorithmWrapperEvent::AlgorithmWrapperEvent(const ::itk::EventObject &wrappedEvent, void *pSender,
                                                 const std::string &comment)
      : AlgorithmEvent(pSender, comment), m_WrappedEvent(wrappedEvent.MakeObject())
    {
    }

    AlgorithmWrapperEvent::AlgorithmWrapperEvent(const AlgorithmWrapperEvent &other)
      : AlgorithmEvent(other), m_WrappedEvent(other.m_WrappedEvent->MakeObject())
    {
    }

    AlgorithmWrapperEvent::~AlgorithmWrapperEvent() = default;

    const char *AlgorithmWrapperEvent::GetEventName() const { return "AlgorithmWrapperEvent"; }

    bool AlgorithmWrapperEvent::CheckEvent(const ::itk::EventObject *e) const
    {
      // Derived events match too; the type of the wrapped event plays no part.
      return e != nullptr && dynamic_cast<const AlgorithmWrapperEvent *>(e) != nullptr;
    }

    ::itk::EventObject *AlgorithmWrapperEvent::MakeObject() const { return new AlgorithmWrapperEvent(*this); }
  } // namespace events
} // namespace cvn
