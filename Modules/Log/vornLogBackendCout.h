#ifndef vornLogBackendCout_h
#define vornLogBackendCout_h

#include "vornLogBackendText.h"

namespace vorn
{
  /** Writes records to standard output in the smart format, or in the full
   *  format after SetFull(true). The thread field of its full lines is 0.
   *  While the distributing thread holds a QuietConsole, it drops records
   *  below Warn and writes the others to standard error. */
  class LogBackendCout : public LogBackendText
  {
  public:
    LogBackendCout();
    ~LogBackendCout() override;

    void SetFull(bool full);

    void ProcessMessage(const LogMessage &message) override;
    OutputType GetOutputType() const override;

  private:
    bool m_Full;
  };
} // namespace vorn

#endif
