/*
 * Brings a folder of plug-in libraries to life in two passes. LoadFolder first loads each library
 * and reads its description into a map of candidates, then starts candidates as their requirements
 * become available. Started plug-ins go to m_Started (descriptions) and m_Active (activators with
 * their contexts), both in start order; StopAll empties m_Active from the back. Whatever drops out
 * on the way goes through Skip, which records and logs the reason.
 */
#include "ambrelPluginFramework.h"

#include "ambrelIPluginActivator.h"
#include "ambrelPluginContext.h"

#include "vornLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QPluginLoader>
#include <QSet>

#include <exception>
#include <map>

// What must live as long as a plug-in runs. The activator is the library's own plug-in instance,
// held by Qt, so it is not deleted here; the context is owned, and the same object is passed to
// start and stop.
struct ambrel::PluginFramework::Loaded
{
  PluginDescription description;
  IPluginActivator *activator = nullptr;
  std::unique_ptr<PluginContext> context;
};

QString ambrel::PluginFramework::DefaultPluginFolder()
{
  const QByteArray fromEnvironment = qgetenv("VORN_PLUGIN_PATH");
  // A variable that is set but empty counts as unset.
  if (!fromEnvironment.isEmpty())
    return QString::fromLocal8Bit(fromEnvironment);
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../plugins");
}

// Defined here, where Loaded is complete, because the vector of unique_ptr<Loaded> needs the full
// type.
ambrel::PluginFramework::PluginFramework() = default;

ambrel::PluginFramework::~PluginFramework()
{
  this->StopAll();
}

QStringList ambrel::PluginFramework::GetStartedSymbolicNames() const
{
  QStringList names;
  for (const auto &plugin : m_Started)
    names << plugin.SymbolicName();
  return names;
}

void ambrel::PluginFramework::Skip(const QString &library, const QString &reason)
{
  const QString line = library + ": " + reason;
  m_Problems << line;
  VORN_WARN << "Plug-in not started: " << line.toStdString();
}

int ambrel::PluginFramework::LoadFolder(const QString &folder)
{
  QDir dir(folder);
  // Sorted by name, so the load order, and with it which of two equally named plug-ins wins, does
  // not depend on the file system.
  const QStringList files = dir.entryList(QStringList() << "lib*.so", QDir::Files, QDir::Name);

  // Load every library first: loading registers its resources, which hold
  // the manifest, so that the order can be found before anything starts.
  std::map<QString, std::unique_ptr<Loaded>> candidates; // by symbolic name
  // The resource folders known so far. A folder under ":/" that is not in this set is taken as
  // brought by the library just loaded.
  QSet<QString> before;
  for (const QString &entry : QDir(":/").entryList())
    before.insert(entry);
  for (const QString &file : files)
  {
    const QString path = dir.absoluteFilePath(file);
    // Destroying the loader does not unload the library, so the instance outlives this loop.
    QPluginLoader loader(path);
    QObject *instance = loader.instance();
    if (instance == nullptr)
    {
      this->Skip(path, "cannot be loaded (" + loader.errorString() + ")");
      continue;
    }
    auto *activator = qobject_cast<IPluginActivator *>(instance);
    if (activator == nullptr)
    {
      this->Skip(path, "its plug-in object is no plug-in activator");
      continue;
    }
    auto loaded = std::make_unique<Loaded>();
    loaded->activator = activator;
    loaded->description.libraryPath = path;
    // The resource folders the library brought with it; the one holding a
    // manifest is named after the plug-in. A library loaded before (by
    // another framework in this process) brings nothing new: its name was
    // noted then.
    static QMap<QString, QString> namesByLibrary;
    // The canonical path makes a library reached through a symbolic link match its earlier entry.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    QString symbolicName = namesByLibrary.value(canonical);
    for (const QString &entry : QDir(":/").entryList())
    {
      if (before.contains(entry))
        continue;
      before.insert(entry);
      if (symbolicName.isEmpty() && QFileInfo::exists(":/" + entry + "/META-INF/MANIFEST.MF"))
        symbolicName = entry;
    }
    if (!symbolicName.isEmpty())
      namesByLibrary.insert(canonical, symbolicName);
    if (symbolicName.isEmpty())
    {
      this->Skip(path, "carries no manifest (META-INF/MANIFEST.MF) in its resources");
      continue;
    }
    QString error;
    if (!loaded->description.ReadFromResources(symbolicName, &error))
    {
      this->Skip(path, error);
      continue;
    }
    // The folder's name stands in for a missing header, so that the code below can rely on
    // SymbolicName().
    if (loaded->description.SymbolicName().isEmpty())
      loaded->description.headers.insert("Plugin-SymbolicName", symbolicName);
    const QString name = loaded->description.SymbolicName();
    if (candidates.count(name) != 0 || name == HostSymbolicName())
    {
      this->Skip(path, "a plug-in named " + name + " is loaded already");
      continue;
    }
    candidates[name] = std::move(loaded);
  }

  // Start in dependency order: repeatedly the first (by name) whose
  // requirements have all started.
  QSet<QString> available{HostSymbolicName()};
  // Plug-ins started by an earlier LoadFolder call satisfy requirements too.
  for (const auto &plugin : m_Started)
    available.insert(plugin.SymbolicName());
  int started = 0;
  bool progress = true;
  while (progress && !candidates.empty())
  {
    progress = false;
    // Each start ends this scan and begins a new one from the first name. If "a" requires "b", the
    // first scan passes over "a" and starts "b", and the second starts "a".
    for (auto it = candidates.begin(); it != candidates.end(); ++it)
    {
      bool ready = true;
      for (const QString &required : it->second->description.RequiredPlugins())
        ready = ready && available.contains(required);
      if (!ready)
        continue;
      std::unique_ptr<Loaded> plugin = std::move(it->second);
      // This invalidates the iterator, so every path from here on leaves the for loop by break.
      candidates.erase(it);
      const QString name = plugin->description.SymbolicName();
      plugin->context = std::make_unique<PluginContext>(name, plugin->description.libraryPath);
      try
      {
        plugin->activator->start(plugin->context.get());
      }
      catch (const std::exception &e)
      {
        this->Skip(plugin->description.libraryPath, QString("start failed: ") + e.what());
        // A failed start still counts as progress, since the map has shrunk and other candidates
        // may be ready. The name is not made available, so plug-ins requiring it end up in the
        // loop of leftovers.
        progress = true;
        break;
      }
      catch (...)
      {
        this->Skip(plugin->description.libraryPath, "start failed");
        progress = true;
        break;
      }
      available.insert(name);
      m_Started.push_back(plugin->description);
      m_Active.push_back(std::move(plugin));
      ++started;
      progress = true;
      break;
    }
  }
  // Left over are plug-ins with an unmet requirement. Two that require each other also end here,
  // each naming the other as missing.
  for (const auto &entry : candidates)
  {
    QStringList missing;
    for (const QString &required : entry.second->description.RequiredPlugins())
      if (!available.contains(required))
        missing << required;
    this->Skip(entry.second->description.libraryPath, "requires " + missing.join(", ") + ", which is not available");
  }
  return started;
}

void ambrel::PluginFramework::StopAll()
{
  while (!m_Active.empty())
  {
    // Last started, first stopped, so a plug-in is stopped before those it requires. The local
    // pointer keeps the context alive during stop.
    std::unique_ptr<Loaded> plugin = std::move(m_Active.back());
    m_Active.pop_back();
    // An exception must not keep the remaining plug-ins from being stopped, nor escape the
    // destructor, which calls this method.
    try
    {
      plugin->activator->stop(plugin->context.get());
    }
    catch (...)
    {
      VORN_WARN << "Stopping plug-in " << plugin->description.SymbolicName().toStdString() << " failed";
    }
  }
}
