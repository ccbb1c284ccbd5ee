#ifndef cvnMultiResScheduleSetterInterface_h
#define cvnMultiResScheduleSetterInterface_h

#include "itkArray2D.h"

namespace cvn
{
  namespace algorithm
  {
    namespace facet
    {
      /** Public schedule setters of a multi-resolution algorithm. */
      class MultiResScheduleSetterInterface
      {
      public:
        using ScheduleType = ::itk::Array2D<unsigned int>;

        /** The same schedule for moving and target image. */
        virtual void setSchedule(const ScheduleType &schedule) = 0;
        virtual void setSchedule(const ScheduleType &movingSchedule, const ScheduleType &targetSchedule) = 0;

        virtual ~MultiResScheduleSetterInterface() = default;
      };
    } // namespace facet
  } // namespace algorithm
} // namespace cvn

#endif
