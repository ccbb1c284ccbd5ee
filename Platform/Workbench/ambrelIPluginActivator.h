#ifndef ambrelIPluginActivator_h
#define ambrelIPluginActivator_h

#include <QtPlugin>

namespace ambrel
{
  class PluginContext;

  /** The object a plug-in library hands the framework (its Qt plug-in
   *  instance): started once after the plug-ins it requires, stopped when the
   *  framework shuts down. */
  class IPluginActivator
  {
  public:
    virtual ~IPluginActivator() = default;
    virtual void start(PluginContext *context) = 0;
    virtual void stop(PluginContext *context) = 0;
  };
} // namespace ambrel

Q_DECLARE_INTERFACE(ambrel::IPluginActivator, "org.ambrel.pluginfw.pluginactivator")

#endif
