/*
 * Lets an ITK event carry who sent it and a text, and supplies a macro that stamps out further
 * event classes of the same shape. ITK stores the copy that MakeObject returns when an observer is
 * added, and later asks that stored event through CheckEvent whether an invoked event concerns the
 * observer. An observer that is called can cast the event back to this class and read sender and
 * comment. Classes made with cvnEventMacro pass both values up the constructor chain to the fields
 * held here.
 */
#ifndef cvnEventObject_h
#define cvnEventObject_h

#include <string>

#include "itkEventObject.h"

namespace cvn
{
  namespace core
  {
    /** An ITK event that carries an untyped sender (null allowed) and a comment
     *  for the observers. Base of the framework's events. */
    class EventObject : public ::itk::EventObject
    {
    public:
      // Explicit, so a bare pointer never turns into an event by accident. Both arguments have
      // defaults, so an event can be built with no data just to name a type when an observer is
      // registered.
      explicit EventObject(void *pSender = nullptr, const std::string &comment = "");
      // The copy constructors written by the macro end here, and their MakeObject relies on them
      // to duplicate an event.
      EventObject(const EventObject &other);
      ~EventObject() override;

      const char *GetEventName() const override;
      // In classes from the macro this is a dynamic cast to the class itself, so a derived event
      // passes the check of its base, but a base event fails the check of a derived one; null
      // fails too.
      bool CheckEvent(const ::itk::EventObject *e) const override;
      ::itk::EventObject *MakeObject() const override;

      void Print(std::ostream &os) const override;

      // The type is lost in the void pointer. Cast back to exactly the pointer type that was
      // passed in, since a cast to another base class would not adjust the address.
      void *getSender() const { return m_pSender; }
      // Refers to the member, so copy the text if it must outlive the event.
      const std::string &getComment() const { return m_Comment; }

    protected:
      void PrintSelf(std::ostream &os, ::itk::Indent indent) const override;

    private:
      // A raw pointer without a reference count: the event does not keep its sender alive.
      void *m_pSender;
      std::string m_Comment;

      // Events are duplicated by construction only; the macro deletes assignment in each derived
      // class as well.
      void operator=(const EventObject &) = delete;
    };
  } // namespace core
} // namespace cvn

/** Declares an event class derived from a framework event: same constructor
 *  (sender, comment), its name, a dynamic-cast CheckEvent and a copying MakeObject. */
#define cvnEventMacro(classname, super)                                                                                \
  class classname : public super                                                                                       \
  {                                                                                                                    \
  public:                                                                                                              \
    explicit classname(void *pSender = nullptr, const std::string &comment = "")                                      \
      : super(pSender, comment)                                                                                        \
    {                                                                                                                  \
    }                                                                                                                  \
    classname(const classname &other)                                                                                  \
      : super(other)                                                                                                   \
    {                                                                                                                  \
    }                                                                                                                  \
    ~classname() override = default;                                                                                   \
    const char *GetEventName() const override { return #classname; }                                                   \
    bool CheckEvent(const ::itk::EventObject *e) const override                                                        \
    {                                                                                                                  \
      return e != nullptr && dynamic_cast<const classname *>(e) != nullptr;                                            \
    }                                                                                                                  \
    ::itk::EventObject *MakeObject() const override { return new classname(*this); }                                  \
                                                                                                                       \
  private:                                                                                                             \
    void operator=(const classname &) = delete;                                                                        \
  };

#endif
