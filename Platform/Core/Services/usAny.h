#ifndef usAny_h
#define usAny_h

#include "usBadAnyCastException.h"

#include <any>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace us
{
  /** A value of any copyable type: option values of the command-line parser,
   *  defaults and service properties. A C string is kept as std::string, so
   *  us::Any("text") and us::Any(std::string("text")) hold the same thing. */
  class Any
  {
  public:
    Any() = default;

    template <typename T,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Any>>>
    Any(T &&value) : m_Value(Store(std::forward<T>(value)))
    {
    }

    bool Empty() const { return !m_Value.has_value(); }

    /** The type of the held value; typeid(void) when empty. */
    const std::type_info &Type() const { return m_Value.type(); }

    /** The value as text for help output: numbers in the "C" notation whatever
     *  the locale, bool as true/false, string lists as "[a, b]", "" when empty.
     *  A type without a text form gives its type name in angle brackets. */
    std::string ToString() const;

    template <typename T>
    friend const T *any_cast(const Any *any) noexcept;
    template <typename T>
    friend T *any_cast(Any *any) noexcept;

  private:
    template <typename T>
    static std::any Store(T &&value)
    {
      using D = std::decay_t<T>;
      if constexpr (std::is_same_v<D, const char *> || std::is_same_v<D, char *>)
        return std::any(std::string(value));
      else
        return std::any(std::forward<T>(value));
    }

    std::any m_Value;
  };

  /** The held value, or null when the Any is null, empty or of another type. */
  template <typename T>
  const T *any_cast(const Any *any) noexcept
  {
    return any ? std::any_cast<T>(&any->m_Value) : nullptr;
  }

  template <typename T>
  T *any_cast(Any *any) noexcept
  {
    return any ? std::any_cast<T>(&any->m_Value) : nullptr;
  }

  /** The held value; throws us::BadAnyCastException when the Any holds another
   *  type. T may be a reference to the held type. */
  template <typename T>
  T any_cast(const Any &any)
  {
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    const U *value = any_cast<U>(&any);
    if (!value)
      throw BadAnyCastException();
    return static_cast<T>(*value);
  }

  template <typename T>
  T any_cast(Any &any)
  {
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    U *value = any_cast<U>(&any);
    if (!value)
      throw BadAnyCastException();
    return static_cast<T>(*value);
  }
} // namespace us

#endif
