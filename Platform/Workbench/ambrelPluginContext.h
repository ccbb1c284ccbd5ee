#ifndef ambrelPluginContext_h
#define ambrelPluginContext_h

#include <QString>

namespace ambrel
{
  /** What a plug-in's activator is handed when it is started and stopped. */
  class PluginContext
  {
  public:
    PluginContext(const QString &symbolicName, const QString &libraryPath)
      : m_SymbolicName(symbolicName), m_LibraryPath(libraryPath)
    {
    }
    QString GetSymbolicName() const { return m_SymbolicName; }
    QString GetLibraryPath() const { return m_LibraryPath; }

  private:
    QString m_SymbolicName;
    QString m_LibraryPath;
  };
} // namespace ambrel

#endif
