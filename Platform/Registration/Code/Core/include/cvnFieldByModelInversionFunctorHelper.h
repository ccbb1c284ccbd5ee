#ifndef cvnFieldByModelInversionFunctorHelper_h
#define cvnFieldByModelInversionFunctorHelper_h

#include "itkGenericVectorFieldTransform.h"
#include "itkTransform.h"

#include "cvnExceptionObject.h"
#include "cvnFieldRepresentationDescriptor.h"
#include "cvnIterativeInverseTransformToDisplacementFieldSource.h"

namespace cvn
{
  namespace core
  {
    namespace functors
    {
      /** Runs the iterative inverse field source for a transform model on the
       *  grid of a field representation and wraps the field in a field
       *  transform. */
      template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
      class FieldByModelInversionFunctorHelper
      {
      public:
        using TransformType = ::itk::Transform<double, VInputDimensions, VOutputDimensions>;
        using FieldTransformType = ::itk::GenericVectorFieldTransform<double, VOutputDimensions, VInputDimensions>;
        using FieldTransformPointer = typename FieldTransformType::Pointer;
        using FieldType = typename FieldTransformType::GenericVectorFieldType;
        using RepresentationType = FieldRepresentationDescriptor<VOutputDimensions>;

        /** A null representation throws a framework exception (there is no
         *  grid to generate on); a null model raises the source's "Transform
         *  is missing.". */
        static FieldTransformPointer generate(const TransformType *pTransformModel,
                                              const RepresentationType *pInFieldRepresentation,
                                              double stopValue,
                                              unsigned int numberOfIterations)
        {
          if (!pInFieldRepresentation)
            cvnExceptionStaticMacro(ExceptionObject,
                                    "Error. Cannot generate inverse field. No field representation given.");

          using SourceType = ::itk::cvn::IterativeInverseTransformToDisplacementFieldSource<FieldType, double>;
          typename SourceType::Pointer source = SourceType::New();
          source->SetTransform(pTransformModel);
          source->SetSpacing(pInFieldRepresentation->getSpacing());
          source->SetOrigin(pInFieldRepresentation->getOrigin());
          source->SetDirection(pInFieldRepresentation->getDirection());
          source->SetSize(pInFieldRepresentation
                            ->getRepresentedLocalImageRegion(pInFieldRepresentation->getOrigin(),
                                                             pInFieldRepresentation->getDirection())
                            .GetSize());
          source->SetNumberOfIterations(numberOfIterations);
          source->SetStopValue(stopValue);

          typename FieldType::Pointer field = source->GetOutput();
          source->Update();

          FieldTransformPointer transform = FieldTransformType::New();
          transform->SetDisplacementField(field);
          return transform;
        }
      };
    } // namespace functors
  } // namespace core
} // namespace cvn

#endif
