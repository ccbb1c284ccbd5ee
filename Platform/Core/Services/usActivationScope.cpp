/*
 * Pairs one process-wide recursive lock with a per-thread flag, so scopes nest on one thread while
 * other threads wait.
 */
#include "usActivationScope.h"

#include <mutex>

namespace
{
  std::recursive_mutex &ActivationMutex()
  {
    static std::recursive_mutex *mutex = new std::recursive_mutex; // outlives every static destructor
    return *mutex;
  }

  thread_local bool t_Active = false;
} // namespace

us::ActivationScope::ActivationScope() : m_WasActive(t_Active)
{
  ActivationMutex().lock();
  t_Active = true;
}

us::ActivationScope::~ActivationScope()
{
  // Restoring the saved value keeps an outer scope active after an inner one ends.
  t_Active = m_WasActive;
  ActivationMutex().unlock();
}

bool us::ActivationScope::IsActive()
{
  return t_Active;
}
