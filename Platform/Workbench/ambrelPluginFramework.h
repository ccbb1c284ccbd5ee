#ifndef ambrelPluginFramework_h
#define ambrelPluginFramework_h

#include "ambrelPluginDescription.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace ambrel
{
  class IPluginActivator;
  class PluginContext;

  /** Loads the plug-in libraries of a folder and starts them in the order of
   *  their "Require-Plugin" headers. A library that cannot be loaded, has no
   *  activator, or requires a plug-in that is not there (or not started) is
   *  skipped with one Warn line naming it; the others load. */
  class PluginFramework
  {
  public:
    /** The symbolic name the host application itself answers to. */
    static const char *HostSymbolicName() { return "org.vorn.gui.qt.common"; }
    /** VORN_PLUGIN_PATH when set, else "<folder of the program>/../plugins". */
    static QString DefaultPluginFolder();

    PluginFramework();
    /** Stops the started plug-ins in reverse order; libraries stay loaded. */
    ~PluginFramework();
    PluginFramework(const PluginFramework &) = delete;
    PluginFramework &operator=(const PluginFramework &) = delete;

    /** Loads and starts every "lib*.so" of the folder; returns the number started. */
    int LoadFolder(const QString &folder);
    /** The started plug-ins, in start order. */
    const QVector<PluginDescription> &GetStartedPlugins() const { return m_Started; }
    QStringList GetStartedSymbolicNames() const;
    /** The libraries that were skipped, each with its reason. */
    const QStringList &GetProblems() const { return m_Problems; }
    void StopAll();

  private:
    struct Loaded;
    void Skip(const QString &library, const QString &reason);
    QVector<PluginDescription> m_Started;
    std::vector<std::unique_ptr<Loaded>> m_Active;
    QStringList m_Problems;
  };
} // namespace ambrel

#endif
