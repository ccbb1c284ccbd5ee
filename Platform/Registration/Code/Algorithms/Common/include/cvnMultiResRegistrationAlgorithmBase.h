#ifndef cvnMultiResRegistrationAlgorithmBase_h
#define cvnMultiResRegistrationAlgorithmBase_h

#include <mutex>

#include "itkArray2D.h"

namespace cvn
{
  namespace algorithm
  {
    /** Level count and resolution schedules of a multi-resolution algorithm. A
     *  schedule has one row per level (the first row is the coarsest level) and
     *  one shrink factor per image dimension. No levels and empty schedules at
     *  construction. */
    class MultiResRegistrationAlgorithmBase
    {
    public:
      using ScheduleType = ::itk::Array2D<unsigned int>;

      virtual unsigned int getMovingResolutionDimensions() const = 0;
      virtual unsigned int getTargetResolutionDimensions() const = 0;

      virtual ScheduleType getMovingSchedule() const;
      virtual ScheduleType getTargetSchedule() const;
      virtual unsigned int getResolutionLevels() const;

      virtual bool hasLevelCount() const = 0;
      /** Index of the running level, 0 for the coarsest. */
      virtual unsigned int getCurrentLevel() const;

      virtual ~MultiResRegistrationAlgorithmBase();

    protected:
      MultiResRegistrationAlgorithmBase();

      /** n levels; both schedules get n rows, row l shrinking every axis by
       *  2^(n-1-l) (so the last level is the full resolution). More than 32
       *  levels cannot be expressed and throw a framework exception. */
      virtual void setResolutionLevels(unsigned int levels);

      /** Stores both schedules. They must have the same number of rows (the
       *  level count) and one column per dimension; otherwise a framework
       *  exception is thrown and nothing changes. */
      virtual void setSchedule(const ScheduleType &movingSchedule, const ScheduleType &targetSchedule);

      /** Hook after the level count or a schedule changed; does nothing here. */
      virtual void onScheduleChange();

      virtual unsigned int doGetCurrentLevel() const = 0;

    private:
      mutable std::mutex m_ScheduleMutex;
      unsigned int m_ResolutionLevels;
      ScheduleType m_MovingSchedule;
      ScheduleType m_TargetSchedule;

      MultiResRegistrationAlgorithmBase(const MultiResRegistrationAlgorithmBase &) = delete;
      void operator=(const MultiResRegistrationAlgorithmBase &) = delete;
    };
  } // namespace algorithm
} // namespace cvn

#endif
