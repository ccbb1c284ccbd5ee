/*
 * Turns a registration kernel into one that maps the opposite way, with input and output
 * dimensions swapped. invertKernel casts the source to the kernel type that canHandleRequest tests
 * for, then asks its transform model for an inverse. If that gives a usable transform, it is
 * wrapped and returned at once. Otherwise the result is an inverting kernel that receives the
 * source and a functor carrying the grid, iteration settings and null point. Calls change no
 * member of the inverter.
 */
#ifndef cvnDefaultKernelInverter_h
#define cvnDefaultKernelInverter_h

#include <cstdint>
#include <sstream>
#include <string>

#include "itkGenericVectorFieldTransform.h"

#include "cvnFieldByFieldInversionFunctor.h"
#include "cvnFieldByModelInversionFunctor.h"
#include "cvnInvertingRegistrationKernel.h"
#include "cvnPreCachedRegistrationKernel.h"
#include "cvnRegistrationKernelInverterBase.h"
#include "cvnServiceException.h"

namespace cvn
{
  namespace core
  {
    /** Inverts every kernel whose mapping is a transform model: an analytic
     *  inverse becomes a pre-cached kernel at once; without one the result is
     *  an inverting kernel that generates the inverse field on first use (field
     *  by field for a field model, field by model otherwise), on the grid of
     *  the inverse field representation, which is then required. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class DefaultKernelInverter : public RegistrationKernelInverterBase<VInputDimensions, VOutputDimensions>
    {
    public:
      using Self = DefaultKernelInverter<VInputDimensions, VOutputDimensions>;
      using Superclass = RegistrationKernelInverterBase<VInputDimensions, VOutputDimensions>;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      // Instances come from New(), since the constructor is protected; ITK's object factories are
      // consulted first, and the result is reference counted.
      itkNewMacro(Self);
      itkTypeMacro(DefaultKernelInverter, RegistrationKernelInverterBase);

      using typename Superclass::KernelBaseType;
      using typename Superclass::InverseKernelBasePointer;
      using typename Superclass::FieldRepresentationType;
      using typename Superclass::InverseFieldRepresentationType;
      using typename Superclass::NullPointType;
      using KernelType = RegistrationKernel<VInputDimensions, VOutputDimensions>;
      using InverseTransformType = ::itk::Transform<double, VOutputDimensions, VInputDimensions>;
      using PreCachedInverseKernelType = PreCachedRegistrationKernel<VOutputDimensions, VInputDimensions>;
      using InvertingKernelType = InvertingRegistrationKernel<VOutputDimensions, VInputDimensions>;
      using FieldModelType = ::itk::GenericVectorFieldTransform<double, VInputDimensions, VOutputDimensions>;
      using FieldByFieldFunctorType = functors::FieldByFieldInversionFunctor<VOutputDimensions, VInputDimensions>;
      using FieldByModelFunctorType = functors::FieldByModelInversionFunctor<VOutputDimensions, VInputDimensions>;

      // Static, so the name can be had without an instance. The dimensions keep instantiations
      // apart: 3 and 2 give "DefaultKernelInverter<3,2>".
      static std::string getStaticProviderName()
      {
        std::ostringstream name;
        name << "DefaultKernelInverter<" << VInputDimensions << "," << VOutputDimensions << ">";
        return name.str();
      }

      bool canHandleRequest(const KernelBaseType &kernel) const override
      {
        // Tests only the kernel's type and dimensions, not whether an inverse can be had. A kernel
        // accepted here can still make invertKernel throw when it has no analytic inverse and no
        // inverse field representation is passed.
        return dynamic_cast<const KernelType *>(&kernel) != nullptr;
      }

      std::string getProviderName() const override { return getStaticProviderName(); }

      std::string getDescription() const override
      {
        std::ostringstream description;
        description << "DefaultKernelInverter, InputDimension: " << VInputDimensions
                    << ", OutputDimension: " << VOutputDimensions << ".";
        return description.str();
      }

      InverseKernelBasePointer invertKernel(const KernelBaseType &kernel,
                                            const FieldRepresentationType * /*pFieldRepresentation*/,
                                            const InverseFieldRepresentationType *pInverseFieldRepresentation,
                                            bool useNullPoint,
                                            NullPointType nullPoint) const override
      {
        // The pointer form of the cast gives null for a foreign kernel, where a reference cast
        // would throw std::bad_cast, so the failure can be reported as a ServiceException.
        const KernelType *source = dynamic_cast<const KernelType *>(&kernel);
        if (!source)
          cvnExceptionInstanceMacro(ServiceException,
                                    "Error: cannot invert kernel. Reason: cannot cast to RegistrationKernel: "
                                      << static_cast<const void *>(source));

        // A lazy source generates its model here.
        const typename KernelType::TransformType *model = source->getTransformModel();
        // Held in a smart pointer because the inverse may be a newly created object with no other
        // owner; a raw pointer would dangle after this statement.
        typename KernelType::TransformType::InverseTransformBasePointer inverse =
          model ? model->GetInverseTransform() : nullptr;
        // Casting null gives null, so a missing model, a model without an inverse and an inverse
        // of another transform type all fall through to the numeric path.
        if (auto *typedInverse = dynamic_cast<InverseTransformType *>(inverse.GetPointer()))
        {
          typename PreCachedInverseKernelType::Pointer result = PreCachedInverseKernelType::New();
          // On this path the field representation and the null point arguments have no effect.
          result->setTransformModel(typedInverse);
          return result.GetPointer();
        }

        // Checked only here because an analytic inverse needs no grid; testing earlier would
        // reject kernels that can be inverted without one.
        if (!pInverseFieldRepresentation)
          cvnExceptionInstanceMacro(ServiceException,
                                    "Error: cannot invert kernel. Reason: pInverseFieldRepresentation not present.");

        typename InvertingKernelType::Pointer result = InvertingKernelType::New();
        result->setSourceKernel(source);

        typename functors::TransformGenerationFunctor<VOutputDimensions, VInputDimensions>::Pointer functor;
        // Matches only a field transform in double with the source's own dimensions. The field
        // functor is built from the whole source kernel, the other one from the model alone.
        if (dynamic_cast<const FieldModelType *>(model))
        {
          typename FieldByFieldFunctorType::Pointer byField =
            FieldByFieldFunctorType::New(source, pInverseFieldRepresentation);
          // The iteration settings go in through the concrete functor type, before the pointer is
          // narrowed to the common base that both branches share.
          byField->setNumberOfIterations(m_FunctorIterationCount);
          byField->setStopValue(m_FunctorStopValue);
          functor = byField.GetPointer();
        }
        else
        {
          typename FieldByModelFunctorType::Pointer byModel =
            FieldByModelFunctorType::New(model, pInverseFieldRepresentation);
          byModel->setNumberOfIterations(m_FunctorIterationCount);
          byModel->setStopValue(m_FunctorStopValue);
          functor = byModel.GetPointer();
        }
        // Applies to whichever functor was chosen. The point is passed on even when useNullPoint
        // is false, so the flag alone tells the functor whether to use it.
        functor->setNullPointUsage(useNullPoint);
        functor->setNullPoint(nullPoint);
        result->setTransformFunctor(functor);
        return result.GetPointer();
      }

    protected:
      DefaultKernelInverter() = default;
      ~DefaultKernelInverter() override = default;

    private:
      // Handed to either functor on the numeric path. The class offers no setter, so each inverter
      // works with 20 iterations and a stop value of 0.0.
      std::uint64_t m_FunctorIterationCount = 20;
      double m_FunctorStopValue = 0.0;

      DefaultKernelInverter(const Self &) = delete;
      void operator=(const Self &) = delete;
    };
  } // namespace core
} // namespace cvn

#endif
