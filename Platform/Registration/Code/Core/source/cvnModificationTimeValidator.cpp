/*
 * Reports one modification time that covers both a watched object and the act of switching to
 * another. The mutex keeps pointer and stamp consistent between threads.
 */
#include "cvnModificationTimeValidator.h"

#include <algorithm>

namespace cvn
{
  namespace core
  {
    ModificationTimeValidator::ModificationTimeValidator() = default;
    ModificationTimeValidator::~ModificationTimeValidator() = default;

    void ModificationTimeValidator::setWatchedObject(const ::itk::Object *obj)
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      if (m_WatchedObject.GetPointer() == obj)
        return;
      m_WatchedObject = obj;
      m_ChangeStamp.Modified();
    }

    const ::itk::Object *ModificationTimeValidator::getWatchedObject() const
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      return m_WatchedObject.GetPointer();
    }

    ModificationTimeValidator::MTimeType ModificationTimeValidator::getMTime() const
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      MTimeType result = m_ChangeStamp.GetMTime();
      // The stamp matters when an older object replaces a newer one: with stamp 81 and object time
      // 20, the result is 81.
      if (m_WatchedObject.IsNotNull())
        result = std::max<MTimeType>(result, m_WatchedObject->GetMTime());
      return result;
    }
  } // namespace core
} // namespace cvn
