#ifndef cvnInverseRegistrationKernelGenerator_h
#define cvnInverseRegistrationKernelGenerator_h

#include <sstream>

#include "itkObject.h"

#include "cvnDefaultNullPoint.h"
#include "cvnKernelInverterStack.h"
#include "cvnMissingProviderException.h"

namespace cvn
{
  namespace core
  {
    /** Derives the inverse of a mapping kernel.
     *
     *  It inverts nothing itself: the topmost provider of the process-wide
     *  kernel-inverter stack that handles the kernel does (by default: any
     *  kernel with a transform model, analytically or lazily by field
     *  inversion, and null kernels). A kernel no provider handles raises a
     *  MissingProviderException ending with the kernel's printout. The
     *  inversion runs outside the stack's locks. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class InverseRegistrationKernelGenerator : public ::itk::Object
    {
    public:
      using Self = InverseRegistrationKernelGenerator<VInputDimensions, VOutputDimensions>;
      using Superclass = ::itk::Object;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      itkNewMacro(Self);
      itkTypeMacro(InverseRegistrationKernelGenerator, ::itk::Object);

      using KernelBaseType = RegistrationKernelBase<VInputDimensions, VOutputDimensions>;
      using InverseKernelBaseType = RegistrationKernelBase<VOutputDimensions, VInputDimensions>;
      using InverseKernelBasePointer = typename InverseKernelBaseType::Pointer;
      using FieldRepresentationType = FieldRepresentationDescriptor<VInputDimensions>;
      using InverseFieldRepresentationType = FieldRepresentationDescriptor<VOutputDimensions>;
      using NullPointType = ::itk::Point<double, VInputDimensions>;
      using StaticStackType = typename KernelInverterStack<VInputDimensions, VOutputDimensions>::StaticStackType;

      virtual void setNullPoint(const NullPointType &point)
      {
        cvnLogDebugObjMacro("setting NullPoint to " << point);
        if (!isSamePoint(point, m_NullPoint))
        {
          m_NullPoint = point;
          this->Modified();
        }
      }
      virtual const NullPointType &getNullPoint() const
      {
        cvnLogDebugObjMacro("returning NullPoint of " << m_NullPoint);
        return m_NullPoint;
      }

      virtual void setNullPointUsage(bool use)
      {
        cvnLogDebugObjMacro("setting NullPointUsage to " << use);
        if (use != m_UseNullPoint)
        {
          m_UseNullPoint = use;
          this->Modified();
        }
      }
      virtual bool getNullPointUsage() const
      {
        cvnLogDebugObjMacro("returning NullPointUsage of " << m_UseNullPoint);
        return m_UseNullPoint;
      }

      /** The inverse of kernel. pFieldRepresentation tells where the kernel is
       *  defined, pInverseFieldRepresentation the grid of an inverse field
       *  (needed only when there is no analytic inverse); both may be null. */
      InverseKernelBasePointer generateInverse(const KernelBaseType &kernel,
                                               const FieldRepresentationType *pFieldRepresentation,
                                               const InverseFieldRepresentationType *pInverseFieldRepresentation) const
      {
        const auto *provider = StaticStackType::getProvider(kernel);
        if (!provider)
        {
          std::ostringstream message;
          message << "No responsible inverter available for given kernel. Kernel:";
          kernel.Print(message, 0);
          cvnExceptionInstanceMacro(MissingProviderException, message.str());
        }
        return provider->invertKernel(
          kernel, pFieldRepresentation, pInverseFieldRepresentation, m_UseNullPoint, m_NullPoint);
      }

    protected:
      InverseRegistrationKernelGenerator() : m_NullPoint(getDefaultNullPoint<VInputDimensions>()) {}
      ~InverseRegistrationKernelGenerator() override = default;

    private:
      NullPointType m_NullPoint;
      bool m_UseNullPoint = false;

      InverseRegistrationKernelGenerator(const Self &) = delete;
      void operator=(const Self &) = delete;
    };
  } // namespace core
} // namespace cvn

#endif
