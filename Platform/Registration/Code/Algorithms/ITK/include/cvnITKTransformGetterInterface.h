/*
 * Abstract facet that lets a caller holding an algorithm reach its transform as the ITK base type,
 * templated on scalar type and dimensions, without knowing the concrete transform class.
 */
#ifndef cvnITKTransformGetterInterface_h
#define cvnITKTransformGetterInterface_h

#include "itkTransform.h"

namespace cvn
{
  namespace algorithm
  {
    namespace facet
    {
      /** Reaches an algorithm's ITK transform model. */
      template <class TScalar, unsigned int VInputDimensions, unsigned int VOutputDimensions>
      class ITKTransformGetterInterface
      {
      public:
        using TransformBaseType = ::itk::Transform<TScalar, VInputDimensions, VOutputDimensions>;

        virtual TransformBaseType *getTransformModel() = 0;
        virtual const TransformBaseType *getTransformModel() const = 0;

        // Virtual, so deleting through a pointer to this facet runs the implementing class's
        // destructor.
        virtual ~ITKTransformGetterInterface() = default;
      };
    } // namespace facet
  } // namespace algorithm
} // namespace cvn

#endif
