/*
 * Maps class names to functions that create and destroy objects, so that callers can build a class
 * knowing only its name. All access goes through one mutex-guarded registry, but the registered
 * functions run outside the lock.
 */
#include "ambrelExtensionType.h"

#include <QMutex>
#include <QObject>

#include <map>
#include <vector>

namespace
{
  struct Entry
  {
    int id;
    ambrel::ExtensionType::Destructor destroy;
    ambrel::ExtensionType::Constructor create;
  };
  struct Registry
  {
    QMutex mutex;
    std::map<QByteArray, Entry> entries;
    // Keeps the order of first registration, which the map, sorted by name, would lose.
    std::vector<QByteArray> order;
    int nextId = 1;
  };
  Registry &TheRegistry()
  {
    // Built on first use, so static initialisers in other source files can register types whatever
    // order they run in.
    static Registry registry;
    return registry;
  }
} // namespace

int ambrel::ExtensionType::registerType(const char *typeName, Destructor destroy, Constructor create)
{
  // Ids start at 1, so 0 means refused. A null destroy is accepted; destroy then uses plain
  // delete.
  if (typeName == nullptr || *typeName == '\0' || create == nullptr)
    return 0;
  Registry &registry = TheRegistry();
  QMutexLocker lock(&registry.mutex);
  const QByteArray name(typeName);
  const auto it = registry.entries.find(name);
  if (it != registry.entries.end())
  {
    // Registering a name again replaces its functions but keeps its id and place in the order.
    it->second.destroy = destroy;
    it->second.create = create;
    return it->second.id;
  }
  const int id = registry.nextId++;
  registry.entries[name] = Entry{id, destroy, create};
  registry.order.push_back(name);
  return id;
}

bool ambrel::ExtensionType::isRegistered(const char *typeName)
{
  Registry &registry = TheRegistry();
  QMutexLocker lock(&registry.mutex);
  return typeName != nullptr && registry.entries.count(QByteArray(typeName)) != 0;
}

QObject *ambrel::ExtensionType::construct(const char *typeName)
{
  // The function is copied under the lock and called after it is released: QMutex is not
  // recursive, so a constructor that used the registry would otherwise deadlock.
  Constructor create = nullptr;
  {
    Registry &registry = TheRegistry();
    QMutexLocker lock(&registry.mutex);
    const auto it = typeName ? registry.entries.find(QByteArray(typeName)) : registry.entries.end();
    if (it == registry.entries.end())
      return nullptr;
    create = it->second.create;
  }
  return create();
}

void ambrel::ExtensionType::destroy(const char *typeName, QObject *object)
{
  if (object == nullptr)
    return;
  Destructor destroyFunction = nullptr;
  {
    Registry &registry = TheRegistry();
    QMutexLocker lock(&registry.mutex);
    const auto it = typeName ? registry.entries.find(QByteArray(typeName)) : registry.entries.end();
    if (it != registry.entries.end())
      destroyFunction = it->second.destroy;
  }
  if (destroyFunction != nullptr)
    destroyFunction(object);
  else
    delete object;
}

QList<QByteArray> ambrel::ExtensionType::registeredTypes()
{
  Registry &registry = TheRegistry();
  QMutexLocker lock(&registry.mutex);
  return QList<QByteArray>(registry.order.begin(), registry.order.end());
}

// nextId is kept, so ids are not reused: after types 1 and 2 are cleared, the next registration
// gets 3. Objects still alive lose their registered destroy function and are then released with
// delete.
void ambrel::ExtensionType::clear()
{
  Registry &registry = TheRegistry();
  QMutexLocker lock(&registry.mutex);
  registry.entries.clear();
  registry.order.clear();
}
