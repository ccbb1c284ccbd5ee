#ifndef cvnRegistrationKernelBase_h
#define cvnRegistrationKernelBase_h

#include "itkPoint.h"

#include "cvnDimensionlessRegistrationKernelBase.h"
#include "cvnFieldRepresentationDescriptor.h"

namespace cvn
{
  namespace core
  {
    /** Abstract root of the mapping kernels: maps points from the input to the
     *  output space and reports the largest grid on which it is defined. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class RegistrationKernelBase : public DimensionlessRegistrationKernelBase
    {
    public:
      using Self = RegistrationKernelBase<VInputDimensions, VOutputDimensions>;
      using Superclass = DimensionlessRegistrationKernelBase;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      itkTypeMacro(RegistrationKernelBase, DimensionlessRegistrationKernelBase);

      static constexpr unsigned int InputDimensions = VInputDimensions;
      static constexpr unsigned int OutputDimensions = VOutputDimensions;

      using InputPointType = ::itk::Point<double, VInputDimensions>;
      using OutputPointType = ::itk::Point<double, VOutputDimensions>;
      using RepresentationDescriptorType = FieldRepresentationDescriptor<VInputDimensions>;
      using RepresentationDescriptorPointer = typename RepresentationDescriptorType::Pointer;
      using RepresentationDescriptorConstPointer = typename RepresentationDescriptorType::ConstPointer;

      /** True when the kernel's mapping is defined on a limited grid only. */
      virtual bool hasLimitedRepresentation() const { return this->getLargestPossibleRepresentation().IsNotNull(); }

      /** Makes the kernel ready for mapping, or throws. */
      virtual void precomputeKernel() const = 0;

      virtual unsigned int getInputDimensions() const { return VInputDimensions; }
      virtual unsigned int getOutputDimensions() const { return VOutputDimensions; }

      /** The largest grid on which the mapping is defined; null for unlimited. */
      virtual RepresentationDescriptorConstPointer getLargestPossibleRepresentation() const = 0;

      /** False when the point has no mapping. */
      virtual bool doMapPoint(const InputPointType &inPoint, OutputPointType &outPoint) const = 0;

    protected:
      RegistrationKernelBase() = default;
      ~RegistrationKernelBase() override = default;

      /** Whether getLargestPossibleRepresentation can answer without throwing.
       *  Kernels are printed inside error messages, so printing asks first. */
      virtual bool canReportRepresentation() const { return true; }

      void PrintSelf(std::ostream &os, ::itk::Indent indent) const override
      {
        Superclass::PrintSelf(os, indent);
        os << indent << "Largest possible field representation: ";
        RepresentationDescriptorConstPointer representation;
        if (this->canReportRepresentation())
          representation = this->getLargestPossibleRepresentation();
        if (representation.IsNotNull())
        {
          os << std::endl;
          representation->Print(os, 0);
        }
        else
          os << "none";
        os << std::endl;
      }

    private:
      RegistrationKernelBase(const Self &) = delete;
      void operator=(const Self &) = delete;
    };
  } // namespace core
} // namespace cvn

#endif
