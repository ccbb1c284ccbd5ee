/*
 * Registers the view class with its create and destroy functions when the plug-in starts, and
 * holds the plug-in context until it stops.
 */
#include "vornPluginActivator.h"

#include "QvornDenoisingView.h"
#include "ambrelExtensionType.h"

ambrel::PluginContext *vorn::PluginActivator::m_Context = nullptr;

namespace
{
  QObject *CreateView()
  {
    return new QvornDenoisingView();
  }

  void Destroy(QObject *object)
  {
    delete object; // virtual destructor; null does nothing
  }
} // namespace

void vorn::PluginActivator::start(ambrel::PluginContext *context)
{
  // The key is the class name from the meta-object, so renaming the class changes the name it must
  // be constructed by.
  ambrel::ExtensionType::registerType(
    QString(QvornDenoisingView::staticMetaObject.className()).toLatin1().constData(), &Destroy, &CreateView);
  m_Context = context;
}

void vorn::PluginActivator::stop(ambrel::PluginContext *)
{
  m_Context = nullptr;
}

ambrel::PluginContext *vorn::PluginActivator::GetContext()
{
  return m_Context;
}
