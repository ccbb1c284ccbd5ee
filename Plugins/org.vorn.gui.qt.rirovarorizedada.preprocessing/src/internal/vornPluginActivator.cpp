/*
 * Registers the preprocessing view with the platform under its Qt class name, handing over one
 * function that creates it and one that deletes it through QObject.
 */
#include "vornPluginActivator.h"

#include "QvornPreprocessingView.h"
#include "ambrelExtensionType.h"

namespace
{
  QObject *CreateView()
  {
    return new QvornPreprocessingView();
  }

  void Destroy(QObject *object)
  {
    delete object; // virtual destructor; null does nothing
  }
} // namespace

void vorn::PluginActivator::start(ambrel::PluginContext *)
{
  ambrel::ExtensionType::registerType(
    QString(QvornPreprocessingView::staticMetaObject.className()).toLatin1().constData(), &Destroy, &CreateView);
}

void vorn::PluginActivator::stop(ambrel::PluginContext *) {}
