#ifndef vornLogBackendBase_h
#define vornLogBackendBase_h

#include "vornLogMessage.h"

namespace vorn
{
  /** Receives log records from DistributeToBackends. Holds no data. */
  class LogBackendBase
  {
  public:
    /** Kind of output a back-end produces. Console is the only kind this
     *  library defines; a host may use other values for its own back-ends. */
    enum OutputType : int
    {
      Console = 0
    };

    virtual ~LogBackendBase();

    /** Outputs one record. Runs with the registry locked: a back-end must
     *  not log from here. */
    virtual void ProcessMessage(const LogMessage &message) = 0;

    virtual OutputType GetOutputType() const = 0;
  };

  /** Appends a back-end to the process-wide list; duplicates are allowed and the
   *  caller keeps ownership. The back-end must stay valid until unregistered. */
  void RegisterBackend(LogBackendBase *backend);

  /** Removes every entry of this back-end from the list; does not destroy it. */
  void UnregisterBackend(LogBackendBase *backend);

  void EnableBackends(LogBackendBase::OutputType type);
  void DisableBackends(LogBackendBase::OutputType type);
  bool IsBackendEnabled(LogBackendBase::OutputType type);

  /** Trims trailing white space from the record's text (in place), keeps the
   *  console fallback back-end alive while nothing else is registered, and
   *  passes the record to every enabled back-end in registration order.
   *  Exceptions of a back-end propagate to the caller. */
  void DistributeToBackends(LogMessage &message);
} // namespace vorn

#endif
