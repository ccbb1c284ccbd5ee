#ifndef vornPluginActivator_h
#define vornPluginActivator_h

#include "ambrelIPluginActivator.h"

#include <QObject>

namespace vorn
{
  /** Registers the preprocessing view; the plug-in has no perspective. */
  class PluginActivator : public QObject, public ambrel::IPluginActivator
  {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.vorn.gui.qt.rirovarorizedada.preprocessing")
    Q_INTERFACES(ambrel::IPluginActivator)

  public:
    void start(ambrel::PluginContext *context) override;
    /** Nothing to undo: the class stays registered. */
    void stop(ambrel::PluginContext *context) override;
  };
} // namespace vorn

#endif
