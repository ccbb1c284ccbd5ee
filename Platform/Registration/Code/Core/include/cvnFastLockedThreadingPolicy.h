#ifndef cvnFastLockedThreadingPolicy_h
#define cvnFastLockedThreadingPolicy_h

#include <mutex>

namespace cvn
{
  namespace core
  {
    namespace services
    {
      /** A plain, non-recursive lock for the service stacks. */
      class FastLockedThreadingPolicy
      {
      public:
        FastLockedThreadingPolicy();
        ~FastLockedThreadingPolicy();

        void lock();
        void unlock();

      private:
        std::mutex m_Mutex;

        FastLockedThreadingPolicy(const FastLockedThreadingPolicy &) = delete;
        void operator=(const FastLockedThreadingPolicy &) = delete;
      };

      /** Scope object: releases the lock bound to it (if any) when it dies. */
      class FastMutexLockSentinel
      {
      public:
        FastMutexLockSentinel();
        ~FastMutexLockSentinel();

      private:
        friend class FastLockedThreadingStaticPolicy;
        std::mutex *m_pBoundMutex;

        FastMutexLockSentinel(const FastMutexLockSentinel &) = delete;
        void operator=(const FastMutexLockSentinel &) = delete;
      };

      /** The one process-wide lock of the static service stacks. It lives in
       *  libVornCVN, so every library shares it. */
      class FastLockedThreadingStaticPolicy
      {
      public:
        /** Takes the static lock and binds its release to the sentinel. A
         *  sentinel that already holds it is left as it is. */
        static void activateSentinel(FastMutexLockSentinel &sentinel);
      };
    } // namespace services
  } // namespace core
} // namespace cvn

#endif
