#ifndef vornPropertyPersistence_h
#define vornPropertyPersistence_h

#include "usServiceInterface.h"
#include "vornPropertyPersistenceInfo.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vorn
{
  /** The persistence infos of property names: which properties are stored in
   *  files, and under which keys. One info per property name. Thread-safe. */
  class PropertyPersistence
  {
  public:
    using InfoResultType = std::vector<PropertyPersistenceInfo::ConstPointer>;

    /** Keeps a copy of the info, so later changes of the caller's object do not
     *  reach the registry. False (and nothing changed) for a null info, an
     *  empty name, or a name that has an info while overwrite is off. */
    bool AddInfo(const PropertyPersistenceInfo *info, bool overwrite = false);

    /** The info of a property name (none or one). */
    InfoResultType GetInfo(const std::string &propertyName) const;

    /** The infos whose persistence key is the given one, in name order. */
    InfoResultType GetInfoByKey(const std::string &key) const;

  private:
    mutable std::mutex m_Mutex;
    std::map<std::string, PropertyPersistenceInfo::ConstPointer> m_Infos;
  };
} // namespace vorn

US_DECLARE_SERVICE_INTERFACE(vorn::PropertyPersistence, "org.vorn.PropertyPersistence")

#endif
