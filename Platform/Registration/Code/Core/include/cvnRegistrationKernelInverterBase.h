#ifndef cvnRegistrationKernelInverterBase_h
#define cvnRegistrationKernelInverterBase_h

#include "itkPoint.h"

#include "cvnFieldRepresentationDescriptor.h"
#include "cvnRegistrationKernelBase.h"
#include "cvnServiceProvider.h"

namespace cvn
{
  namespace core
  {
    /** A provider of the kernel-inverter stack: inverts the kernels it
     *  declares to handle. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class RegistrationKernelInverterBase
      : public services::ServiceProvider<RegistrationKernelBase<VInputDimensions, VOutputDimensions>>
    {
    public:
      using Self = RegistrationKernelInverterBase<VInputDimensions, VOutputDimensions>;
      using Superclass = services::ServiceProvider<RegistrationKernelBase<VInputDimensions, VOutputDimensions>>;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      itkTypeMacro(RegistrationKernelInverterBase, ServiceProvider);

      using KernelBaseType = RegistrationKernelBase<VInputDimensions, VOutputDimensions>;
      using InverseKernelBaseType = RegistrationKernelBase<VOutputDimensions, VInputDimensions>;
      using InverseKernelBasePointer = typename InverseKernelBaseType::Pointer;
      using FieldRepresentationType = FieldRepresentationDescriptor<VInputDimensions>;
      using InverseFieldRepresentationType = FieldRepresentationDescriptor<VOutputDimensions>;
      using NullPointType = ::itk::Point<double, VInputDimensions>;

      /** A new kernel, the inverse of kernel. Nothing is generated here that
       *  can be generated on first use. */
      virtual InverseKernelBasePointer invertKernel(const KernelBaseType &kernel,
                                                    const FieldRepresentationType *pFieldRepresentation,
                                                    const InverseFieldRepresentationType *pInverseFieldRepresentation,
                                                    bool useNullPoint,
                                                    NullPointType nullPoint) const = 0;

    protected:
      RegistrationKernelInverterBase() = default;
      ~RegistrationKernelInverterBase() override = default;

    private:
      RegistrationKernelInverterBase(const Self &) = delete;
      void operator=(const Self &) = delete;
    };
  } // namespace core
} // namespace cvn

#endif
