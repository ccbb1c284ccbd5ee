/*
 * Wraps Qt's event delivery so that an exception from a handler is logged and shown, and sets the
 * default OpenGL surface format.
 */
#include "QvornApplication.h"

#include "QvornDialogs.h"
#include "QvornSlotGuard.h"

#include "vornLog.h"

#include <QSurfaceFormat>

#include <itkMacro.h>

#include <exception>

QvornApplication::QvornApplication(int &argc, char **argv) : QApplication(argc, argv) {}

QvornApplication::~QvornApplication() = default;

bool QvornApplication::notify(QObject *receiver, QEvent *event)
{
  QString description;
  try
  {
    return QApplication::notify(receiver, event);
  }
  catch (const std::exception &e)
  {
    description = QvornSlotGuard::Description(e);
  }
  catch (...)
  {
    description = "An unknown error occurred.";
  }
  // Reported after the catch blocks, when the exception is already gone; logged first, as the
  // warning can wait for the user.
  VORN_ERROR << "Unhandled exception: " << description.toStdString();
  QvornDialogs::Warning("Unhandled exception", description);
  // The event counts as not handled, since its handler did not finish.
  return false;
}

void QvornApplication::SetDefaultSurfaceFormat()
{
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(3, 2);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setDepthBufferSize(24);
  format.setStencilBufferSize(8);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  QSurfaceFormat::setDefaultFormat(format);
}
