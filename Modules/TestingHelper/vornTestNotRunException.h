#ifndef vornTestNotRunException_h
#define vornTestNotRunException_h

#include "vornException.h"

namespace vorn
{
  /** A test cannot run on this machine (no OpenGL, for example), as opposed
   *  to a test that failed. Its description is streamed in as with
   *  vorn::Exception. */
  class TestNotRunException : public Exception
  {
  public:
    TestNotRunException(const char *file, unsigned int line) : Exception(file, line, "", "unknown") {}
    const char *GetNameOfClass() const override { return "TestNotRunException"; }

    /** Appends to the description and keeps the type (so it can be thrown as built). */
    template <typename T>
    TestNotRunException &operator<<(const T &value)
    {
      Exception::operator<<(value);
      return *this;
    }
  };
} // namespace vorn

#endif
