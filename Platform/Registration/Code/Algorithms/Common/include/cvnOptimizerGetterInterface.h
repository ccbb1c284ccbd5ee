#ifndef cvnOptimizerGetterInterface_h
#define cvnOptimizerGetterInterface_h

#include "cvnOptimizerControlInterface.h"

namespace cvn
{
  namespace algorithm
  {
    namespace facet
    {
      /** Reaches an algorithm's optimizer control as its generic interface. */
      class OptimizerGetterInterface
      {
      public:
        virtual OptimizerControlInterface *getOptimizerControl() = 0;
        virtual const OptimizerControlInterface *getOptimizerControl() const = 0;

        virtual ~OptimizerGetterInterface() = default;
      };
    } // namespace facet
  } // namespace algorithm
} // namespace cvn

#endif
