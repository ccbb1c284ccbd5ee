/*
 * Stores texts in one map keyed by class name and property name, where an empty class name marks
 * the general text. Both methods hold the mutex for their whole map access.
 */
#include "vornPropertyDescriptions.h"

bool vorn::PropertyDescriptions::AddDescription(const std::string &propertyName,
                                                const std::string &description,
                                                const std::string &className,
                                                bool overwrite)
{
  if (propertyName.empty())
    return false;
  std::lock_guard<std::mutex> lock(m_Mutex);
  auto [it, added] = m_Descriptions.emplace(std::make_pair(className, propertyName), description);
  if (!added)
  {
    if (!overwrite)
      return false;
    it->second = description;
  }
  return true;
}

std::string vorn::PropertyDescriptions::GetDescription(const std::string &propertyName, const std::string &className) const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  // The class's own entry wins, even if its text is empty. For ("Surface", "opacity") without an
  // entry, ("", "opacity") is tried next.
  auto it = m_Descriptions.find(std::make_pair(className, propertyName));
  if (it == m_Descriptions.end() && !className.empty())
    it = m_Descriptions.find(std::make_pair(std::string(), propertyName));
  return it == m_Descriptions.end() ? std::string() : it->second;
}
