/*
 * Polls a step's fraction on a thread of its own and forwards it to a ConsoleProgress. The poller
 * owns m_Progress until Stop has joined it, so Done and the destructor call Stop before they touch
 * it.
 */
#include "vornPolledProgress.h"

#include <chrono>

#include <sys/stat.h>
#include <unistd.h>

vorn::PolledProgress::PolledProgress(std::string label, std::function<double()> fraction)
  : m_Label(std::move(label)), m_Fraction(std::move(fraction))
{
  if (ConsoleProgress::IsQuiet())
    return;
  m_Poller = std::thread([this] {
    std::unique_lock<std::mutex> lock(m_Mutex);
    // A timeout returns false and leads to one poll; m_Stop ends the wait at once.
    while (!m_Wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_Stop; }))
    {
      const double done = m_Fraction();
      if (!m_Progress && done > 0)
        m_Progress.emplace(m_Label, 100);
      if (m_Progress)
        m_Progress->SetFraction(done);
    }
  });
}

vorn::PolledProgress::~PolledProgress()
{
  Stop();
  if (m_Progress)
    m_Progress->Abandon();
}

void vorn::PolledProgress::Stop()
{
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Set under the mutex so the poller cannot miss the wake-up between its check and its wait.
    m_Stop = true;
  }
  m_Wake.notify_all();
  if (m_Poller.joinable())
    m_Poller.join();
}

void vorn::PolledProgress::Done()
{
  Stop();
  if (ConsoleProgress::IsQuiet())
    return;
  // A step that ends before the first poll still shows its 100 %.
  if (!m_Progress)
    m_Progress.emplace(m_Label, 100);
  m_Progress->Finish();
}

bool vorn::PolledProgress::OutputSharesTheTerminal()
{
  struct stat out, err;
  return isatty(1) && isatty(2) && fstat(1, &out) == 0 && fstat(2, &err) == 0 && out.st_rdev == err.st_rdev;
}
