#ifndef cvnFieldDecomposer_h
#define cvnFieldDecomposer_h

#include "itkDisplacementFieldTransform.h"
#include "itkGenericVectorFieldTransform.h"
#include "itkImage.h"
#include "itkTransform.h"
#include "itkVector.h"

#include "cvnExceptionObject.h"

namespace cvn
{
  namespace core
  {
    /** Gives the displacement field behind a field-based transform. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class FieldDecomposer
    {
    public:
      using TransformType = ::itk::Transform<double, VInputDimensions, VOutputDimensions>;
      using FieldType = ::itk::Image<::itk::Vector<double, VOutputDimensions>, VInputDimensions>;
      using FieldConstPointer = typename FieldType::ConstPointer;

      /** True and field set to the transform's own field (no copy) for a field
       *  transform; false and field unchanged for any other transform. A null
       *  transform throws a framework exception. */
      static bool decomposeTransform(const TransformType *pTransform, FieldConstPointer &field)
      {
        if (!pTransform)
          cvnExceptionStaticMacro(ExceptionObject,
                                  "Error decomposing field of transform. Passed kernel pointer is NULL.");

        if constexpr (VInputDimensions == VOutputDimensions)
        {
          using DisplacementFieldTransformType = ::itk::DisplacementFieldTransform<double, VInputDimensions>;
          if (const auto *fieldTransform = dynamic_cast<const DisplacementFieldTransformType *>(pTransform))
          {
            field = fieldTransform->GetDisplacementField();
            return true;
          }
        }
        using GenericFieldTransformType =
          ::itk::GenericVectorFieldTransform<double, VInputDimensions, VOutputDimensions>;
        if (const auto *fieldTransform = dynamic_cast<const GenericFieldTransformType *>(pTransform))
        {
          field = fieldTransform->GetDisplacementField();
          return true;
        }
        return false;
      }
    };
  } // namespace core
} // namespace cvn

#endif
