/*
 * Shows a workbench window, lets its events run for a fixed time, then reads framebuffers back for
 * counting or saving. CanDraw has to come first, since it selects the platform before the
 * application exists.
 */
#include "vornHostPictures.h"

#include "QvornRenderWindowPart.h"
#include "QvornVtkOpenGLWidget.h"
#include "QvornWorkbenchWindow.h"
#include "vornViewTestHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

bool vorn::HostPictures::CanDraw(std::string &reason)
{
  // Must precede EnsureApplication, which falls back to "offscreen" when the variable is empty.
  if (qEnvironmentVariableIsSet("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  vorn::ViewTestHarness::EnsureApplication();
  if (QvornVtkOpenGLWidget::IsOpenGLAvailable())
    return true;
  reason = "no OpenGL on platform " + QGuiApplication::platformName().toStdString();
  return false;
}

void vorn::HostPictures::Settle(QvornWorkbenchWindow &, int milliseconds)
{
  QElapsedTimer clock;
  clock.start();
  // Runs for the full time, even if nothing is pending; the short sleep avoids a busy loop.
  while (clock.elapsed() < milliseconds)
  {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

void vorn::HostPictures::Show(QvornWorkbenchWindow &window, QSize size)
{
  window.resize(size);
  window.show();
  Settle(window, 400);
  // Fit follows the first wait so that it works on the shown size; the second wait lets the
  // refitted views draw.
  window.GetRenderWindowPart()->Fit();
  Settle(window, 400);
}

QImage vorn::HostPictures::Window(QvornWorkbenchWindow &window, const QString &id)
{
  QvornVtkOpenGLWidget *widget = window.GetRenderWindowPart()->GetWidget(id);
  return widget != nullptr ? widget->grabFramebuffer() : QImage();
}

int vorn::HostPictures::Count(const QImage &picture, const std::function<bool(const QColor &)> &passes, QRect area)
{
  if (area.isEmpty())
    area = picture.rect();
  // Clipping comes after the empty test, so an area wholly outside the picture counts 0 rather
  // than the whole picture.
  area = area.intersected(picture.rect());
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      count += passes(picture.pixelColor(x, y)) ? 1 : 0;
  return count;
}

void vorn::HostPictures::Keep(const QImage &picture, const QString &name)
{
  const QString folder = qEnvironmentVariable("VORN_TEST_PICTURES");
  if (folder.isEmpty() || picture.isNull())
    return;
  QDir().mkpath(folder);
  picture.save(folder + "/" + name + ".png");
}
