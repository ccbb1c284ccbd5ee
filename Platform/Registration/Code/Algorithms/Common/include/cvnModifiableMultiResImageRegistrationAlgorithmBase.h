#ifndef cvnModifiableMultiResImageRegistrationAlgorithmBase_h
#define cvnModifiableMultiResImageRegistrationAlgorithmBase_h

#include "cvnMultiResImageRegistrationAlgorithmBase.h"
#include "cvnMultiResRegistrationAlgorithmSetterInterface.h"
#include "cvnMultiResScheduleSetterInterface.h"

namespace cvn
{
  namespace algorithm
  {
    /** A multi-resolution image algorithm base whose level count and schedules
     *  callers may set. */
    template <class TMovingImage, class TTargetImage, class TPyramidesPolicy>
    class ModifiableMultiResImageRegistrationAlgorithmBase
      : public MultiResImageRegistrationAlgorithmBase<TMovingImage, TTargetImage, TPyramidesPolicy>,
        public facet::MultiResScheduleSetterInterface,
        public facet::MultiResRegistrationAlgorithmSetterInterface
    {
    public:
      using Superclass = MultiResImageRegistrationAlgorithmBase<TMovingImage, TTargetImage, TPyramidesPolicy>;
      using ScheduleType = MultiResRegistrationAlgorithmBase::ScheduleType;

      void setResolutionLevels(unsigned int levels) override
      {
        MultiResRegistrationAlgorithmBase::setResolutionLevels(levels);
      }

      void setSchedule(const ScheduleType &movingSchedule, const ScheduleType &targetSchedule) override
      {
        MultiResRegistrationAlgorithmBase::setSchedule(movingSchedule, targetSchedule);
      }

      /** The same schedule for both images, through the two-schedule form (so
       *  an override of that one governs this one too). */
      void setSchedule(const ScheduleType &schedule) override { this->setSchedule(schedule, schedule); }

      ~ModifiableMultiResImageRegistrationAlgorithmBase() override = default;

    protected:
      ModifiableMultiResImageRegistrationAlgorithmBase() = default;
    };
  } // namespace algorithm
} // namespace cvn

#endif
