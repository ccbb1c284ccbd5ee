// A plug-in that only registers a class named after itself when started,
// so that tests see which plug-ins started, and in which order.
#include "ambrelExtensionType.h"
#include "ambrelIPluginActivator.h"
#include "ambrelPluginContext.h"

#include <QObject>

class TestPluginActivator : public QObject, public ambrel::IPluginActivator
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.vorn.test.plugin")
  Q_INTERFACES(ambrel::IPluginActivator)

public:
  void start(ambrel::PluginContext *context) override
  {
    const QByteArray name = "started:" + context->GetSymbolicName().toLatin1();
    ambrel::ExtensionType::registerType(name.constData(), nullptr, []() -> QObject * { return new QObject(); });
  }
  void stop(ambrel::PluginContext *) override {}
};

#include "vornTestPluginActivator.moc"
