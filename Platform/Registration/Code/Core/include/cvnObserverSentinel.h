#ifndef cvnObserverSentinel_h
#define cvnObserverSentinel_h

#include "itkCommand.h"
#include "itkEventObject.h"
#include "itkObject.h"

namespace cvn
{
  namespace core
  {
    /** Keeps one observer attached to one subject for as long as the sentinel
     *  lives: New adds it, the destructor removes it. The sentinel holds a
     *  reference to the subject, so the removal never reaches a destroyed
     *  object. */
    class ObserverSentinel : public ::itk::Object
    {
    public:
      using Self = ObserverSentinel;
      using Superclass = ::itk::Object;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      itkTypeMacro(ObserverSentinel, ::itk::Object);

      /** Adds command as observer of event on subject; a null subject or
       *  command gives a sentinel that observes nothing. */
      static Pointer New(::itk::Object *subject, const ::itk::EventObject &event, ::itk::Command *command);

      const ::itk::Object *getSubject() const { return m_Subject.GetPointer(); }

    protected:
      ObserverSentinel(::itk::Object *subject, const ::itk::EventObject &event, ::itk::Command *command);
      ~ObserverSentinel() override;

    private:
      ::itk::Object::Pointer m_Subject;
      unsigned long m_Tag = 0;

      ObserverSentinel(const Self &) = delete;
      void operator=(const Self &) = delete;
    };
  } // namespace core
} // namespace cvn

#endif
