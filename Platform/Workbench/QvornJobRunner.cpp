#include "QvornJobRunner.h"

#include "vornProgressBar.h"
#include "vornStatusBar.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <itkProcessObject.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <thread>

namespace
{
  constexpr unsigned int StepsPerJob = 100;
}

void QvornJobRunner::Run(QWidget *busyWidget,
                         const QString &text,
                         const std::function<void(const ProgressFunction &progress)> &work)
{
  QPointer<QWidget> busy(busyWidget);
  const bool wasEnabled = busy ? busy->isEnabled() : true;
  if (busy)
    busy->setEnabled(false);
  vorn::StatusBar::GetInstance()->DisplayText(text.toLocal8Bit().constData());
  vorn::ProgressBar::GetInstance()->AddStepsToDo(StepsPerJob);

  // Steps reported so far; the worker only ever raises it.
  std::atomic<unsigned int> reported{0};
  const ProgressFunction progress = [&reported](double fraction)
  {
    if (!(fraction >= 0))
      return;
    const auto steps = static_cast<unsigned int>(std::floor(std::min(fraction, 1.0) * StepsPerJob));
    unsigned int before = reported.load();
    while (steps > before && !reported.compare_exchange_weak(before, steps))
    {
    }
    if (steps > before)
      vorn::ProgressBar::GetInstance()->Progress(steps - before);
  };

  QEventLoop loop;
  std::exception_ptr failure;
  std::thread worker(
    [&]()
    {
      try
      {
        work(progress);
      }
      catch (...)
      {
        failure = std::current_exception();
      }
      // Queued behind the progress the work posted, so that arrives first.
      QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
  loop.exec();
  worker.join(); // also when the loop ended because the application quits
  // Progress posted after the loop ended is delivered later; the rest of the
  // steps completes the job.
  const unsigned int done = reported.exchange(StepsPerJob);
  if (done < StepsPerJob)
    vorn::ProgressBar::GetInstance()->Progress(StepsPerJob - done);
  vorn::StatusBar::GetInstance()->Clear();
  if (busy)
    busy->setEnabled(wasEnabled);
  if (failure)
    std::rethrow_exception(failure);
}

unsigned long QvornJobRunner::ObserveProgress(itk::ProcessObject *filter, const ProgressFunction &progress)
{
  if (filter == nullptr)
    return 0;
  return filter->AddObserver(itk::ProgressEvent(),
                             [filter, progress](const itk::EventObject &) { progress(filter->GetProgress()); });
}
