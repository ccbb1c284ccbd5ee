// Logging self-check: prints one record in each of the console formats.
#include "vornLog.h"
#include "vornLogBackendCout.h"

int main()
{
  VORN_INFO << "demo started";
  VORN_WARN << "demo warning";

  // Once a back-end of our own is registered, the fallback steps aside.
  vorn::LogBackendCout full;
  full.SetFull(true);
  vorn::RegisterBackend(&full);
  VORN_WARN << "demo warning";
  vorn::UnregisterBackend(&full);
  return 0;
}
