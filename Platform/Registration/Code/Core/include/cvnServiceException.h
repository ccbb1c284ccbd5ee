#ifndef cvnServiceException_h
#define cvnServiceException_h

#include "cvnExceptionObject.h"

namespace cvn
{
  namespace core
  {
    /** Failure of a framework service (for example a kernel inverter). */
    class ServiceException : public ExceptionObject
    {
    public:
      using ExceptionObject::ExceptionObject;
      ~ServiceException() override = default;

      const char *GetNameOfClass() const override { return "ServiceException"; }
    };
  } // namespace core
} // namespace cvn

#endif
