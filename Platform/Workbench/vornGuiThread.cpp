/*
 * Runs a call at once in the GUI thread, or posts it to the application object's event loop
 * otherwise.
 */
#include "vornGuiThread.h"

#include <QCoreApplication>
#include <QThread>

void vorn::RunInGuiThread(std::function<void()> call)
{
  QCoreApplication *application = QCoreApplication::instance();
  if (application == nullptr || QThread::currentThread() == application->thread())
  {
    call();
    return;
  }
  QMetaObject::invokeMethod(application, std::move(call), Qt::QueuedConnection);
}
