/*
 * Keeps the resolution level count and the moving and target schedules of a multi-resolution
 * registration. A schedule has one row per level and one column per image dimension. Callers
 * either ask for a number of levels and get a halving schedule, or pass both schedules themselves.
 * The three members change together under one mutex, and onScheduleChange() is called after it is
 * released.
 */
#include "cvnMultiResRegistrationAlgorithmBase.h"

#include "cvnExceptionObject.h"

namespace cvn
{
  namespace algorithm
  {
    // Zero levels with default schedules is the state until one of the setters has run.
    MultiResRegistrationAlgorithmBase::MultiResRegistrationAlgorithmBase() : m_ResolutionLevels(0) {}

    MultiResRegistrationAlgorithmBase::~MultiResRegistrationAlgorithmBase() = default;

    MultiResRegistrationAlgorithmBase::ScheduleType MultiResRegistrationAlgorithmBase::getMovingSchedule() const
    {
      // The copy for the caller is made while the lock is held. Two separate getter calls may
      // still straddle a change by another thread.
      std::lock_guard<std::mutex> lock(m_ScheduleMutex);
      return m_MovingSchedule;
    }

    MultiResRegistrationAlgorithmBase::ScheduleType MultiResRegistrationAlgorithmBase::getTargetSchedule() const
    {
      std::lock_guard<std::mutex> lock(m_ScheduleMutex);
      return m_TargetSchedule;
    }

    unsigned int MultiResRegistrationAlgorithmBase::getResolutionLevels() const
    {
      std::lock_guard<std::mutex> lock(m_ScheduleMutex);
      return m_ResolutionLevels;
    }

    unsigned int MultiResRegistrationAlgorithmBase::getCurrentLevel() const { return doGetCurrentLevel(); }

    void MultiResRegistrationAlgorithmBase::setResolutionLevels(unsigned int levels)
    {
      // The first level uses a shift of levels - 1, and shifting a 32-bit unsigned value by 32 or
      // more is undefined.
      if (levels > 32)
        cvnExceptionStaticMacro(::cvn::core::ExceptionObject,
                                "Error: cannot set resolution levels. Reason: at most 32 levels are supported; requested: "
                                  << levels);
      ScheduleType moving(levels, getMovingResolutionDimensions());
      ScheduleType target(levels, getTargetResolutionDimensions());
      for (unsigned int level = 0; level < levels; ++level)
      {
        // Halves the factor from level to level and ends at 1: three levels give 4, 2, 1. With
        // zero levels the loop does not run and the schedules have no rows.
        const unsigned int factor = 1u << (levels - 1 - level);
        for (unsigned int axis = 0; axis < moving.cols(); ++axis)
          moving[level][axis] = factor;
        for (unsigned int axis = 0; axis < target.cols(); ++axis)
          target[level][axis] = factor;
      }
      {
        std::lock_guard<std::mutex> lock(m_ScheduleMutex);
        m_ResolutionLevels = levels;
        m_MovingSchedule = moving;
        m_TargetSchedule = target;
      }
      // Called outside the lock, so an override may use the getters above without deadlocking on
      // the mutex.
      onScheduleChange();
    }

    void MultiResRegistrationAlgorithmBase::setSchedule(const ScheduleType &movingSchedule,
                                                        const ScheduleType &targetSchedule)
    {
      // Both checks come before the members are touched, so a rejected pair leaves the old
      // schedules in force. The level count is taken from the moving schedule, which is why the
      // row counts must agree.
      if (movingSchedule.rows() != targetSchedule.rows())
        cvnExceptionStaticMacro(::cvn::core::ExceptionObject,
                                "Error: cannot set schedules. Reason: moving and target schedule differ in their level "
                                "count. Moving levels: "
                                  << movingSchedule.rows() << "; target levels: " << targetSchedule.rows());
      if (movingSchedule.cols() != getMovingResolutionDimensions() ||
          targetSchedule.cols() != getTargetResolutionDimensions())
        cvnExceptionStaticMacro(::cvn::core::ExceptionObject,
                                "Error: cannot set schedules. Reason: a schedule needs one column per dimension. "
                                "Moving columns: "
                                  << movingSchedule.cols() << "; target columns: " << targetSchedule.cols());
      {
        std::lock_guard<std::mutex> lock(m_ScheduleMutex);
        m_ResolutionLevels = movingSchedule.rows();
        m_MovingSchedule = movingSchedule;
        m_TargetSchedule = targetSchedule;
      }
      onScheduleChange();
    }

    void MultiResRegistrationAlgorithmBase::onScheduleChange() {}
  } // namespace algorithm
} // namespace cvn
