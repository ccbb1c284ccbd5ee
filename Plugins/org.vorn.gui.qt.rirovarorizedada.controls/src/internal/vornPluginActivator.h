#ifndef vornPluginActivator_h
#define vornPluginActivator_h

#include "ambrelIPluginActivator.h"

#include <QObject>

namespace vorn
{
  /** Registers the plug-in's perspectives and views and the node
   *  descriptors of the six diffusion data kinds. */
  class PluginActivator : public QObject, public ambrel::IPluginActivator
  {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org_vorn_gui_qt_rirovarorizedada_controls")
    Q_INTERFACES(ambrel::IPluginActivator)

  public:
    void start(ambrel::PluginContext *context) override;
    /** Leaves every class and descriptor registered. */
    void stop(ambrel::PluginContext *context) override;
  };
} // namespace vorn

#endif
