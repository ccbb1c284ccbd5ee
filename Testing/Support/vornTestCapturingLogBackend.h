#ifndef vornTestCapturingLogBackend_h
#define vornTestCapturingLogBackend_h

#include <mutex>
#include <vector>

#include "vornLogBackendBase.h"

namespace vorn
{
  namespace testing
  {
    /** Keeps every record it receives. Registered on construction and
     *  unregistered on destruction. Uses an output type of its own so that
     *  disabling the console leaves it alone. */
    class CapturingLogBackend : public LogBackendBase
    {
    public:
      static constexpr OutputType Capture = static_cast<OutputType>(42);

      explicit CapturingLogBackend(bool registerNow = true)
      {
        if (registerNow)
          RegisterBackend(this);
      }

      ~CapturingLogBackend() override { UnregisterBackend(this); }

      void ProcessMessage(const LogMessage &message) override
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Records.push_back(message);
      }

      OutputType GetOutputType() const override { return Capture; }

      std::vector<LogMessage> Records() const
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Records;
      }

      void Clear()
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Records.clear();
      }

    private:
      mutable std::mutex m_Mutex;
      std::vector<LogMessage> m_Records;
    };
  } // namespace testing
} // namespace vorn

#endif
