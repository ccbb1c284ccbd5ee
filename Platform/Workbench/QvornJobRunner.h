#ifndef QvornJobRunner_h
#define QvornJobRunner_h

#include <QString>

#include <functional>

class QWidget;

namespace itk
{
  class ProcessObject;
}

/** Runs a view's long computation on a worker thread while the window
 *  stays responsive. The work reads its inputs only (never the data storage
 *  or widgets) and reports progress as a fraction from 0 to 1 from its
 *  thread; the progress reaches vorn::ProgressBar in the GUI thread. Run
 *  returns when the work has finished: meanwhile a local event loop runs
 *  with `busyWidget` disabled and `text` in the status bar. An exception of
 *  the work is thrown again from Run, in the GUI thread (a slot guard
 *  reports it). If the application quits meanwhile, Run still waits for
 *  the work to finish. */
class QvornJobRunner
{
public:
  using ProgressFunction = std::function<void(double fraction)>;

  static void
  Run(QWidget *busyWidget, const QString &text, const std::function<void(const ProgressFunction &progress)> &work);

  /** Passes the filter's progress events on; returns the observer tag. */
  static unsigned long ObserveProgress(itk::ProcessObject *filter, const ProgressFunction &progress);
};

#endif
