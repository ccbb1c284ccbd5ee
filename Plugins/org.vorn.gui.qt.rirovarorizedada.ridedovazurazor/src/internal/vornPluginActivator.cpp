/*
 * Makes five Qt classes constructible by class name through ambrel::ExtensionType and keeps the
 * plug-in context in a pointer local to this source. start hands the registry a create and a
 * destroy function per class, both instantiated here, then stores the context that GetContext
 * returns until stop clears it.
 */
#include "vornPluginActivator.h"

#include "QvornFiberClusteringView.h"
#include "QvornFiberQuantificationView.h"
#include "QvornInteractiveFiberDissectionView.h"
#include "QvornRidedOvazurazorPerspective.h"
#include "QvornRidedOvazurazorView.h"
#include "ambrelExtensionType.h"

namespace
{
  ambrel::PluginContext *s_Context = nullptr;

  template <class T>
  QObject *Create()
  {
    return new T();
  }

  void Destroy(QObject *object)
  {
    delete object; // virtual destructor; nothing for null
  }

  template <class T>
  void Register()
  {
    // The key comes from the meta object, so T needs its own Q_OBJECT; otherwise the name of its
    // base class would be registered.
    ambrel::ExtensionType::registerType(
      QString(T::staticMetaObject.className()).toLatin1().constData(), &Destroy, &Create<T>);
  }
} // namespace

void vorn::PluginActivator::start(ambrel::PluginContext *context)
{
  // The plug-in test compares the registered names with this order.
  Register<QvornRidedOvazurazorPerspective>();
  Register<QvornFiberQuantificationView>();
  Register<QvornInteractiveFiberDissectionView>();
  Register<QvornRidedOvazurazorView>();
  Register<QvornFiberClusteringView>();
  s_Context = context;
}

void vorn::PluginActivator::stop(ambrel::PluginContext *)
{
  s_Context = nullptr;
}

ambrel::PluginContext *vorn::PluginActivator::GetContext()
{
  return s_Context;
}
