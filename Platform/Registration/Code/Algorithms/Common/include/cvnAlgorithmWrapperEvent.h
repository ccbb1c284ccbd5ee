#ifndef cvnAlgorithmWrapperEvent_h
#define cvnAlgorithmWrapperEvent_h

#include <memory>

#include "cvnAlgorithmEvents.h"

namespace cvn
{
  namespace events
  {
    /** An event of one of an algorithm's components, passed on by the
     *  algorithm to its own observers: a copy of the component's event, the
     *  component as sender and a comment naming the component. */
    class AlgorithmWrapperEvent : public AlgorithmEvent
    {
    public:
      AlgorithmWrapperEvent(const ::itk::EventObject &wrappedEvent, void *pSender = nullptr,
                            const std::string &comment = "");
      AlgorithmWrapperEvent(const AlgorithmWrapperEvent &other);
      ~AlgorithmWrapperEvent() override;

      const char *GetEventName() const override;
      bool CheckEvent(const ::itk::EventObject *e) const override;
      ::itk::EventObject *MakeObject() const override;

      /** The component's event; never null. */
      const ::itk::EventObject *getWrappedEvent() const { return m_WrappedEvent.get(); }

    private:
      std::unique_ptr<::itk::EventObject> m_WrappedEvent;

      void operator=(const AlgorithmWrapperEvent &) = delete;
    };
  } // namespace events
} // namespace cvn

#endif
