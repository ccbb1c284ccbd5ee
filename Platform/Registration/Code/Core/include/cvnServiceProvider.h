#ifndef cvnServiceProvider_h
#define cvnServiceProvider_h

#include <string>

#include "itkObject.h"

namespace cvn
{
  namespace core
  {
    namespace services
    {
      /** A provider of a service stack: says whether it handles a request and
       *  names and describes itself. */
      template <class TServiceRequest>
      class ServiceProvider : public ::itk::Object
      {
      public:
        using Self = ServiceProvider<TServiceRequest>;
        using Superclass = ::itk::Object;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;
        using RequestType = TServiceRequest;

        itkTypeMacro(ServiceProvider, ::itk::Object);

        virtual bool canHandleRequest(const RequestType &request) const = 0;
        virtual std::string getProviderName() const = 0;
        virtual std::string getDescription() const = 0;

      protected:
        ServiceProvider() = default;
        ~ServiceProvider() override = default;

      private:
        ServiceProvider(const Self &) = delete;
        void operator=(const Self &) = delete;
      };
    } // namespace services
  } // namespace core
} // namespace cvn

#endif
