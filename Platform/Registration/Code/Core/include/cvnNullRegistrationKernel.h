/*
 * Fills the place of a kernel where no mapping exists: mapping a point fails quietly with false,
 * whereas precomputing throws. Registration turns that false into (0,...,0), so mapping through a
 * null kernel gives the same answer as having no kernel set.
 */
#ifndef cvnNullRegistrationKernel_h
#define cvnNullRegistrationKernel_h

#include "cvnExceptionObject.h"
#include "cvnRegistrationKernelBase.h"

namespace cvn
{
  namespace core
  {
    /** A placeholder kernel that maps nothing. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class NullRegistrationKernel : public RegistrationKernelBase<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = NullRegistrationKernel<VInputDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernelBase<VInputDimensions, VOutputDimensions>;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(NullRegistrationKernel, RegistrationKernelBase);

      using typename Superclass::InputPointType;
      using typename Superclass::OutputPointType;
      using typename Superclass::RepresentationDescriptorConstPointer;

      // Null is also what PreCachedRegistrationKernel returns for a model without a grid, so this
      // result alone does not reveal that nothing can be mapped.
      RepresentationDescriptorConstPointer getLargestPossibleRepresentation() const override { return nullptr; }

      // Code that precomputes whichever kernel it holds must be ready for this exception.
      void precomputeKernel() const override
      {
        cvnExceptionInstanceMacro(ExceptionObject,
                                  "Error. Cannot precompute kernel/field. NullRegistrationKernel is not a valid Kernel "
                                  "and cannot be precomputed.");
      }

      /** Always false; outPoint is left untouched. */
      bool doMapPoint(const InputPointType &, OutputPointType &) const override { return false; }

    protected:
      NullRegistrationKernel() = default;
      ~NullRegistrationKernel() override = default;

      ::itk::LightObject::Pointer InternalClone() const override { return Self::New().GetPointer(); }

    private:
      NullRegistrationKernel(const Self &) = delete;
      void operator=(const Self &) = delete;
    };

    // Relies on an explicit instantiation definition in one source unit; other dimension pairs are
    // instantiated where they are used.
    extern template class NullRegistrationKernel<3, 3>;
  } // namespace core
} // namespace cvn

#endif
