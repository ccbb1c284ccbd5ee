/*
 * Turns a kernel that maps output space to input space by a displacement field into a transform
 * that maps the other way. The functor only stores the kernel and the search settings; the work
 * starts with generateTransform, which lets the helper invert the field and then borrows the
 * static attachNullAwareInterpolator of the model-based functor to finish the result. Settings
 * changed between two calls therefore affect the second result and leave the first alone.
 */
#ifndef cvnFieldByFieldInversionFunctor_h
#define cvnFieldByFieldInversionFunctor_h

#include <cstdint>

#include "cvnFieldByFieldInversionFunctorHelper.h"
#include "cvnFieldByModelInversionFunctor.h"
#include "cvnTransformGenerationFunctor.h"

namespace cvn
{
  namespace core
  {
    namespace functors
    {
      /** Generates the inverse of a kernel whose model is a field transform:
       *  the field inverted on its own grid (the in-field representation is
       *  held and printed, not used), with a null-aware interpolator and the
       *  functor's null point settings. Every call generates anew. */
      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      class FieldByFieldInversionFunctor : public TransformGenerationFunctor<VInputDimensions, VOutputDimensions>
      {
      public:
        using Self = FieldByFieldInversionFunctor<VInputDimensions, VOutputDimensions>;
        using Superclass = TransformGenerationFunctor<VInputDimensions, VOutputDimensions>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(FieldByFieldInversionFunctor, TransformGenerationFunctor);

        using typename Superclass::TransformPointer;
        using typename Superclass::InFieldRepresentationType;
        using SourceKernelType = RegistrationKernel<VOutputDimensions, VInputDimensions>;
        using SourceKernelConstPointer = typename SourceKernelType::ConstPointer;
        using HelperType = FieldByFieldInversionFunctorHelper<VInputDimensions, VOutputDimensions>;

        /** Plain construction; neither argument is checked here (a missing
         *  kernel fails at generation). */
        static Pointer New(const SourceKernelType *pSourceKernel,
                           const InFieldRepresentationType *pInFieldRepresentation)
        {
          // ITK objects are born with a count of one and the smart pointer adds another.
          // UnRegister gives the first back, so the returned pointer is the sole owner; without it
          // the functor would never be freed.
          Pointer functor = new Self(pSourceKernel, pInFieldRepresentation);
          functor->UnRegister();
          return functor;
        }

        ::itk::LightObject::Pointer CreateAnother() const override
        {
          // The new functor shares the kernel and is given the same representation, while
          // iteration count and stop value are copied by hand because New does not take them.
          Pointer another = New(m_SourceKernel, this->getInFieldRepresentation());
          another->setNumberOfIterations(m_NumberOfIterations);
          another->setStopValue(m_StopValue);
          return another.GetPointer();
        }

        void setNumberOfIterations(std::uint64_t count) { m_NumberOfIterations = count; }
        std::uint64_t getNumberOfIterations() const { return m_NumberOfIterations; }
        void setStopValue(double value) { m_StopValue = value; }
        double getStopValue() const { return m_StopValue; }

        const SourceKernelType *getSourceKernel() const { return m_SourceKernel.GetPointer(); }

        // Throws the helper's framework exception if the kernel is null or has no field transform
        // as its model.
        TransformPointer generateTransform() const override
        {
          // The representation is handed over for the signature's sake; the size and position of
          // the result come from the source field.
          typename HelperType::FieldTransformPointer transform = HelperType::generate(
            m_SourceKernel, this->getInFieldRepresentation(), m_StopValue, static_cast<unsigned int>(m_NumberOfIterations));
          // Dereferencing is sound because the helper returns a new transform or throws. The call
          // compiles because both functors generate the same type, a field transform from
          // VInputDimensions to VOutputDimensions.
          FieldByModelInversionFunctor<VInputDimensions, VOutputDimensions>::attachNullAwareInterpolator(
            *transform, this->getNullPointUsage(), this->getNullPoint());
          // The returned base class pointer takes its own reference before the local one is
          // released.
          return transform.GetPointer();
        }

      protected:
        FieldByFieldInversionFunctor(const SourceKernelType *pSourceKernel,
                                     const InFieldRepresentationType *pInFieldRepresentation)
          : Superclass(pInFieldRepresentation), m_SourceKernel(pSourceKernel)
        {
        }

        ~FieldByFieldInversionFunctor() override { m_SourceKernel = nullptr; }

        void PrintSelf(std::ostream &os, ::itk::Indent indent) const override
        {
          Superclass::PrintSelf(os, indent);
          os << indent << "Number of iterations: " << m_NumberOfIterations << std::endl;
          os << indent << "Stop value: " << m_StopValue << std::endl;
          // The nested print starts at indent 0, so the kernel's text begins at the left margin. A
          // null kernel is a legal state here and is printed as such.
          os << indent << "Source field kernel: ";
          if (m_SourceKernel.IsNotNull())
            m_SourceKernel->Print(os, 0);
          else
            os << "(null)";
          os << std::endl;
        }

      private:
        // A counted reference to a const kernel: it stays alive as long as the functor and is not
        // changed through it.
        SourceKernelConstPointer m_SourceKernel;
        std::uint64_t m_NumberOfIterations = 20;
        double m_StopValue = 0.0;

        FieldByFieldInversionFunctor(const Self &) = delete;
        void operator=(const Self &) = delete;
      };
    } // namespace functors
  } // namespace core
} // namespace cvn

#endif
