#ifndef ambrelPluginDescription_h
#define ambrelPluginDescription_h

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

namespace ambrel
{
  /** What a plug-in declares of itself: its manifest ("META-INF/MANIFEST.MF",
   *  one "Key: value" header a line) and its "plugin.xml" (views,
   *  perspectives). Both are read from the plug-in's Qt resources under
   *  ":/<symbolic name>/". */
  class PluginDescription
  {
  public:
    struct View
    {
      QString id, name, category, className, icon, description;
    };
    struct Perspective
    {
      QString id, name, className, icon, description;
    };

    QString libraryPath;
    QMap<QString, QString> headers;
    QVector<View> views;
    QVector<Perspective> perspectives;

    QString SymbolicName() const { return headers.value("Plugin-SymbolicName"); }
    /** The symbolic names of "Require-Plugin", comma separated (attributes after ';' dropped). */
    QStringList RequiredPlugins() const;

    /** Parses a manifest text; lines without a colon are skipped. */
    static QMap<QString, QString> ParseManifest(const QByteArray &text);
    /** Adds the views and perspectives of a "plugin.xml" text; false (with
     *  `error` set) for malformed XML. */
    bool ParsePluginXml(const QByteArray &text, QString *error = nullptr);
    /** Reads both from ":/<symbolicName>/"; false when the manifest is missing. */
    bool ReadFromResources(const QString &symbolicName, QString *error = nullptr);
  };
} // namespace ambrel

#endif
