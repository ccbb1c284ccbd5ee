#ifndef usBadAnyCastException_h
#define usBadAnyCastException_h

#include <typeinfo>

namespace us
{
  /** Thrown by the reference form of us::any_cast when the value is of another
   *  type (or the Any is empty). Derives from std::bad_cast, so the handlers of
   *  the apps that catch std::exception see it. */
  class BadAnyCastException : public std::bad_cast
  {
  public:
    const char *what() const noexcept override;
  };
} // namespace us

#endif
