#include "usServiceRegistry.h"

#include <algorithm>

us::ServiceRegistry &us::ServiceRegistry::Instance()
{
  // Deliberately leaked: modules withdraw from static destructors at exit.
  static ServiceRegistry *registry = new ServiceRegistry;
  return *registry;
}

std::shared_ptr<us::ServiceRecord> us::ServiceRegistry::Register(Module *module,
                                                                 const std::string &interfaceId,
                                                                 std::shared_ptr<void> object,
                                                                 const ServiceProperties &properties)
{
  auto record = std::make_shared<ServiceRecord>();
  record->interfaceId = interfaceId;
  record->object = std::move(object);
  record->properties = properties;
  record->module = module;
  auto ranking = properties.find(ServiceConstants::SERVICE_RANKING());
  if (ranking != properties.end())
    if (const int *value = any_cast<int>(&ranking->second))
      record->ranking = *value;
  record->properties[ServiceConstants::OBJECTCLASS()] = interfaceId;

  std::lock_guard<std::mutex> lock(m_Mutex);
  record->id = m_NextId++;
  record->properties[ServiceConstants::SERVICE_ID()] = record->id;
  m_Records.push_back(record);
  return record;
}

void us::ServiceRegistry::Unregister(const std::shared_ptr<ServiceRecord> &record)
{
  if (!record)
    return;
  std::shared_ptr<void> released;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!record->registered)
      return;
    record->registered = false;
    m_Records.erase(std::remove(m_Records.begin(), m_Records.end(), record), m_Records.end());
    released.swap(record->object);
  }
  // A kept copy is destroyed here, outside the lock.
}

void us::ServiceRegistry::UnregisterAll(const Module *module)
{
  std::vector<std::shared_ptr<void>> released;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto held = std::stable_partition(m_Records.begin(), m_Records.end(), [module](const auto &r) {
      return r->module != module;
    });
    for (auto it = held; it != m_Records.end(); ++it)
    {
      (*it)->registered = false;
      released.push_back(std::move((*it)->object));
    }
    m_Records.erase(held, m_Records.end());
  }
}

std::vector<std::shared_ptr<const us::ServiceRecord>> us::ServiceRegistry::Find(const std::string &interfaceId) const
{
  std::vector<std::shared_ptr<const ServiceRecord>> found;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const auto &record : m_Records)
      if (record->interfaceId == interfaceId)
        found.push_back(record);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
    return a->ranking != b->ranking ? a->ranking > b->ranking : a->id < b->id;
  });
  return found;
}

std::shared_ptr<void> us::ServiceRegistry::GetObject(const ServiceRecord &record) const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  return record.registered ? record.object : nullptr;
}

bool us::ServiceRegistry::IsRegistered(const ServiceRecord &record) const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  return record.registered;
}
