#ifndef vornLogTestReset_h
#define vornLogTestReset_h

#include "vornTestCapturingLogBackend.h"

// Brings the registry back to "nothing registered, no fallback": one record
// while a second back-end is listed removes the fallback if there is one.
inline void ResetLogRegistry()
{
  vorn::testing::CapturingLogBackend sink;
  vorn::LogMessage message(vorn::Info, "", 0, "");
  vorn::DistributeToBackends(message);
}

#endif
