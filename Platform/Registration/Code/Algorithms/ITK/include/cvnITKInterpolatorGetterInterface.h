/*
 * Gives access to an algorithm's interpolator through ITK's common interpolator base class, so
 * that callers depend on the image and coordinate types but not on the interpolation scheme.
 */
#ifndef cvnITKInterpolatorGetterInterface_h
#define cvnITKInterpolatorGetterInterface_h

#include "itkInterpolateImageFunction.h"

namespace cvn
{
  namespace algorithm
  {
    namespace facet
    {
      /** Reaches an algorithm's ITK interpolator. */
      template <class TInputImage, class TCoordRep>
      class ITKInterpolatorGetterInterface
      {
      public:
        using InterpolatorBaseType = ::itk::InterpolateImageFunction<TInputImage, TCoordRep>;

        // The const overload serves callers that only inspect the interpolator; changing it takes
        // the non-const overload and a non-const algorithm.
        virtual const InterpolatorBaseType *getInterpolator() const = 0;
        virtual InterpolatorBaseType *getInterpolator() = 0;

        virtual ~ITKInterpolatorGetterInterface() = default;
      };
    } // namespace facet
  } // namespace algorithm
} // namespace cvn

#endif
