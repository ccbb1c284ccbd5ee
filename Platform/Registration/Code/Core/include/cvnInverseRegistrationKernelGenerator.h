#ifndef cvnInverseRegistrationKernelGenerator_h
#define cvnInverseRegistrationKernelGenerator_h

#include <sstream>

#include "itkObject.h"

#include "cvnDefaultNullPoint.h"
#include "cvnMissingProviderException.h"
#include "cvnPreCachedRegistrationKernel.h"

namespace cvn
{
  namespace core
  {
    /** Derives the inverse of a mapping kernel.
     *
     *  So far it inverts the kernels whose transform model has an analytic
     *  inverse (ITK's GetInverseTransform): the result is a pre-cached kernel
     *  holding that inverse. Every other kernel (field models, singular
     *  matrices, null kernels) finds no responsible inverter: a
     *  MissingProviderException, never a wrong kernel. */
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

      void setNullPoint(const NullPointType &point)
      {
        if (point != m_NullPoint)
        {
          m_NullPoint = point;
          this->Modified();
        }
      }
      const NullPointType &getNullPoint() const { return m_NullPoint; }

      void setNullPointUsage(bool use)
      {
        if (use != m_UseNullPoint)
        {
          m_UseNullPoint = use;
          this->Modified();
        }
      }
      bool getNullPointUsage() const { return m_UseNullPoint; }

      /** The inverse of kernel. The representations describe the grids of a
       *  field inversion; an analytic inverse needs neither. */
      InverseKernelBasePointer generateInverse(const KernelBaseType &kernel,
                                               const FieldRepresentationType * /*pFieldRepresentation*/,
                                               const InverseFieldRepresentationType * /*pInverseFieldRepresentation*/) const
      {
        using SourceKernelType = RegistrationKernel<VInputDimensions, VOutputDimensions>;
        using InverseKernelType = PreCachedRegistrationKernel<VOutputDimensions, VInputDimensions>;
        using InverseTransformType = typename InverseKernelType::TransformType;

        if (const auto *source = dynamic_cast<const SourceKernelType *>(&kernel))
        {
          const auto *model = source->getTransformModel();
          if (model)
          {
            typename SourceKernelType::TransformType::InverseTransformBasePointer inverse =
              model->GetInverseTransform();
            if (auto *typedInverse = dynamic_cast<InverseTransformType *>(inverse.GetPointer()))
            {
              typename InverseKernelType::Pointer result = InverseKernelType::New();
              result->setTransformModel(typedInverse);
              return result.GetPointer();
            }
          }
        }

        std::ostringstream message;
        message << "No responsible inverter available for given kernel. Kernel:";
        kernel.Print(message);
        MissingProviderException exception(logbook::sourceFileText(__FILE__), __LINE__, message.str(), "unkown");
        logThrownException(exception);
        throw exception;
      }

    protected:
      InverseRegistrationKernelGenerator() : m_NullPoint(getDefaultNullPoint<VInputDimensions>()) {}
      ~InverseRegistrationKernelGenerator() override = default;

      void PrintSelf(std::ostream &os, ::itk::Indent indent) const override
      {
        Superclass::PrintSelf(os, indent);
        os << indent << "Null point: " << m_NullPoint << std::endl;
        os << indent << "Null point usage: " << m_UseNullPoint << std::endl;
      }

    private:
      NullPointType m_NullPoint;
      bool m_UseNullPoint = false;

      InverseRegistrationKernelGenerator(const Self &) = delete;
      void operator=(const Self &) = delete;
    };
  } // namespace core
} // namespace cvn

#endif
