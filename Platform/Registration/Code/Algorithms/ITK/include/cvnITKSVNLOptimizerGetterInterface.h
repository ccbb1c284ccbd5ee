#ifndef cvnITKSVNLOptimizerGetterInterface_h
#define cvnITKSVNLOptimizerGetterInterface_h

#include "cvnITKSVNLOptimizerControlInterface.h"

namespace cvn
{
  namespace algorithm
  {
    namespace facet
    {
      /** Reaches an algorithm's single-valued non-linear optimizer control. */
      class ITKSVNLOptimizerGetterInterface
      {
      public:
        using OptimizerControlType = itk::ITKSVNLOptimizerControlInterface;

        virtual OptimizerControlType *getITKOptimizerControl() = 0;
        virtual const OptimizerControlType *getITKOptimizerControl() const = 0;

        virtual ~ITKSVNLOptimizerGetterInterface() = default;
      };
    } // namespace facet
  } // namespace algorithm
} // namespace cvn

#endif
