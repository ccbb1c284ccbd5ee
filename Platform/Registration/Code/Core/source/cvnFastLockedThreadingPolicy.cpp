/*
 * Provides a lock per policy object and one shared lock for static services, the latter held
 * through a sentinel until it is destroyed.
 */
#include "cvnFastLockedThreadingPolicy.h"

namespace cvn
{
  namespace core
  {
    namespace services
    {
      namespace
      {
        std::mutex &staticServiceMutex()
        {
          // A function-local static is constructed on first use, so it is ready even during static
          // initialisation.
          static std::mutex mutex;
          return mutex;
        }
      } // namespace

      FastLockedThreadingPolicy::FastLockedThreadingPolicy() = default;
      FastLockedThreadingPolicy::~FastLockedThreadingPolicy() = default;
      void FastLockedThreadingPolicy::lock() { m_Mutex.lock(); }
      void FastLockedThreadingPolicy::unlock() { m_Mutex.unlock(); }

      FastMutexLockSentinel::FastMutexLockSentinel() : m_pBoundMutex(nullptr) {}

      FastMutexLockSentinel::~FastMutexLockSentinel()
      {
        if (m_pBoundMutex)
          m_pBoundMutex->unlock();
      }

      void FastLockedThreadingStaticPolicy::activateSentinel(FastMutexLockSentinel &sentinel)
      {
        // A second activation must return, as std::mutex cannot be locked twice by one thread.
        if (sentinel.m_pBoundMutex)
          return;
        staticServiceMutex().lock();
        // Bound only after locking succeeded, so the destructor never unlocks a mutex it does not
        // hold.
        sentinel.m_pBoundMutex = &staticServiceMutex();
      }
    } // namespace services
  } // namespace core
} // namespace cvn
