/*
 * Passes status texts to a single replaceable back end in the GUI thread. Without a back end,
 * texts are dropped and not kept for a later one.
 */
#include "vornStatusBar.h"

#include "vornGuiThread.h"
#include "vornStatusBarImplementation.h"

#include <string>

vorn::StatusBar *vorn::StatusBar::GetInstance()
{
  static StatusBar instance;
  return &instance;
}

void vorn::StatusBar::SetImplementation(StatusBarImplementation *implementation)
{
  RunInGuiThread([this, implementation]() { m_Implementation = implementation; });
}

void vorn::StatusBar::DisplayText(const char *text)
{
  // A timeout of 0 keeps the text until the next one.
  this->DisplayText(text, 0);
}

void vorn::StatusBar::DisplayText(const char *text, int timeoutMilliseconds)
{
  // The text is copied: the caller's buffer may be gone when a queued call runs.
  const std::string copy = text != nullptr ? text : "";
  RunInGuiThread(
    [this, copy, timeoutMilliseconds]()
    {
      // Tested when the call runs, not when it is queued: the back end may have been set or
      // removed in between.
      if (m_Implementation != nullptr)
        m_Implementation->DisplayText(copy.c_str(), timeoutMilliseconds);
    });
}

void vorn::StatusBar::DisplayErrorText(const char *text)
{
  const std::string copy = text != nullptr ? text : "";
  RunInGuiThread(
    [this, copy]()
    {
      if (m_Implementation != nullptr)
        m_Implementation->DisplayErrorText(copy.c_str());
    });
}

void vorn::StatusBar::Clear()
{
  RunInGuiThread(
    [this]()
    {
      if (m_Implementation != nullptr)
        m_Implementation->Clear();
    });
}
