/*
 * Samples the inverse of an arbitrary transform model into a displacement field and returns it as
 * a transform. Construction only stores the model and the representation; generateTransform passes
 * them with the search settings to the helper, then sets up null handling on the result. That last
 * step is a public static method without functor state, so the field-based inversion functor uses
 * it as well. Interpolator and transform must agree on the null point, which is why both are
 * configured in one place.
 */
#ifndef cvnFieldByModelInversionFunctor_h
#define cvnFieldByModelInversionFunctor_h

#include <cstdint>

#include "cvnFieldByModelInversionFunctorHelper.h"
#include "cvnNULLVectorAwareLinearInterpolateImageFunction.h"
#include "cvnTransformGenerationFunctor.h"

namespace cvn
{
  namespace core
  {
    namespace functors
    {
      /** Generates the displacement field of the inverse of a transform model
       *  on the grid of the in-field representation (iterative search). The
       *  generated field transform gets a null-aware interpolator and the
       *  functor's null point settings. Nothing is cached: every call
       *  generates anew. */
      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      class FieldByModelInversionFunctor : public TransformGenerationFunctor<VInputDimensions, VOutputDimensions>
      {
      public:
        using Self = FieldByModelInversionFunctor<VInputDimensions, VOutputDimensions>;
        using Superclass = TransformGenerationFunctor<VInputDimensions, VOutputDimensions>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(FieldByModelInversionFunctor, TransformGenerationFunctor);

        using typename Superclass::TransformPointer;
        using typename Superclass::InFieldRepresentationType;
        using SourceTransformModelType = ::itk::Transform<double, VOutputDimensions, VInputDimensions>;
        using SourceTransformModelConstPointer = typename SourceTransformModelType::ConstPointer;
        using HelperType = FieldByModelInversionFunctorHelper<VOutputDimensions, VInputDimensions>;
        using FieldTransformType = typename HelperType::FieldTransformType;
        using InterpolatorType =
          ::itk::cvn::NULLVectorAwareLinearInterpolateImageFunction<typename FieldTransformType::GenericVectorFieldType,
                                                                    double>;

        /** Plain construction; neither argument is checked here. */
        static Pointer New(const SourceTransformModelType *pTransformModel,
                           const InFieldRepresentationType *pInFieldRepresentation)
        {
          // The raw object already counts one reference and the smart pointer adds a second;
          // UnRegister drops the first, leaving the caller's pointer as the only owner.
          Pointer functor = new Self(pTransformModel, pInFieldRepresentation);
          functor->UnRegister();
          return functor;
        }

        ::itk::LightObject::Pointer CreateAnother() const override
        {
          // Model and representation are passed on as pointers, not cloned, so both functors work
          // from the same model object. The search settings are not constructor arguments and have
          // to be set afterwards.
          Pointer another = New(m_TransformModel, this->getInFieldRepresentation());
          another->setNumberOfIterations(m_NumberOfIterations);
          another->setStopValue(m_StopValue);
          return another.GetPointer();
        }

        // Takes effect at the next generateTransform; transforms already returned stay as they
        // are.
        void setNumberOfIterations(std::uint64_t count) { m_NumberOfIterations = count; }
        std::uint64_t getNumberOfIterations() const { return m_NumberOfIterations; }
        void setStopValue(double value) { m_StopValue = value; }
        double getStopValue() const { return m_StopValue; }

        const SourceTransformModelType *getTransformModel() const { return m_TransformModel.GetPointer(); }

        TransformPointer generateTransform() const override
        {
          // The message depends on the debug flag of this one object, which ITK leaves off by
          // default; the generation itself does not.
          if (this->GetDebug())
          {
            cvnLogInfoObjMacro("Generate field by model inversion");
          }
          // The dimensions are swapped on the way to the helper. For a functor with input 2 and
          // output 3, the model maps 3 to 2 dimensions, the helper is instantiated as <3, 2>, and
          // the generated field transform maps 2 to 3 on a two-dimensional grid. The helper tests
          // the representation before it runs the source, so if model and representation are both
          // missing, the error names the representation.
          typename FieldTransformType::Pointer transform =
            HelperType::generate(m_TransformModel,
                                 this->getInFieldRepresentation(),
                                 m_StopValue,
                                 static_cast<unsigned int>(m_NumberOfIterations));
          // The helper delivers a transform with a field but without the functor's null settings,
          // so this has to follow each generation.
          attachNullAwareInterpolator(*transform, this->getNullPointUsage(), this->getNullPoint());
          return transform.GetPointer();
        }

        /** Gives a generated field transform the null-aware interpolator and
         *  the null point settings (in this order). */
        static void attachNullAwareInterpolator(FieldTransformType &transform,
                                                bool useNullPoint,
                                                const typename Superclass::NullPointType &nullPoint)
        {
          // Each transform gets an interpolator of its own, so later changes to one result do not
          // reach another.
          typename InterpolatorType::Pointer interpolator = InterpolatorType::New();
          interpolator->SetUseNullVector(useNullPoint);
          // Point and pixel are different ITK types, so the coordinates are copied one by one.
          // With three output dimensions and the default null point, all three components become
          // the lowest finite double. The loop fills the whole vector, so no component is left
          // uninitialised.
          typename InterpolatorType::PixelType nullVector;
          for (unsigned int i = 0; i < VOutputDimensions; ++i)
            nullVector[i] = nullPoint[i];
          // The value is set even when useNullPoint is false; the flag alone decides whether it is
          // used.
          interpolator->SetNullVector(nullVector);
          // The interpolator is complete before the transform receives it.
          transform.SetInterpolator(interpolator);
          // The transform gets the same flag and point as its interpolator. If one is changed
          // later, change the other too, or they will disagree on which vectors are null.
          transform.SetUseNullPoint(useNullPoint);
          transform.SetNullPoint(nullPoint);
        }

      protected:
        FieldByModelInversionFunctor(const SourceTransformModelType *pTransformModel,
                                     const InFieldRepresentationType *pInFieldRepresentation)
          : Superclass(pInFieldRepresentation), m_TransformModel(pTransformModel)
        {
        }

        // Gives up this functor's reference; the model lives on if others still hold it.
        ~FieldByModelInversionFunctor() override { m_TransformModel = nullptr; }

        void PrintSelf(std::ostream &os, ::itk::Indent indent) const override
        {
          Superclass::PrintSelf(os, indent);
          os << indent << "Number of iterations: " << m_NumberOfIterations << std::endl;
          os << indent << "Stop value: " << m_StopValue << std::endl;
          // The model prints itself from indent 0, not below this functor's indent, and a missing
          // model is written as "(null)".
          os << indent << "Transform model: ";
          if (m_TransformModel.IsNotNull())
            m_TransformModel->Print(os, 0);
          else
            os << "(null)";
          os << std::endl;
        }

      private:
        // Const and reference-counted: generation reads the model, and the caller may drop its own
        // pointer after New.
        SourceTransformModelConstPointer m_TransformModel;
        // Defaults that hold until the setters are called; CreateAnother carries changed values
        // over.
        std::uint64_t m_NumberOfIterations = 20;
        double m_StopValue = 0.0;

        // Copying is barred because a reference-counted object must not be duplicated by value;
        // use CreateAnother instead.
        FieldByModelInversionFunctor(const Self &) = delete;
        void operator=(const Self &) = delete;
      };
    } // namespace functors
  } // namespace core
} // namespace cvn

#endif
