#ifndef cvnMissingProviderException_h
#define cvnMissingProviderException_h

#include "cvnServiceException.h"

namespace cvn
{
  namespace core
  {
    /** No provider of a service stack is responsible for a request. */
    class MissingProviderException : public ServiceException
    {
    public:
      using ServiceException::ServiceException;
      ~MissingProviderException() override = default;

      const char *GetNameOfClass() const override { return "MissingProviderException"; }
    };
  } // namespace core
} // namespace cvn

#endif
