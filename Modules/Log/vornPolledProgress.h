#ifndef vornPolledProgress_h
#define vornPolledProgress_h

#include "vornConsoleProgress.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vorn
{
  /**
   * Shows the progress of a step that keeps its own count of what it has
   * done (an ITK filter's GetProgress(), a step counter) with
   * ConsoleProgress: a thread of its own reads the fraction every tenth of a
   * second while the object lives, so the step needs no callback of ours and
   * may run on any threads. The display starts once the step has begun (its
   * fraction is above 0), so what the step logs as it sets up comes before
   * it. Done() shows 100 %; an object that goes without Done() (the step
   * threw) ends the line where it stood.
   *
   *   vorn::PolledProgress progress("Tensor fit", [&] { return filter->GetProgress(); });
   *   filter->Update();
   *   progress.Done();
   */
  class PolledProgress
  {
  public:
    PolledProgress(std::string label, std::function<double()> fraction);
    ~PolledProgress();

    PolledProgress(const PolledProgress &) = delete;
    PolledProgress &operator=(const PolledProgress &) = delete;

    /** The step has finished: 100 %. */
    void Done();

    /** Whether standard output and standard error are one terminal: a step
     *  that draws its own progress bar on standard output has it in view there. */
    static bool OutputSharesTheTerminal();

  private:
    void Stop();

    std::string m_Label;
    std::optional<ConsoleProgress> m_Progress;
    std::function<double()> m_Fraction;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Stop = false;
    std::thread m_Poller;
  };
} // namespace vorn

#endif
