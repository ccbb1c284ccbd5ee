/*
 * Turns a plug-in's two resource texts into the fields of a PluginDescription. ReadFromResources
 * drives it: the manifest comes first and must exist, then ParsePluginXml adds the declared views
 * and perspectives if there is a plugin.xml. RequiredPlugins works later from the stored headers,
 * so it gives an empty list until they are filled.
 */
#include "ambrelPluginDescription.h"

#include <QFile>
#include <QXmlStreamReader>

QStringList ambrel::PluginDescription::RequiredPlugins() const
{
  QStringList result;
  for (const QString &entry : headers.value("Require-Plugin").split(',', Qt::SkipEmptyParts))
  {
    // Keeps the part before the first ';': " org.c;resolution:=optional " gives "org.c". An entry
    // of blanks only becomes empty here and is dropped below.
    const QString name = entry.section(';', 0, 0).trimmed();
    if (!name.isEmpty())
      result << name;
  }
  return result;
}

QMap<QString, QString> ambrel::PluginDescription::ParseManifest(const QByteArray &text)
{
  QMap<QString, QString> result;
  for (const QByteArray &rawLine : text.split('\n'))
  {
    // Trimming also takes off the '\r' that a CRLF manifest leaves after the split at '\n'.
    const QString line = QString::fromUtf8(rawLine).trimmed();
    const int colon = line.indexOf(':');
    // Skips lines without a colon (-1) and lines with nothing before it (0).
    if (colon <= 0)
      continue;
    // Splits at the first colon only, so a value may hold more of them. A key that occurs twice
    // keeps its last value.
    result.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
  }
  return result;
}

bool ambrel::PluginDescription::ParsePluginXml(const QByteArray &text, QString *error)
{
  QXmlStreamReader xml(text);
  QString point;
  View *view = nullptr;
  Perspective *perspective = nullptr;
  while (!xml.atEnd())
  {
    xml.readNext();
    if (xml.isStartElement())
    {
      const auto attributes = xml.attributes();
      const QStringView name = xml.name();
      if (name == QLatin1String("extension"))
        point = attributes.value("point").toString();
      else if (name == QLatin1String("view") && point == "org.ambrel.ui.views")
      {
        views.push_back(View{attributes.value("id").toString(),
                             attributes.value("name").toString(),
                             attributes.value("category").toString(),
                             attributes.value("class").toString(),
                             attributes.value("icon").toString(),
                             QString()});
        // Points into the vector, so it holds only until the next push_back, which sets it anew.
        view = &views.back();
        perspective = nullptr;
      }
      else if (name == QLatin1String("perspective") && point == "org.ambrel.ui.perspectives")
      {
        perspectives.push_back(Perspective{attributes.value("id").toString(),
                                           attributes.value("name").toString(),
                                           attributes.value("class").toString(),
                                           attributes.value("icon").toString(),
                                           QString()});
        perspective = &perspectives.back();
        view = nullptr;
      }
      else if (name == QLatin1String("description"))
      {
        // Reads on to the closing tag, so the loop never meets the end of a description. The text
        // goes to the view or perspective still open, if there is one.
        const QString description = xml.readElementText().trimmed();
        if (view != nullptr)
          view->description = description;
        else if (perspective != nullptr)
          perspective->description = description;
      }
    }
    else if (xml.isEndElement())
    {
      if (xml.name() == QLatin1String("view"))
        view = nullptr;
      else if (xml.name() == QLatin1String("perspective"))
        perspective = nullptr;
      else if (xml.name() == QLatin1String("extension"))
        point.clear();
    }
  }
  // The loop also ends on an error, so this tells malformed XML from a finished text. Entries
  // added before the error stay in the vectors.
  if (xml.hasError())
  {
    if (error != nullptr)
      *error = QString("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return false;
  }
  return true;
}

bool ambrel::PluginDescription::ReadFromResources(const QString &symbolicName, QString *error)
{
  QFile manifest(":/" + symbolicName + "/META-INF/MANIFEST.MF");
  if (!manifest.open(QIODevice::ReadOnly))
  {
    if (error != nullptr)
      *error = "no manifest in the resources under " + symbolicName;
    return false;
  }
  headers = ParseManifest(manifest.readAll());
  QFile declaration(":/" + symbolicName + "/plugin.xml");
  // A plug-in without a plugin.xml is valid: it just declares no views or perspectives.
  if (declaration.open(QIODevice::ReadOnly))
  {
    QString xmlError;
    if (!this->ParsePluginXml(declaration.readAll(), &xmlError))
    {
      if (error != nullptr)
        *error = "plugin.xml of " + symbolicName + ": " + xmlError;
      return false;
    }
  }
  return true;
}
