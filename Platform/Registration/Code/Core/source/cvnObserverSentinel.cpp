/*
 * Ties an observer's registration to the lifetime of a reference-counted sentinel: construction
 * adds it, destruction removes it.
 */
#include "cvnObserverSentinel.h"

namespace cvn
{
  namespace core
  {
    ObserverSentinel::Pointer ObserverSentinel::New(::itk::Object *subject, const ::itk::EventObject &event,
                                                    ::itk::Command *command)
    {
      Pointer sentinel = new Self(subject, event, command);
      // A new ITK object starts with one reference and the smart pointer adds another; this drops
      // the surplus.
      sentinel->UnRegister();
      return sentinel;
    }

    ObserverSentinel::ObserverSentinel(::itk::Object *subject, const ::itk::EventObject &event,
                                       ::itk::Command *command)
    {
      // If either is null, m_Subject stays unset and the destructor removes nothing.
      if (subject && command)
      {
        m_Subject = subject;
        m_Tag = subject->AddObserver(event, command);
      }
    }

    ObserverSentinel::~ObserverSentinel()
    {
      if (m_Subject)
        m_Subject->RemoveObserver(m_Tag);
    }
  } // namespace core
} // namespace cvn
