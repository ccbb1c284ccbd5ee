#ifndef cvnModificationTimeValidator_h
#define cvnModificationTimeValidator_h

#include <mutex>

#include "itkObject.h"
#include "itkTimeStamp.h"

namespace cvn
{
  namespace core
  {
    /** Follows the modification time of one watched object (a mask, a pyramid).
     *
     *  getMTime() is the later of the watched object's GetMTime() and the time at
     *  which the watched object was last exchanged. A validator that was never
     *  given an object reports 0; one whose object was exchanged or cleared
     *  reports at least the time of that change, so a registration older than
     *  the change counts as outdated. */
    class ModificationTimeValidator
    {
    public:
      using MTimeType = unsigned long;

      ModificationTimeValidator();
      ~ModificationTimeValidator();

      /** Watches obj (null clears). The same object again changes nothing. */
      void setWatchedObject(const ::itk::Object *obj);
      const ::itk::Object *getWatchedObject() const;

      MTimeType getMTime() const;

    private:
      mutable std::mutex m_Mutex;
      ::itk::Object::ConstPointer m_WatchedObject;
      ::itk::TimeStamp m_ChangeStamp;

      ModificationTimeValidator(const ModificationTimeValidator &) = delete;
      void operator=(const ModificationTimeValidator &) = delete;
    };
  } // namespace core
} // namespace cvn

#endif
