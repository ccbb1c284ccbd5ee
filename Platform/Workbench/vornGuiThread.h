#ifndef vornGuiThread_h
#define vornGuiThread_h

#include <functional>

namespace vorn
{
  /** Runs the call now when in the GUI thread (or without an application),
   *  else queues it to the GUI thread; queued calls run in call order. */
  void RunInGuiThread(std::function<void()> call);
} // namespace vorn

#endif
