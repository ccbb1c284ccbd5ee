/*
 * Offers kernel inversion for null kernels: canHandleRequest recognises them by dynamic type, and
 * invertKernel answers with a fresh null kernel whose dimensions are swapped. No state is kept
 * between calls. Callers should ask canHandleRequest first, because invertKernel throws for a
 * kernel of another type.
 */
#ifndef cvnNullRegistrationKernelInverter_h
#define cvnNullRegistrationKernelInverter_h

#include <sstream>
#include <string>

#include "cvnNullRegistrationKernel.h"
#include "cvnRegistrationKernelInverterBase.h"
#include "cvnServiceException.h"

namespace cvn
{
  namespace core
  {
    /** The inverse of a null kernel is a new null kernel. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class NullRegistrationKernelInverter : public RegistrationKernelInverterBase<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = NullRegistrationKernelInverter<VInputDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernelInverterBase<VInputDimensions, VOutputDimensions>;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(NullRegistrationKernelInverter, RegistrationKernelInverterBase);

      using typename Superclass::KernelBaseType;
      using typename Superclass::InverseKernelBasePointer;
      using typename Superclass::FieldRepresentationType;
      using typename Superclass::InverseFieldRepresentationType;
      using typename Superclass::NullPointType;
      using KernelType = NullRegistrationKernel<VInputDimensions, VOutputDimensions>;
      using InverseKernelType = NullRegistrationKernel<VOutputDimensions, VInputDimensions>;

      // Static, so the name can be had without an instance. The dimensions are part of it and keep
      // instantiations apart: for 2 and 3 it reads "NullRegistrationKernelInverter<2,3>".
      static std::string getStaticProviderName()
      {
        std::ostringstream name;
        name << "NullRegistrationKernelInverter<" << VInputDimensions << "," << VOutputDimensions << ">";
        return name.str();
      }

      bool canHandleRequest(const KernelBaseType &kernel) const override
      {
        // The pointer form of the cast yields null on a mismatch, where a reference cast would
        // throw. Classes derived from the null kernel match too.
        return dynamic_cast<const KernelType *>(&kernel) != nullptr;
      }

      std::string getProviderName() const override { return getStaticProviderName(); }

      std::string getDescription() const override
      {
        std::ostringstream description;
        description << "NullRegistrationKernelInverter, InputDimension: " << VInputDimensions
                    << ", OutputDimension: " << VOutputDimensions << ".";
        return description.str();
      }

      // The unnamed parameters have no influence: a null kernel has no field to sample, so neither
      // the representations nor the null point matter.
      InverseKernelBasePointer invertKernel(const KernelBaseType &kernel,
                                            const FieldRepresentationType *,
                                            const InverseFieldRepresentationType *,
                                            bool,
                                            NullPointType) const override
      {
        // Repeats the test of canHandleRequest, since this method can also be called directly.
        const KernelType *source = dynamic_cast<const KernelType *>(&kernel);
        if (!source)
          cvnExceptionInstanceMacro(ServiceException,
                                    "Error: cannot invert kernel. Reason: cannot cast to NullRegistrationKernel: "
                                      << static_cast<const void *>(source));
        // A <2,3> source gives a NullRegistrationKernel<3,2>. The returned smart pointer takes its
        // own reference before the temporary from New releases its one, so the object survives the
        // return.
        return InverseKernelType::New().GetPointer();
      }

    protected:
      NullRegistrationKernelInverter() = default;
      ~NullRegistrationKernelInverter() override = default;

    private:
      NullRegistrationKernelInverter(const Self &) = delete;
      void operator=(const Self &) = delete;
    };
  } // namespace core
} // namespace cvn

#endif
