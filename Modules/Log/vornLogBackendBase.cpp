/*
 * Holds the process-wide list of back-ends and passes records to those whose output type is not
 * disabled. One mutex guards all of this state, and distribution keeps it locked while the
 * back-ends run. When the list is empty, distribution adds a console fallback, the only back-end
 * the registry owns.
 */
#include "vornLogBackendBase.h"

#include "vornLogBackendCout.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

namespace
{
  // The process-wide registry. It is never destroyed, so records logged from
  // static destructors of other libraries still find it.
  struct Registry
  {
    // Not recursive: a back-end that calls any of the functions below from ProcessMessage would
    // wait for itself.
    std::mutex mutex;
    std::vector<vorn::LogBackendBase *> backends;
    // Holds types, not back-ends, so a type can be disabled before a back-end of that type is
    // registered.
    std::set<vorn::LogBackendBase::OutputType> disabledBackendTypes;
    // While not null, this object is also an entry in backends.
    vorn::LogBackendCout *dummyBackend = nullptr;
  };

  Registry &TheRegistry()
  {
    static Registry *registry = new Registry;
    return *registry;
  }

  void RemoveAll(Registry &r, vorn::LogBackendBase *backend)
  {
    r.backends.erase(std::remove(r.backends.begin(), r.backends.end(), backend), r.backends.end());
  }
} // namespace

vorn::LogBackendBase::~LogBackendBase() = default;

void vorn::RegisterBackend(LogBackendBase *backend)
{
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.backends.push_back(backend);
}

void vorn::UnregisterBackend(LogBackendBase *backend)
{
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  RemoveAll(r, backend);
}

void vorn::EnableBackends(LogBackendBase::OutputType type)
{
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.disabledBackendTypes.erase(type);
}

void vorn::DisableBackends(LogBackendBase::OutputType type)
{
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.disabledBackendTypes.insert(type);
}

bool vorn::IsBackendEnabled(LogBackendBase::OutputType type)
{
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.disabledBackendTypes.count(type) == 0;
}

void vorn::DistributeToBackends(LogMessage &message)
{
  static const char *const trailing = " \t\f\v\n\r";
  const auto last = message.message.find_last_not_of(trailing);
  // "a \n" keeps its first character; text of white space alone has no last character to keep and
  // becomes empty.
  message.message.erase(last == std::string::npos ? 0 : last + 1);

  // One lock for the whole distribution: creating or removing the fallback
  // can then never race another thread's use of it, and lines stay whole.
  Registry &r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);

  if (r.backends.empty() && r.dummyBackend == nullptr)
  {
    r.dummyBackend = new LogBackendCout;
    r.backends.push_back(r.dummyBackend);
  }
  else if (r.backends.size() > 1 && r.dummyBackend != nullptr)
  {
    // The fallback is itself one entry, so a size above 1 means another was registered. It leaves
    // the list before it is deleted, or the loop below would call a dangling pointer.
    RemoveAll(r, r.dummyBackend);
    delete r.dummyBackend;
    r.dummyBackend = nullptr;
  }

  for (LogBackendBase *backend : r.backends)
  {
    if (r.disabledBackendTypes.count(backend->GetOutputType()) == 0)
      backend->ProcessMessage(message);
  }
}
