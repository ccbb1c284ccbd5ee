#ifndef cvnKernelInverterLoadPolicy_h
#define cvnKernelInverterLoadPolicy_h

#include "cvnDefaultKernelInverter.h"
#include "cvnLogbook.h"
#include "cvnNullRegistrationKernelInverter.h"
#include "cvnServiceStack.h"

namespace cvn
{
  namespace core
  {
    /** Loads the default inverters: the null inverter at the bottom, the
     *  default inverter on top. A provider already on the stack is not added
     *  again (a warning, not an error). */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class KernelInverterLoadPolicy
      : public services::GenericStaticLoadPolicyBase<RegistrationKernelInverterBase<VInputDimensions, VOutputDimensions>>
    {
    protected:
      void doLoading() override
      {
        using DefaultType = DefaultKernelInverter<VInputDimensions, VOutputDimensions>;
        using NullType = NullRegistrationKernelInverter<VInputDimensions, VOutputDimensions>;
        typename DefaultType::Pointer defaultInverter = DefaultType::New();
        typename NullType::Pointer nullInverter = NullType::New();

        if (!this->_pLoadInterface->addProviderByPolicy(nullInverter))
          warn(__LINE__, "NullRegistrationKernelInverter was not added because it was already on the service stack!");
        if (!this->_pLoadInterface->addProviderByPolicy(defaultInverter))
          warn(__LINE__, "DefaultKernelInverter was not added because it was already on the service stack!");
      }

      KernelInverterLoadPolicy() = default;
      ~KernelInverterLoadPolicy() override = default;

    private:
      void warn(unsigned int line, const char *text) const
      {
        if (Logbook::isInfoEnabled())
          Logbook::write(::itk::LoggerBaseEnums::PriorityLevel::WARNING,
                         logbook::composeStaticEntry(__FILE__, line, this, text));
      }
    };
  } // namespace core
} // namespace cvn

#endif
