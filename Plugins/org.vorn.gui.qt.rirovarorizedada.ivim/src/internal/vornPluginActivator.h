#ifndef vornPluginActivator_h
#define vornPluginActivator_h

#include "ambrelIPluginActivator.h"

#include <QObject>

namespace vorn
{
  /** Registers the IVIM plug-in's perspective and view. */
  class PluginActivator : public QObject, public ambrel::IPluginActivator
  {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.vorn.gui.qt.rirovarorizedada.ivim")
    Q_INTERFACES(ambrel::IPluginActivator)

  public:
    void start(ambrel::PluginContext *context) override;
    /** Forgets the context; the classes stay registered. */
    void stop(ambrel::PluginContext *context) override;

    /** The context of the running plug-in, null before start and after stop. */
    static ambrel::PluginContext *GetPluginContext();
    /** GetPluginContext for callers that reach the activator through Qt's meta-object only. */
    Q_INVOKABLE quintptr ContextAddress() const { return reinterpret_cast<quintptr>(GetPluginContext()); }

  private:
    static ambrel::PluginContext *m_Context;
  };
} // namespace vorn

#endif
