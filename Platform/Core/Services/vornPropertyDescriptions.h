#ifndef vornPropertyDescriptions_h
#define vornPropertyDescriptions_h

#include "usServiceInterface.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace vorn
{
  /** Human-readable descriptions of property keys, shown beside the
   *  properties in the GUI. A description may be given for one data class
   *  name only; one without class name serves every class. Thread-safe. */
  class PropertyDescriptions
  {
  public:
    /** Adds the description of a key; false (and nothing changed) when the key
     *  is empty or already described for that class and overwrite is off. */
    bool AddDescription(const std::string &propertyName,
                        const std::string &description,
                        const std::string &className = "",
                        bool overwrite = false);

    /** The description for the class, else the one without class, else "". */
    std::string GetDescription(const std::string &propertyName, const std::string &className = "") const;

  private:
    mutable std::mutex m_Mutex;
    std::map<std::pair<std::string, std::string>, std::string> m_Descriptions; // (class, key) -> text
  };
} // namespace vorn

US_DECLARE_SERVICE_INTERFACE(vorn::PropertyDescriptions, "org.vorn.PropertyDescriptions")

#endif
