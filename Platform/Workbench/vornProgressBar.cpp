/*
 * Forwards progress calls to the registered back ends. Each public call is wrapped in a lambda and
 * handed to RunInGuiThread, so the list needs no lock.
 */
#include "vornProgressBar.h"

#include "vornGuiThread.h"
#include "vornProgressBarImplementation.h"

#include <algorithm>

vorn::ProgressBar *vorn::ProgressBar::GetInstance()
{
  static ProgressBar instance;
  return &instance;
}

// The list is changed and read in the GUI thread only.
void vorn::ProgressBar::RegisterImplementationInstance(ProgressBarImplementation *implementation)
{
  RunInGuiThread(
    [this, implementation]()
    {
      // Null and an already registered back end are ignored, so registering twice does not count
      // steps twice.
      if (implementation != nullptr &&
          std::find(m_Implementations.begin(), m_Implementations.end(), implementation) == m_Implementations.end())
        m_Implementations.push_back(implementation);
    });
}

void vorn::ProgressBar::UnregisterImplementationInstance(ProgressBarImplementation *implementation)
{
  RunInGuiThread(
    [this, implementation]()
    {
      // Does nothing for a back end that is not in the list.
      m_Implementations.erase(std::remove(m_Implementations.begin(), m_Implementations.end(), implementation),
                              m_Implementations.end());
    });
}

template <class Call>
void vorn::ProgressBar::Dispatch(Call call)
{
  // The call is captured by value: when queued, it runs after the caller's frame is gone.
  RunInGuiThread(
    [this, call]()
    {
      // Walks a copy of the list, because a back end may register or unregister during its call,
      // which would invalidate the iterators of the member.
      for (ProgressBarImplementation *implementation : std::vector<ProgressBarImplementation *>(m_Implementations))
        call(implementation);
    });
}

void vorn::ProgressBar::AddStepsToDo(unsigned int steps)
{
  this->Dispatch([steps](ProgressBarImplementation *i) { i->AddStepsToDo(steps); });
}

void vorn::ProgressBar::Progress(unsigned int steps)
{
  this->Dispatch([steps](ProgressBarImplementation *i) { i->Progress(steps); });
}

void vorn::ProgressBar::Reset()
{
  this->Dispatch([](ProgressBarImplementation *i) { i->Reset(); });
}

void vorn::ProgressBar::SetPercentageVisible(bool visible)
{
  this->Dispatch([visible](ProgressBarImplementation *i) { i->SetPercentageVisible(visible); });
}
