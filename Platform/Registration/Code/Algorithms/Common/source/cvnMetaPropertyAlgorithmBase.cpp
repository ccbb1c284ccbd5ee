/*
 * Gives access to algorithm properties by name, checked against the infos that compileInfos()
 * supplies. A successful setProperty() applies the value and also caches a copy, which
 * configureAlgorithmByMetaProperties() can later apply again. The mutex guards the cache and its
 * time stamp, not the doSetProperty() calls.
 */
#include "cvnMetaPropertyAlgorithmBase.h"

#include <algorithm>

namespace cvn
{
  namespace algorithm
  {
    MetaPropertyAlgorithmBase::MetaPropertyAlgorithmBase() = default;
    MetaPropertyAlgorithmBase::~MetaPropertyAlgorithmBase() = default;

    MetaPropertyAlgorithmBase::MetaPropertyVectorType MetaPropertyAlgorithmBase::getPropertyInfos() const
    {
      MetaPropertyVectorType infos;
      compileInfos(infos);
      return infos;
    }

    MetaPropertyAlgorithmBase::MetaPropertyInfoPointer MetaPropertyAlgorithmBase::getPropertyInfo(
      const MetaPropertyNameType &name) const
    {
      // The infos are compiled anew for each lookup; null entries are skipped and the first match
      // wins for a duplicate name.
      for (const auto &info : getPropertyInfos())
        if (info.IsNotNull() && info->getName() == name)
          return info;
      return nullptr;
    }

    MetaPropertyAlgorithmBase::MetaPropertyPointer MetaPropertyAlgorithmBase::getProperty(
      const MetaPropertyNameType &name) const
    {
      const MetaPropertyInfoPointer info = getPropertyInfo(name);
      if (info.IsNull() || !info->isReadable())
        return nullptr;
      return doGetProperty(name);
    }

    bool MetaPropertyAlgorithmBase::setProperty(const MetaPropertyNameType &name,
                                                const ::cvn::core::MetaPropertyBase *pProperty)
    {
      if (!pProperty)
        return false;
      const MetaPropertyInfoPointer info = getPropertyInfo(name);
      // The type must match exactly, and all tests come before doSetProperty(), so a refused value
      // changes nothing.
      if (info.IsNull() || !info->isWritable() || pProperty->getMetaPropertyTypeInfo() != info->getTypeInfo())
        return false;

      doSetProperty(name, pProperty);

      MetaPropertyPointer copy = dynamic_cast<::cvn::core::MetaPropertyBase *>(pProperty->CreateAnother().GetPointer());
      {
        std::lock_guard<std::mutex> lock(m_CacheMutex);
        // Erasing before appending keeps one entry per name, ordered by latest set: setting A, B,
        // A leaves B, A.
        m_PropertyCache.erase(std::remove_if(m_PropertyCache.begin(),
                                             m_PropertyCache.end(),
                                             [&name](const CacheType::value_type &entry) { return entry.first == name; }),
                              m_PropertyCache.end());
        if (copy.IsNotNull())
          m_PropertyCache.emplace_back(name, copy);
        // Stamped under the same lock that GetMTime() takes, so a reader sees no half-written
        // stamp.
        m_PropertyMTime.Modified();
      }
      return true;
    }

    unsigned long MetaPropertyAlgorithmBase::GetMTime() const
    {
      std::lock_guard<std::mutex> lock(m_CacheMutex);
      return m_PropertyMTime.GetMTime();
    }

    void MetaPropertyAlgorithmBase::configureAlgorithmByMetaProperties()
    {
      // Works on a snapshot, because the mutex is not recursive: a doSetProperty() that called
      // GetMTime() while the lock was held would deadlock.
      CacheType cache;
      {
        std::lock_guard<std::mutex> lock(m_CacheMutex);
        cache = m_PropertyCache;
      }
      for (const auto &entry : cache)
        doSetProperty(entry.first, entry.second);
    }
  } // namespace algorithm
} // namespace cvn
