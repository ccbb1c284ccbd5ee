#ifndef QvornStatusBar_h
#define QvornStatusBar_h

#include "vornStatusBarImplementation.h"

class QStatusBar;

/** vorn::StatusBar shown in the main window's status bar. */
class QvornStatusBar : public vorn::StatusBarImplementation
{
public:
  explicit QvornStatusBar(QStatusBar *bar) : m_Bar(bar) {}
  void DisplayText(const char *text, int timeoutMilliseconds) override;
  void Clear() override;

private:
  QStatusBar *m_Bar;
};

#endif
