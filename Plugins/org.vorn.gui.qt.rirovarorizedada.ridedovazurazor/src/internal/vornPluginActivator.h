#ifndef vornPluginActivator_h
#define vornPluginActivator_h

#include "ambrelIPluginActivator.h"

#include <QObject>

namespace vorn
{
  /** Registers the fiber processing perspective and the four fiber views. */
  class PluginActivator : public QObject, public ambrel::IPluginActivator
  {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.vorn.gui.qt.rirovarorizedada.ridedovazurazor")
    Q_INTERFACES(ambrel::IPluginActivator)

  public:
    void start(ambrel::PluginContext *context) override;
    /** Only forgets the context: the classes stay registered. */
    void stop(ambrel::PluginContext *context) override;

    /** The context of the last start, null before it and after stop. */
    static ambrel::PluginContext *GetContext();
  };
} // namespace vorn

#endif
