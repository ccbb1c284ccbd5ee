#include "vornCoreObjectFactory.h"

#include <algorithm>

vorn::CoreObjectFactory::CoreObjectFactory() = default;

vorn::CoreObjectFactory::~CoreObjectFactory() = default;

vorn::CoreObjectFactory::Pointer vorn::CoreObjectFactory::GetInstance()
{
  // Created with one reference that is never given back: modules remove
  // their factories from static destructors at exit.
  static CoreObjectFactory *instance = new CoreObjectFactory;
  return instance;
}

void vorn::CoreObjectFactory::RegisterExtraFactory(CoreObjectFactoryBase *factory)
{
  if (factory == nullptr)
    return;
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (std::find(m_ExtraFactories.begin(), m_ExtraFactories.end(), factory) == m_ExtraFactories.end())
    m_ExtraFactories.push_back(factory);
}

void vorn::CoreObjectFactory::UnRegisterExtraFactory(CoreObjectFactoryBase *factory)
{
  FactoryList removed; // released outside the lock
  std::lock_guard<std::mutex> lock(m_Mutex);
  auto it = std::find(m_ExtraFactories.begin(), m_ExtraFactories.end(), factory);
  if (it != m_ExtraFactories.end())
  {
    removed.push_back(*it);
    m_ExtraFactories.erase(it);
  }
}

vorn::CoreObjectFactory::FactoryList vorn::CoreObjectFactory::GetExtraFactories() const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_ExtraFactories;
}

vorn::Mapper::Pointer vorn::CoreObjectFactory::CreateMapper(DataNode *node, MapperSlotId slotId)
{
  for (const auto &factory : GetExtraFactories())
    if (Mapper::Pointer mapper = factory->CreateMapper(node, slotId))
      return mapper;
  return nullptr;
}

void vorn::CoreObjectFactory::SetDefaultProperties(DataNode *node)
{
  for (const auto &factory : GetExtraFactories())
    factory->SetDefaultProperties(node);
}

vorn::CoreObjectFactoryBase::MultimapType vorn::CoreObjectFactory::GetFileExtensionsMap()
{
  MultimapType joined;
  for (const auto &factory : GetExtraFactories())
    joined.merge(factory->GetFileExtensionsMap());
  return joined;
}

vorn::CoreObjectFactoryBase::MultimapType vorn::CoreObjectFactory::GetSaveFileExtensionsMap()
{
  MultimapType joined;
  for (const auto &factory : GetExtraFactories())
    joined.merge(factory->GetSaveFileExtensionsMap());
  return joined;
}

std::string vorn::CoreObjectFactory::GetFileExtensions()
{
  std::string text;
  CreateFileExtensions(GetFileExtensionsMap(), text);
  return text;
}

std::string vorn::CoreObjectFactory::GetSaveFileExtensions()
{
  std::string text;
  CreateFileExtensions(GetSaveFileExtensionsMap(), text);
  return text;
}
