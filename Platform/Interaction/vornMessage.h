#ifndef vornMessage_h
#define vornMessage_h

namespace vorn
{
  /** A call of one member function with one argument, stored and copied
   *  through this interface. */
  template <typename A, typename R = void>
  class MessageAbstractDelegate1
  {
  public:
    virtual ~MessageAbstractDelegate1() = default;
    virtual R Execute(A argument) const = 0;
    virtual MessageAbstractDelegate1 *Clone() const = 0;
  };

  /** A call of one member function with two arguments. */
  template <typename A, typename B, typename R = void>
  class MessageAbstractDelegate2
  {
  public:
    virtual ~MessageAbstractDelegate2() = default;
    virtual R Execute(A first, B second) const = 0;
    virtual MessageAbstractDelegate2 *Clone() const = 0;
  };

  /** object->method(argument). The delegate does not keep the object alive. */
  template <class T, typename A, typename R = void>
  class MessageDelegate1 : public MessageAbstractDelegate1<A, R>
  {
  public:
    MessageDelegate1(T *object, R (T::*method)(A)) : m_Object(object), m_Method(method) {}
    R Execute(A argument) const override { return (m_Object->*m_Method)(argument); }
    MessageDelegate1 *Clone() const override { return new MessageDelegate1(*this); }

  private:
    T *m_Object;
    R (T::*m_Method)(A);
  };

  /** object->method(first, second). The delegate does not keep the object alive. */
  template <class T, typename A, typename B, typename R = void>
  class MessageDelegate2 : public MessageAbstractDelegate2<A, B, R>
  {
  public:
    MessageDelegate2(T *object, R (T::*method)(A, B)) : m_Object(object), m_Method(method) {}
    R Execute(A first, B second) const override { return (m_Object->*m_Method)(first, second); }
    MessageDelegate2 *Clone() const override { return new MessageDelegate2(*this); }

  private:
    T *m_Object;
    R (T::*m_Method)(A, B);
  };
} // namespace vorn

#endif
