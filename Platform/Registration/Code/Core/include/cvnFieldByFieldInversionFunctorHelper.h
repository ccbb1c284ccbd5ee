/*
 * Computes an inverse displacement field with an ITK filter and wraps it in a new field transform.
 * The one static method checks the kernel, runs the filter at once and returns a result that no
 * longer needs the filter. No state is kept between calls, so each call builds its own filter,
 * field and transform.
 */
#ifndef cvnFieldByFieldInversionFunctorHelper_h
#define cvnFieldByFieldInversionFunctorHelper_h

#include "itkGenericVectorFieldTransform.h"
#include "itkIterativeInverseDisplacementFieldImageFilter.h"

#include "cvnExceptionObject.h"
#include "cvnFieldRepresentationDescriptor.h"
#include "cvnRegistrationKernel.h"

namespace cvn
{
  namespace core
  {
    namespace functors
    {
      /** Inverts the displacement field of a kernel whose model is a field
       *  transform with ITK's iterative inverse field filter. The inverse lies
       *  on the source field's grid; the representation is not consulted. */
      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      class FieldByFieldInversionFunctorHelper
      {
      public:
        using SourceKernelType = RegistrationKernel<VOutputDimensions, VInputDimensions>;
        using SourceFieldTransformType =
          ::itk::GenericVectorFieldTransform<double, VOutputDimensions, VInputDimensions>;
        using FieldTransformType = ::itk::GenericVectorFieldTransform<double, VInputDimensions, VOutputDimensions>;
        using FieldTransformPointer = typename FieldTransformType::Pointer;
        using FieldType = typename FieldTransformType::GenericVectorFieldType;
        using RepresentationType = FieldRepresentationDescriptor<VInputDimensions>;

        /** A null kernel, or one whose model is no field transform, throws a
         *  framework exception. */
        static FieldTransformPointer generate(const SourceKernelType *pSourceKernel,
                                              const RepresentationType * /*pInFieldRepresentation*/,
                                              double stopValue,
                                              unsigned int numberOfIterations)
        {
          // Two cases end in a null model here: no kernel at all, which the conditional catches
          // before getTransformModel is called, and a model of another class, for which the
          // pointer form of dynamic_cast yields null instead of throwing.
          const SourceFieldTransformType *model =
            pSourceKernel ? dynamic_cast<const SourceFieldTransformType *>(pSourceKernel->getTransformModel())
                          : nullptr;
          // A field transform can exist without a field, so that is tested too, before the filter
          // gets its input. The macro logs the exception before it throws.
          if (!model || !model->GetDisplacementField())
            cvnExceptionStaticMacro(ExceptionObject,
                                    "Error. Cannot generate inverted field. Passed source kernel has no "
                                    "DisplacementFieldTransform instance as transform model.");

          // The level is tested first so that the message is not put together when nobody will
          // read it.
          if (Logbook::isInfoEnabled())
            Logbook::write(::itk::LoggerBaseEnums::PriorityLevel::INFO,
                           "In " + logbook::sourceFileText(__FILE__) + ", line " + std::to_string(__LINE__) +
                             "\nGenerate field by field inversion\n");

          using FilterType = ::itk::IterativeInverseDisplacementFieldImageFilter<FieldType, FieldType>;
          // Input and output share FieldType, so the source's field must be convertible to the
          // field type of the inverse.
          typename FilterType::Pointer filter = FilterType::New();
          filter->SetInput(model->GetDisplacementField());
          filter->SetNumberOfIterations(numberOfIterations);
          filter->SetStopValue(stopValue);
          // The output object exists before the filter has run, and Update then fills it. Holding
          // it in a smart pointer keeps the field alive when the filter is released at the end of
          // the method.
          typename FieldType::Pointer field = filter->GetOutput();
          filter->Update();

          // The transform takes over the finished field; interpolator and null point are left to
          // the caller, which knows those settings.
          FieldTransformPointer transform = FieldTransformType::New();
          transform->SetDisplacementField(field);
          return transform;
        }
      };
    } // namespace functors
  } // namespace core
} // namespace cvn

#endif
