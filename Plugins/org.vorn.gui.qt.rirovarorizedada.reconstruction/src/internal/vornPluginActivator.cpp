/*
 * Registers the plugin's perspectives and views when it starts, and holds the plugin context from
 * start until stop. Each class is entered under its Qt class name with one function that creates
 * an object and one that deletes it.
 */
#include "vornPluginActivator.h"

#include "QvornDiffusionQuantificationView.h"
#include "QvornOdfMaximaExtractionView.h"
#include "QvornQBallReconstructionView.h"
#include "QvornQuantificationPerspective.h"
#include "QvornReconstructionPerspective.h"
#include "QvornTensorReconstructionView.h"
#include "ambrelExtensionType.h"

ambrel::PluginContext *vorn::PluginActivator::m_Context = nullptr;

namespace
{
  template <class T>
  QObject *Create()
  {
    return new T();
  }

  void Destroy(QObject *object)
  {
    delete object; // virtual destructor; null does nothing
  }

  template <class T>
  void Register()
  {
    // The name comes from the class's own Q_OBJECT macro; without it, T would be registered under
    // its base class's name.
    ambrel::ExtensionType::registerType(
      QString(T::staticMetaObject.className()).toLatin1().constData(), &Destroy, &Create<T>);
  }
} // namespace

void vorn::PluginActivator::start(ambrel::PluginContext *context)
{
  Register<QvornReconstructionPerspective>();
  Register<QvornQuantificationPerspective>();
  Register<QvornQBallReconstructionView>();
  Register<QvornDiffusionQuantificationView>();
  Register<QvornTensorReconstructionView>();
  Register<QvornOdfMaximaExtractionView>();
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
